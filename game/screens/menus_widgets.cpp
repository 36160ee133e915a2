/*
 * Gives the front end's menus their shared look-ups, click sounds, particle-drawing widget base,
 * button and text label. The look-ups go through the running application and yield null, an empty
 * string or silence when there is none, so widgets can be built without one. A button press or
 * release is offered to the hook first, then checked against the active and pause state, and only
 * then reaches the base button, which handles the click. The pointer state also starts and stops a
 * highlight effect, which exists only while the button is in the widget tree.
 */
#include "game/screens/menus_widgets.h"

#include "engine/app_props.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/game_app.h"
#include "game/app/launch_globals.h"
#include "game/app/shared_resources.h"
#include "game/screens/filling_button.h"
#include "game/screens/window_frames.h"

namespace {

ResourceManager* Resources() {
  return AppResources();
}

void PlaySoundId(int id) {
  if (GameApp* app = GameApp::Get()) app->PlaySound(id, 0.0f, false, true);
}

}  // namespace

ResourceManager* AppResources() {
  Stage::AppBase* app = Stage::AppBase::Get();
  return app != nullptr ? app->GetResourceManager() : nullptr;
}

// The caller gets a bare pointer that holds no reference, so it must not be deleted or relied on
// to keep the image loaded.
Stage::Image* MenuImage(const std::string& id) {
  ResourceManager* resources = Resources();
  return resources != nullptr ? resources->GetImage(id).get() : nullptr;
}

Stage::Font* MenuFont(const std::string& id) {
  ResourceManager* resources = Resources();
  return resources != nullptr ? resources->GetFont(id) : nullptr;
}

std::string CommonString(const std::string& key) {
  ResourceManager* resources = Resources();
  return resources != nullptr ? resources->GetString("STR_COMMON", key) : std::string();
}

std::shared_ptr<WindowFrames> MenuWindowFrames() {
  // The application's set is shared between callers. The fallback builds a new set on every call,
  // and it lives only as long as the caller keeps the pointer.
  if (GameApp* app = GameApp::Get(); app != nullptr && app->GetWindowFrames()) return app->GetWindowFrames();
  ResourceManager* resources = Resources();
  return resources != nullptr ? std::make_shared<WindowFrames>(*resources) : nullptr;
}

void PlayMenuSound(const std::string& id) {
  ResourceManager* resources = Resources();
  if (resources != nullptr) PlaySoundId(resources->GetSoundId(id));
}

float MenuFloatProperty(const std::string& name, float fallback) {
  // The look-up returns a pointer so that an absent property differs from one set to zero: a
  // stored 0 is returned as 0, not replaced by the fallback.
  const float* value = AppProperties != nullptr ? AppProperties->GetFloat(name) : nullptr;
  return value != nullptr ? *value : fallback;
}

void DetachAndDelete(Stage::Widget* widget) {
  if (widget == nullptr) return;
  // Detaching comes before the delete, or the parent would be left holding a pointer to a
  // destroyed widget.
  if (Stage::WidgetContainer* parent = widget->GetParent()) parent->RemoveWidget(widget);
  delete widget;
}

void DetachAndSafeDelete(Stage::Widget* widget) {
  if (widget == nullptr) return;
  if (Stage::WidgetContainer* parent = widget->GetParent()) parent->RemoveWidget(widget);
  if (Stage::AppBase* app = Stage::AppBase::Get()) {
    // The application takes over the deletion here, so the caller must drop its pointer in either
    // branch.
    app->SafeDeleteWidget(widget);
  } else {
    delete widget;
  }
}

bool IsPointOnImage(Stage::Image* image, int x, int y) {
  if (image == nullptr) return false;
  // The bounds are half-open: in a cel 40 wide, x = 39 passes and x = 40 fails. Only points inside
  // the cel reach the opacity test.
  if (x < 0 || y < 0 || x >= Stage::Image::GetCelWidth(image) || y >= Stage::Image::GetCelHeight(image)) {
    return false;
  }
  return Stage::Image::ContainsPoint(image, x, y);
}

