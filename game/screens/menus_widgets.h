// The pieces every menu, dialog and screen of the front end is built from:
// the button listener that gives presses their sounds, the full-screen
// widget base, the menu button and the factory that makes it, the text label
// of the options, and the look-ups of the shared resources by id.
//
// PSOwnerWidget draws no particles yet.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/button_listener.h"
#include "framework/button_widget.h"
#include "framework/color.h"
#include "framework/gc_refable.h"
#include "framework/widget.h"
#include "game/screens/hook_interface.h"
#include "game/screens/pauseable.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

namespace Orix {
struct particle_system_definition;
class SGxPSys;
}  // namespace Orix

class ResourceManager;

// The running application's resource manager, or null.
ResourceManager* AppResources();
// An image, font or "STR_COMMON" text of the application's resources by id;
// null (or the table's not-found text) when missing or without an application.
Stage::Image* MenuImage(const std::string& id);
Stage::Font* MenuFont(const std::string& id);
std::string CommonString(const std::string& key);
class WindowFrames;
// The application's window frames, or, before it has made them (and in
// screens built without it), a set made now from the loaded resources.
std::shared_ptr<WindowFrames> MenuWindowFrames();
// Plays a sound of the resources by id once (pan 0, released when done).
void PlayMenuSound(const std::string& id);
// The named float property of the application, fallback when absent.
float MenuFloatProperty(const std::string& name, float fallback);

// Takes a window out of its parent (when it has one) and deletes it now, or
// through the application's safe-delete list (for a window that may still be
// inside its own handler); nothing for null.
void DetachAndDelete(Stage::Widget* widget);
void DetachAndSafeDelete(Stage::Widget* widget);

// True inside the image's cel and its opaque bounds; false without an image.
bool IsPointOnImage(Stage::Image* image, int x, int y);

// A button listener whose press and click play the shared button sound and
// whose pointer-enter plays the hover sound. A listener that acts on the
// click replaces ButtonDepress: the press has sounded already, and the tap
// clicks once.
class ButtonListenerSoundable : public Stage::ButtonListener {
 public:
  using Stage::ButtonListener::ButtonPress;
  void ButtonPress(int id) override;
  void ButtonDepress(int id) override;
  void ButtonMouseEnter(int id) override;
  virtual void PlayHoverSound();
  void PlayClickSound();
};

// A full-screen widget base of the screens. With alwaysHit set the whole
// area answers hit tests; otherwise only where one of its children is.
// Particles of buttons and screens may leave their widget: the clip is
// widened this far while they are drawn.
inline constexpr int kParticleClip = 1 << 14;

class PSOwnerWidget : public Stage::Widget {
 public:
  bool IsPointVisible(int x, int y) override;
  void SetAlwaysHit(bool on) { alwaysHit_ = on; }
  void AddedToManager(Stage::WidgetManager* manager) override;
  // Advances its particle systems.
  void UpdateF(float elapsed) override;
  // Draws its particle systems over the widget (they may leave its rectangle).
  void Draw(Stage::Graphics* g) override;
  // A particle system of the definition at (x, y) in the widget; null
  // without a definition.
  Orix::SGxPSys* CreateParticles(const Orix::particle_system_definition* definition, float x, float y);

 private:
  bool alwaysHit_ = false;
  boost::intrusive_ptr<Orix::SGxVecGroup> particles_;
  Orix::SGxWidgetBase particleScene_;  // steps and draws them
};

// The menu button: images for its looks, a label, a tint that replaces its
// colours while disabled (ignored while its alpha is 0), an active flag and a
// pause counter (an inactive or paused button takes no presses), a hook that
// may take a press or a release first, and a highlight particle effect as large as the
// button that runs while the pointer is over it. Hit only on the opaque part
// of its over image, else of its button image.
class PSButtonWidget : public Stage::ButtonWidget, public Pauseable {
 public:
  PSButtonWidget(int id, Stage::ButtonListener* listener, HookInterface* hook = nullptr);

  ~PSButtonWidget() override;

  using Stage::ButtonWidget::MouseUp;
  // The highlight is made (stopped) on entering the widget tree and dropped on leaving it.
  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  bool IsPointVisible(int x, int y) override;

  void SetActive(bool active);
  bool IsActive() const { return active_; }
  // The disabled flag alone: unlike SetDisabled, the manager keeps its
  // references and no pointer move is replayed over the button.
  void WriteDisabledFlag(bool disabled) {
    disabled_ = disabled;
    MarkDirty();
  }
  // Active and not paused: the pointer counts.
  bool TakesInput() const { return active_ && !IsPaused(); }
  bool IsPointerOver() const { return pointerOver_; }
  bool IsHighlightRunning() const { return highlightRunning_; }
  Orix::SGxPSys* GetHighlightSystem() const { return highlightSystem_.get(); }

  Color disabledTint{0, 0, 0, 0};
  // The highlight effect's definition (not owned); none: no particles.
  const Orix::particle_system_definition* highlight = nullptr;
  float highlightRateIn = 0.0f;
  float highlightRateOut = 0.0f;
  HookInterface* hook;

 protected:
  void RunHighlight(bool on);
  void SetPointerOver(bool over) { pointerOver_ = over; }
  // The hook is told of a press or release at its own point on the screen;
  // true when it took the event.
  bool HookTakes(int x, int y, bool down);
  // Whether a press now is the button's.
  virtual bool TakesPress() const { return TakesInput(); }
  // Whether the release of a press the button took clicks it.
  virtual bool TakeClick() { return TakesInput(); }

  bool pressTaken_ = false;  // the press now held came while the button was live

 private:
  void MakeHighlight();
  // The button's look with the disabled tint.
  void DrawFace(Stage::Graphics* g);

  bool active_ = true;
  bool pointerOver_ = false;
  bool highlightRunning_ = false;
  boost::intrusive_ptr<Orix::SGxPSys> highlightSystem_;
  Orix::SGxWidgetBase particleScene_;  // steps and draws the highlight
};

// Label justifications of the menu buttons.
inline constexpr int kMenuLabelCentred = 0;
inline constexpr int kMenuLabelLeft = -1;

// The factory of every menu and dialog button: a PSButtonWidget of the
// image's full size centred on (x, y). The non-plain kind is the recharging
// CFillingButton whose fill image is hoverImage: ids 2 and 3 fill from the
// bottom up, others from the left.
PSButtonWidget* CreateMenuButton(int id, Stage::Image* image, Stage::Image* hoverImage, float x, float y,
                                 Stage::ButtonListener* listener,
                                 const Orix::particle_system_definition* highlight, bool plain,
                                 HookInterface* hook = nullptr);

// Label, label font (copied), colour and justification of a menu button.
// The content's labels and faces are made so that each label leaves its
// face's outline and as much face again free on each side.
void SetMenuButtonLabel(Stage::ButtonWidget* button, const std::string& text, Stage::Font* font,
                        const Color& colour, int justification);

// A line of text centred on a point; drawn and hit only while disabled.
class StringWidget : public Stage::Widget, public GCRefable {
 public:
  StringWidget(int x, int y, const std::string& text, Stage::Font* font, const Color& colour);
  void Draw(Stage::Graphics* g) override;
  bool IsPointVisible(int x, int y) override;

  const std::string& GetText() const { return text_; }

 private:
  std::string text_;
  Stage::Font* font_;
  Color colour_;
};
