/*
 * Shows the belt pack and turns presses on it into taking up or letting go of an item. Each frame
 * UpdateF hands the profile's inventory to the slots, which do the placing and animating; Draw
 * then paints background, held mark, items and counters, in that order. A press is offered to the
 * dialog, then to the location's hook, and only then to the slots. A release goes to whichever
 * took the press or on to the active board, with pressToDialog_ carrying that choice from press to
 * release. The host may be null, so its calls are guarded.
 */
#include "game/play/belt_pack_widget.h"

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/belt_pack_items.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/menus_widgets.h"

namespace Orix {

namespace {

// Halves in integers, so an ascent of 15 gives 7; without a font the slots are not raised at all.
int HalfAscent(Stage::Font* font) {
  return font != nullptr ? font->GetAscent() / 2 : 0;
}

// The held item's slot lit, a warm glow and its edge.
const Color kHeldGlow{255, 214, 110, 110};
const Color kHeldEdge{255, 236, 170, 255};

}  // namespace

BeltPackWidget::BeltPackWidget(BeltPackHost* host)
    : host_(host), slots_(new ItemsSlots), counterFont_(MenuFont("FONT_BELTPACK_COUNTER")) {
  // Items fly in from the board and older slots lie right of the bag.
  SetClip(false);
}

BeltPackWidget::~BeltPackWidget() {
  if (GetParent()) GetParent()->RemoveWidget(this);
  ReleaseBeltPackNodes("");
}

void BeltPackWidget::Resize(int x, int y, int width, int height) {
  Stage::Widget::Resize(x, y, width, height);
  slots_->Layout(x, y, width, height, HalfAscent(MenuFont("FONT_BELTPACK")));
}

void BeltPackWidget::UpdateF(float elapsed) {
  SGxWidget::UpdateF(elapsed);
  const bool instant = instant_;
  // Cleared before the pass, so one request covers one synchronisation. The flag starts out true,
  // which places the first inventory without arrivals.
  instant_ = false;
  // elapsed counts hundredths of a second while the slots expect seconds: 2 becomes 0.02.
  slots_->Synchronise(CurrentProfile().inventory, elapsed * 0.01f, instant);
  MarkDirty();
}

// On 1024 x 768 without retina this gives side 92, x 8, margin 13 and y = 768 - 13 - 92 = 663. On
// 480 x 320 the side is 43, the margin 5 and the rise about 38.2, so y is 276.
Stage::TRect<int> BeltPackWidget::PlaceOnScreen(int width, int height, bool retina) {
  const int side = 92 * width / 1024;
  const int x = retina ? 5 : width / 128;
  const int margin = retina ? 15 : 13 * height / 768;
  // The scale ratio in floats: in integers 320 / 768 is 0 and the bag would
  // drop below the screen.
  const float rise = static_cast<float>(side) * (static_cast<float>(height) / 768.0f) /
                     (static_cast<float>(width) / 1024.0f);
  return {x, static_cast<int>(static_cast<float>(height - margin) - rise), side, side};
}

// A set size above 1 shows the counter even for few units: (0, 3) gives "0/3", (3, 1) gives "3"
// and (1, 1) nothing.
std::string BeltPackWidget::CounterText(int32_t displayed, int32_t setCount) {
  if (displayed <= 1 && setCount <= 1) return std::string();
  std::string text = std::to_string(displayed);
  if (setCount > 1) text += "/" + std::to_string(setCount);
  return text;
}

void BeltPackWidget::Draw(Stage::Graphics* g) {
  if (g == nullptr) return;
  g->SetColor(Color(255, 255, 255, 255));
  SGxWidget::Draw(g);
  if (background_ != nullptr) {
    const Stage::TRect<int> at = BackgroundRect();
    g->DrawImageStretched(background_, at.x, at.y, at.width, at.height);
  }
  DrawHeldMark(g);
  // The items are placed in screen coordinates.
  g->PushState();
  // Cancels the widget's own offset. The state must be popped before the counters, because
  // slot.home is in widget coordinates.
  g->Translate(-GetX(), -GetY());
  DrawScene(g, slots_.get());
  g->PopState();
  if (counterFont_ == nullptr) return;
  const int w = ScreenSize::width, h = ScreenSize::height;
  g->SetFont(counterFont_);
  g->SetColor(Color(0, 0, 0, 255));
  for (int32_t i = 0; i < slots_->Count(); ++i) {
    const ItemSlot& slot = *slots_->At(i);
    // No counter until a unit has appeared, nor while the slot's units fly off to merge.
    if (slot.appearedUnits <= 0 || (slot.flags & ItemSlot::kMerging) != 0) continue;
    const BeltPackItemInfo* info = ItemInfo(slot.item);
    const int32_t setCount = info != nullptr ? info->count : 1;
    const std::string text = CounterText(slot.displayedUnits, setCount);
    if (text.empty()) continue;
    const int x = static_cast<int>(slot.home.x) - counterFont_->StringWidth(text) / 2;
    const int y =
        static_cast<int>(slot.home.y) + counterFont_->GetAscent() / 2 + 46 * w / 1024 - 10 * h / 768;
    g->DrawString(text, x, y);
  }
}

void BeltPackWidget::DrawHeldMark(Stage::Graphics* g) const {
  const ItemSlot* slot = slots_->At(slots_->GetHeld());
  if (slot == nullptr) return;
  // Inside the slot's square, its edge two units in.
  const int side = ItemsSlots::SlotSide(ScreenSize::width) - 4;
  const int x = static_cast<int>(slot->home.x) - side / 2, y = static_cast<int>(slot->home.y) - side / 2;
  g->SetColor(kHeldGlow);
  g->FillRect(x, y, side, side);
  g->SetColor(kHeldEdge);
  g->DrawRect(x, y, side, side);
}

Stage::TRect<int> BeltPackWidget::BackgroundRect() const {
  if (background_ == nullptr) return {};
  return {0, 0, ScreenSize::Stretched(Stage::Image::GetWidth(background_)),
          ScreenSize::Stretched(Stage::Image::GetHeight(background_))};
}

// The rectangle is tested first, then the point is scaled back to image pixels: with a stretch of
// 2, (50, 30) tests pixel (25, 15).
bool BeltPackWidget::IsPointVisible(int x, int y) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
  const float stretch = ScreenSize::Stretch();
  return background_ == nullptr ||
         IsPointOnImage(background_, static_cast<int>(static_cast<float>(x) / stretch),
                        static_cast<int>(static_cast<float>(y) / stretch));
}