// --- ButtonListenerSoundable ---

void ButtonListenerSoundable::ButtonPress(int /*id*/) {
  PlayClickSound();
}

void ButtonListenerSoundable::ButtonDepress(int /*id*/) {
  PlayClickSound();
}

void ButtonListenerSoundable::ButtonMouseEnter(int /*id*/) {
  PlayHoverSound();
}

void ButtonListenerSoundable::PlayHoverSound() {
  PlaySoundId(SharedIds.buttonMouseOver);
}

void ButtonListenerSoundable::PlayClickSound() {
  PlaySoundId(SharedIds.buttonMousePress);
}

// --- PSOwnerWidget ---

bool PSOwnerWidget::IsPointVisible(int x, int y) {
  if (alwaysHit_) return true;
  for (const Stage::Widget* child : GetChildren()) {
    if (child->IsVisible() && child->Contains(x, y)) return true;
  }
  return false;
}

void PSOwnerWidget::AddedToManager(Stage::WidgetManager* manager) {
  Stage::Widget::AddedToManager(manager);
  particleScene_.OnAddedToManager();
}

void PSOwnerWidget::UpdateF(float elapsed) {
  Stage::Widget::UpdateF(elapsed);
  // Until CreateParticles has made the group there is nothing to step. Returning here also spares
  // a widget without particles a redraw on every update.
  if (!particles_) return;
  particleScene_.OnUpdateF(elapsed);
  MarkDirty();
}

void PSOwnerWidget::Draw(Stage::Graphics* g) {
  Stage::Widget::Draw(g);
  if (!particles_ || g == nullptr) return;
  g->PushState();
  // Subtracting the translation cancels the widget's own offset: at translation (300, 200) the
  // rectangle starts at (-300, -200) and spans 16384 each way. The pushed state is popped
  // afterwards, so the wide clip does not leak into later drawing.
  g->SetClipRect(-static_cast<int>(g->GetTransX()), -static_cast<int>(g->GetTransY()), kParticleClip, kParticleClip);
  particleScene_.DrawScene(g, particles_.get());
  g->PopState();
}

Orix::SGxPSys* PSOwnerWidget::CreateParticles(const Orix::particle_system_definition* definition, float x,
                                              float y) {
  if (definition == nullptr) return nullptr;
  // The group is made on the first call and shared by later ones; its existence is what switches
  // on stepping and drawing in UpdateF and Draw.
  if (!particles_) particles_ = new Orix::SGxVecGroup;
  return Orix::SGxPSys::Create(*particles_, definition, Vector2(x, y), 0.0f, Vector2(0.0f, 0.0f));
}

// --- PSButtonWidget ---

PSButtonWidget::PSButtonWidget(int id, Stage::ButtonListener* listener, HookInterface* hook)
    : Stage::ButtonWidget(id, listener), hook(hook) {}

PSButtonWidget::~PSButtonWidget() = default;

void PSButtonWidget::MakeHighlight() {
  // Repeated calls are harmless: an existing system is kept. A new one is centred on the button,
  // at (100, 25) for a size of 200 by 50, so the button needs its final size by now.
  if (highlight == nullptr || highlightSystem_) return;
  const float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
  highlightSystem_ = new Orix::SGxPSys(*highlight, Vector2(w / 2.0f, h / 2.0f), 0.0f, Vector2(0.0f, 0.0f));
  highlightSystem_->SetEmitterSize(w, h);
  highlightSystem_->emissionDone = highlightRunning_ ? 0 : 1;
}

void PSButtonWidget::RunHighlight(bool on) {
  // The flag is stored before MakeHighlight, which reads it to decide whether a new system starts
  // out emitting. Stopping only ends emission; the system itself stays.
  highlightRunning_ = on;
  if (on) MakeHighlight();
  if (highlightSystem_) highlightSystem_->emissionDone = on ? 0 : 1;
}

