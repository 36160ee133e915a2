/*
 * Keeps the slide offset, pressed button and sprite sheet of a panel, turning touches into hooks
 * for derived classes and layout values into draw calls. Button rectangles are stored without the
 * slide offset: Update moves the offset toward its target, hit tests subtract it and DrawSprite
 * adds it, so both follow the slide. A press lasts from TouchDown to TouchUp, which reports it
 * through OnButton. The layout record is one static copy, so a layout done by one panel changes
 * what the others read.
 */
#include "crossad/base_ui.h"

#include <algorithm>
#include <cstdlib>

#include "crossad/folder_tree.h"
#include "crossad/library_state.h"
#include "crossad/site.h"
#include "crossad/text_utils.h"
#include "platform/kd.h"
#include "platform/kd_attrib.h"
#include "platform/kd_uikit.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

constexpr KDust kNanosecondsPerMillisecond = 1000000;

// Shared by all panels; the first built-in record until a panel lays out.
LayoutRecord& ActiveLayout() {
  static LayoutRecord active = BuiltInLayouts()[0];
  return active;
}

}  // namespace

CBaseUI::CBaseUI(IGraphicsDevice* device, const std::string& sitePath, const PanelServices& services)
    : listener_(this), device_(device), sitePath_(sitePath), services_(services) {
  // Runs before any derived constructor, so Layout calls no hook; derived classes place their
  // buttons themselves.
  Layout();
}

int CBaseUI::AddRef() {
  if (count_ == 0) return 0;
  return ++count_;
}

int CBaseUI::Release() {
  const int count = --count_;
  if (count == 0) delete this;
  return count;
}

const int32_t* CBaseUI::GetLayout() {
  return LayoutValues();
}

const int32_t* CBaseUI::LayoutValues() {
  return ActiveLayout().data();
}

KDust CBaseUI::Now() const {
  return services_.now != nullptr ? services_.now() : kdGetTimeUST();
}

int CBaseUI::OpenUrl(const char* url) const {
  return services_.openUrl != nullptr ? services_.openUrl(url) : systemOpenURL(url);
}

void CBaseUI::Layout() {
  // Presets go in first because ReadConfig expands references such as "${site}" against this map
  // while reading.
  PresetConfig(config_);
  // Until the first update has put the site in place (at the first start)
  // there is nothing to lay out, and nothing to warn about.
  if (!NameExists(sitePath_.c_str())) return;
  // The path is joined as it stands, so sitePath_ must end in a slash.
  if (!ReadConfig((sitePath_ + "config-" + ApplicationId() + ".txt").c_str(), config_)) return;
  int32_t screen[4] = {};
  device_->GetScreenRect(screen);
  ActiveLayout() = ChooseLayout(screen);
  kdLogMessagefKHR("[crossad] ui init %s\n", standin::logSafe(config_["id"]).c_str());
  // The sheet's name comes from a site the server may have sent: it must
  // stay inside the site.
  const std::string sheet = config_["ui.png"];
  if (!IsPlainRelativeName(sheet)) {
    if (!sheet.empty())
      kdLogMessagefKHR("[crossad] warning: bad sprite sheet name '%s'\n", standin::logSafe(sheet).c_str());
    // A sheet kept from before would be cut up with the rectangles of the record just chosen.
    sheet_.Release();
    return;
  }
  sheet_.Load(device_, ScaledImageName((sitePath_ + sheet).c_str(), LayoutValue(kLayoutScale)));
}

void CBaseUI::MoveToward(int32_t& value, int32_t target, uint64_t step) {
  // Widened because the difference of two 32-bit positions may not fit in 32 bits.
  const int64_t distance = int64_t{target} - value;
  const uint64_t length = static_cast<uint64_t>(std::llabs(distance));
  if (length <= step) {
    value = target;
    return;
  }
  // From 0 to -100 with step 30: -30, -60, -90, then the branch above lands on -100 without
  // overshooting.
  value += static_cast<int32_t>(distance < 0 ? -int64_t(step) : int64_t(step));
}