void BeltPackWidget::MouseLeave() {
  slots_->SetHovered(-1);
  pointerInside_ = false;
}

void BeltPackWidget::MouseMove(int x, int y) {
  pointer_ = Vector2(static_cast<float>(x), static_cast<float>(y));
}

void BeltPackWidget::MouseButtonDown(int x, int y, int, int) {
  const Stage::TPoint<int> at = GetAbsPos(this);
  // Set afresh by each press, and kept so that MouseDrag and MouseButtonUp know whose press it
  // was.
  pressToDialog_ = host_ != nullptr && host_->DialogTakesPress(x + at.x, y + at.y);
  if (pressToDialog_) return;
  if (host_ != nullptr && host_->HookTakes(x + at.x, y + at.y, true)) return;
  // A touch screen presses where it was not hovering before.
  pointer_ = Vector2(static_cast<float>(x), static_cast<float>(y));
  if (host_ != nullptr) host_->SetActiveBoardDragging(false);
  // Nothing is hovered while an item is held, so the press below can only let go.
  slots_->SetHovered(pointerInside_ && slots_->GetHeld() < 0 ? slots_->SlotNear(pointer_.x, pointer_.y) : -1);
  if (slots_->GetHeld() >= 0) {
    // The press ends here even over another slot; taking a different item needs a second press.
    slots_->SetHeld(-1);
    return;
  }
  const int32_t hovered = slots_->GetHovered();
  if (hovered < 0) return;
  slots_->SetHeld(hovered);
  slots_->SetHovered(-1);
  if (host_ == nullptr) return;
  // MouseButtonUp will still forward this tap's release to the board, so the skip has to be
  // requested during the press.
  host_->SkipActiveBoardRelease();
  if (const BeltPackItemInfo* info = ItemInfo(slots_->At(hovered)->item)) host_->ItemTaken(info->id);
}

void BeltPackWidget::MouseButtonUp(int x, int y, int button, int count) {
  const Stage::TPoint<int> at = GetAbsPos(this);
  // A press whose touch was cancelled is no tap: it taps no dialog and the
  // hook hears nothing of it; the board, which takes it as no tap too, lets
  // go of what it carries.
  if (Stage::ReleaseEndsACancelledPress()) {
    pressToDialog_ = false;
    if (host_ != nullptr) host_->ReleaseOnActiveBoard(x + at.x, y + at.y, button, count);
    return;
  }
  if (pressToDialog_) {
    pressToDialog_ = false;
    if (host_ != nullptr) host_->DialogTapped(x + at.x, y + at.y);
    return;
  }
  if (host_ == nullptr || host_->HookTakes(x + at.x, y + at.y, false)) return;
  host_->ReleaseOnActiveBoard(x + at.x, y + at.y, button, count);
}

void BeltPackWidget::MouseDrag(int, int) {
  if (host_ != nullptr && !pressToDialog_) host_->SetActiveBoardDragging(true);
}

BeltPackItemNode* BeltPackWidget::ItemNode(int32_t i) {
  ItemSlot* slot = slots_->At(i);
  return slot != nullptr ? slot->itemNode.get() : nullptr;
}

// An unknown id or an item without a slot leaves *position untouched; a null position merely asks
// whether the item is there.
bool BeltPackWidget::FindItemPosition(const std::string& id, Vector2* position) const {
  const int32_t item = FindBeltPackItem(id);
  const ItemSlot* slot = item >= 0 ? slots_->FindItem(item) : nullptr;
  if (slot == nullptr) return false;
  if (position != nullptr) *position = slots_->ScreenPosition(*slot);
  return true;
}

// GetHeld is a place in the row, which shifts as entries leave; the result is the item's table
// index.
int BeltPackWidget::GetHeldIndex() const {
  const ItemSlot* slot = slots_->At(slots_->GetHeld());
  return slot != nullptr ? slot->item : -1;
}

int BeltPackWidget::ItemNear(int x, int y) const {
  const ItemSlot* slot = slots_->At(slots_->SlotUnder(static_cast<float>(x), static_cast<float>(y)));
  return slot != nullptr ? slot->item : -1;
}

int BeltPackWidget::GetOverIndex() const {
  const ItemSlot* slot = slots_->At(slots_->GetHovered());
  return slot != nullptr ? slot->item : -1;
}

}  // namespace Orix