void PSButtonWidget::AddedToManager(Stage::WidgetManager* manager) {
  Stage::ButtonWidget::AddedToManager(manager);
  particleScene_.OnAddedToManager();
  MakeHighlight();
}

void PSButtonWidget::RemovedFromManager(Stage::WidgetManager* manager) {
  Stage::ButtonWidget::RemovedFromManager(manager);
  // Only the system is dropped. highlightRunning_ keeps its value, and MakeHighlight applies it if
  // the button is added again.
  highlightSystem_.reset();
}

void PSButtonWidget::UpdateF(float elapsed) {
  Stage::ButtonWidget::UpdateF(elapsed);
  particleScene_.OnUpdateF(elapsed);
  if (highlightSystem_) MarkDirty();
}

void PSButtonWidget::Draw(Stage::Graphics* g) {
  DrawFace(g);
  if (!highlightSystem_ || g == nullptr) return;
  // Particles may leave the button's rectangle.
  g->PushState();
  g->SetClipRect(-static_cast<int>(g->GetTransX()), -static_cast<int>(g->GetTransY()), kParticleClip, kParticleClip);
  particleScene_.DrawScene(g, highlightSystem_.get());
  g->PopState();
}

void PSButtonWidget::DrawFace(Stage::Graphics* g) {
  if (!IsDisabled() || disabledTint.a == 0) {
    Stage::ButtonWidget::Draw(g);
    return;
  }
  // Every colour of the table becomes the tint for this one draw. The
  // pictures are not tinted: the disabled picture is the dimmed look.
  const std::vector<Color> saved = colors_;
  // An empty table still gets one entry, so the tint has a place to go. The saved table is put
  // back after the draw.
  const size_t count = saved.empty() ? 1 : saved.size();
  colors_.assign(count, disabledTint);
  g->PushState();
  Stage::ButtonWidget::Draw(g);
  g->PopState();
  colors_ = saved;
}

void PSButtonWidget::MouseEnter() {
  // Recorded even when the button takes no input, so that SetActive can restore the over look
  // without a new enter event.
  pointerOver_ = true;
  if (TakesInput()) {
    Stage::ButtonWidget::MouseEnter();
    RunHighlight(true);
  } else {
    isOver_ = false;
  }
}

void PSButtonWidget::MouseLeave() {
  pointerOver_ = false;
  Stage::ButtonWidget::MouseLeave();
  RunHighlight(false);
}

void PSButtonWidget::MouseMove(int x, int y) {
  if (TakesInput()) Stage::ButtonWidget::MouseMove(x, y);
}

bool PSButtonWidget::HookTakes(int x, int y, bool down) {
  if (hook == nullptr) return false;
  // Button coordinates become screen coordinates: a press at (10, 5) on a button placed at (300,
  // 200) reaches the hook as (310, 205).
  const Stage::TPoint<int> at = GetAbsPos(this);
  return hook->OnMouseHook(x + at.x, y + at.y, down);
}

void PSButtonWidget::MouseDown(int x, int y, int clickCount) {
  // The hook hears of the press first: what the pointer carries is let go
  // as the press lands on the button, wherever the release comes.
  pressTaken_ = !HookTakes(x, y, true) && TakesPress();
  // The hook is asked even when the button is inactive or paused. A press it takes never reaches
  // the base button.
  if (pressTaken_) {
    Stage::ButtonWidget::MouseDown(x, y, clickCount);
  } else {
    isDown_ = false;
  }
}

void PSButtonWidget::MouseUp(int x, int y, int clickCount) {
  // A press the button did not take (it was not live yet) was meant for
  // what it showed before: its release does not click the button now.
  const bool pressTaken = pressTaken_;
  // Cleared before the early returns below, so a cancelled or hooked release cannot leave a stale
  // press for the next one.
  pressTaken_ = false;
  // A press whose touch was cancelled is no tap, for the hook (which would
  // end a line under the button's press as tapped) as for the button.
  if (Stage::ReleaseEndsACancelledPress()) {
    isDown_ = false;
    MarkDirty();
    return;
  }
  if (HookTakes(x, y, false)) return;
  // The order matters: TakeClick is virtual and may change state in a subclass, so it runs only
  // for a press the button took.
  if (pressTaken && TakeClick()) {
    Stage::ButtonWidget::MouseUp(x, y, clickCount);
  } else {
    isDown_ = false;
  }
}