void CBaseUI::Update() {
  int32_t screen[4] = {};
  device_->GetScreenRect(screen);
  // Asks again on each update until the shared record holds the device's rectangle.
  if (!std::equal(screen, screen + 4, LayoutValues() + kLayoutScreen)) OnLayout();
  const KDust now = Now();
  const uint64_t milliseconds =
      lastUpdate_ != 0 && now > lastUpdate_ ? (now - lastUpdate_) / kNanosecondsPerMillisecond : 0;
  // The scale is the speed in pixels per millisecond: 16 ms at scale 2 moves 32 pixels. A negative
  // scale would turn into a huge unsigned step, hence the floor of 0.
  const uint64_t step = milliseconds * static_cast<uint64_t>(std::max(LayoutValue(kLayoutScale), 0));
  lastUpdate_ = now;
  MoveToward(offsetY_, targetY_, step);
  MoveToward(offsetX_, targetX_, step);
}

bool CBaseUI::TouchDown(int32_t x, int32_t y) {
  touchDown_ = true;
  lastTouchX_ = x;
  lastTouchY_ = y;
  if (!SheetLoaded()) return false;
  const int32_t px = x - offsetX_, py = y - offsetY_;
  // Where buttons overlap, the first in the list wins.
  for (PanelButton* button : buttons_) {
    if (!button->disabled && button->Contains(px, py)) {
      pressed_ = button;
      return true;
    }
  }
  return panelArea_.Contains(px, py);
}

bool CBaseUI::TouchUp(int32_t x, int32_t y) {
  touchDown_ = false;
  if (!SheetLoaded() || pressed_ == nullptr) return false;
  PanelButton* button = pressed_;
  // Cleared before the callback, and no member is read after it.
  pressed_ = nullptr;
  if (!button->Contains(x - offsetX_, y - offsetY_)) return false;
  listener_->OnButton(button);
  return true;
}

bool CBaseUI::TouchMove(int32_t x, int32_t y) {
  // Needs the previous position, so it comes before the update below; it also runs without a
  // sheet.
  if (y != lastTouchY_ || (x != lastTouchX_ && touchDown_)) OnDrag(x - lastTouchX_, y - lastTouchY_);
  lastTouchX_ = x;
  lastTouchY_ = y;
  if (!SheetLoaded()) return false;
  // A held button keeps claiming the touch even outside the panel.
  if (pressed_ != nullptr) return true;
  return panelArea_.Contains(x - offsetX_, y - offsetY_);
}

void CBaseUI::DrawSprite(const CImage& image, int32_t x, int32_t y, Sprite sprite, uint32_t color) {
  if (image.handle() == nullptr) return;
  device_->DrawImage(image.handle(), x + offsetX_, y + offsetY_, sprite[0], sprite[1], sprite[2], sprite[3],
                     color);
}

void CBaseUI::DrawButton(const CImage& image, const PanelButton& button, Sprite sprite, bool centred) {
  int32_t x = button.x, y = button.y;
  // A sprite larger than its button sticks out evenly: 60 wide on 50 starts at -5.
  if (centred) {
    x += (button.width - sprite[2]) / 2;
    y += (button.height - sprite[3]) / 2;
  }
  DrawSprite(image, x, y, sprite, pressed_ == &button ? kPressedTint : kSpriteWhite);
}

void CBaseUI::DrawTiled(const CImage& image, const PanelButton& rect, Sprite sprite, uint32_t color) {
  // A tile size of zero would keep the loops below from ever advancing.
  if (image.handle() == nullptr || sprite[2] <= 0 || sprite[3] <= 0) return;
  for (int32_t y = 0; y < rect.height; y += sprite[3]) {
    // The last row is cropped, not squeezed: 50 high with tiles of 20 gives 20, 20 and 10.
    const int32_t height = std::min(sprite[3], rect.height - y);
    for (int32_t x = 0; x < rect.width; x += sprite[2]) {
      const int32_t width = std::min(sprite[2], rect.width - x);
      const int32_t piece[4] = {sprite[0], sprite[1], width, height};
      DrawSprite(image, rect.x + x, rect.y + y, piece, color);
    }
  }
}

void CBaseUI::DrawBadge(int32_t x, int32_t y) {
  const Sprite badge = LayoutSprite(kLayoutBadge);
  // The rectangle is exactly one tile, so the badge is drawn once, or not at all when its size is
  // zero.
  PanelButton rect;
  rect.x = x - badge[2] / 2;
  rect.y = y - badge[3] / 2;
  rect.width = badge[2];
  rect.height = badge[3];
  DrawTiled(sheet_, rect, badge, kSpriteWhite);
}

}  // namespace crossad