bool PSButtonWidget::IsPointVisible(int x, int y) {
  // The over image decides the hit area even while the normal image is shown, so the area does not
  // change as the pointer enters.
  return IsPointOnImage(overImage != nullptr ? overImage : normalImage, x, y);
}

void PSButtonWidget::SetActive(bool active) {
  active_ = active;
  isOver_ = active ? pointerOver_ : false;
  MarkDirty();
}

PSButtonWidget* CreateMenuButton(int id, Stage::Image* image, Stage::Image* hoverImage, float x, float y,
                                 Stage::ButtonListener* listener,
                                 const Orix::particle_system_definition* highlight, bool plain,
                                 HookInterface* hook) {
  PSButtonWidget* button = nullptr;
  if (plain) {
    button = new PSButtonWidget(id, listener, hook);
    button->overImage = hoverImage;
  } else {
    // The direction matters only for the recharging kind, which receives hoverImage as a
    // constructor argument instead of through overImage.
    const int direction = id == 2 || id == 3 ? CFillingButton::kBottomToTop : CFillingButton::kLeftToRight;
    button = new CFillingButton(id, listener, direction, hoverImage, hook);
  }
  button->normalImage = image;
  const int width = image != nullptr ? Stage::Image::GetWidth(image) : 0;
  const int height = image != nullptr ? Stage::Image::GetHeight(image) : 0;
  // The position is truncated before half the size is taken off: x = 100.7 with a width of 51
  // gives a left edge of 100 - 25 = 75. Without an image the button has zero size.
  button->Resize(static_cast<int>(x) - width / 2, static_cast<int>(y) - height / 2, width, height);
  button->highlight = highlight;
  button->highlightRateIn = 0.01f;
  button->highlightRateOut = 0.05f;
  return button;
}

void SetMenuButtonLabel(Stage::ButtonWidget* button, const std::string& text, Stage::Font* font,
                        const Color& colour, int justification) {
  button->label = text;
  button->SetFonts(font, nullptr);
  button->SetColor(Stage::ButtonWidget::kColorLabel, colour);
  // Any value other than kMenuLabelLeft centres the label.
  button->labelJustify = justification == kMenuLabelLeft ? Stage::ButtonWidget::kJustifyLeft
                                                         : Stage::ButtonWidget::kJustifyCentre;
}

// --- StringWidget ---

StringWidget::StringWidget(int x, int y, const std::string& text, Stage::Font* font, const Color& colour)
    : text_(text), font_(font), colour_(colour) {
  // The extra 10 leaves 5 pixels around the text on each side. Text 90 wide in a font 20 high,
  // centred on (200, 100), gives a 100 by 30 widget at (150, 85); without a font it is 10 by 10.
  const int width = (font != nullptr ? font->StringWidth(text) : 0) + 10;
  const int height = (font != nullptr ? font->GetHeight() : 0) + 10;
  Resize(x - width / 2, y - height / 2, width, height);
}

void StringWidget::Draw(Stage::Graphics* g) {
  if (!IsDisabled() || font_ == nullptr) return;
  g->SetFont(font_);
  g->SetColor(colour_);
  const int ascent = font_->GetAscent();
  // The y value is the text's baseline. With a height of 30 and an ascent of 18 it is (29 + 18 -
  // 3) / 2 = 22, where the sixth taken off the ascent raises the text slightly.
  g->DrawString(text_, (GetWidth() - font_->StringWidth(text_)) / 2,
                (GetHeight() - 1 + ascent - ascent / 6) / 2);
}

bool StringWidget::IsPointVisible(int /*x*/, int /*y*/) {
  return IsDisabled();
}
