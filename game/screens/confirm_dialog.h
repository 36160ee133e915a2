// The yes/no windows that guard steps a player cannot take back: a new game
// over a finished one, skipping a puzzle, closing the tutorial and quitting a
// location to the main menu. Each covers the whole screen (taking every tap)
// with a caption and two buttons. The new-game and exit windows hand the
// answer on; the skip and tutorial windows darken the screen, act on the
// answer themselves and fade out. Every window acts on one answer only, so a
// double tap cannot act twice.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/screens/info_window.h"
#include "game/screens/menus_widgets.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

// The fixed vertical offset of the profile and confirmation layouts in both
// screen modes (100/768 of the 320-pixel screen the program starts with).
inline constexpr int kDialogOffsetY = 41;

// The dialogs' small button ("IMAGE_BUTTON_MINI" and its hover and pressed
// looks) with a black "STR_COMMON" label, centred on (x, y).
PSButtonWidget* CreateDialogButton(int id, const char* labelKey, float x, float y,
                                   Stage::ButtonListener* listener);

// A dialog's caption: a text frame around centred lines ("\n" in the text
// breaks a line, and a wrap width other than 0 re-flows it); null when no
// resources are loaded.
std::unique_ptr<InfoWindowRenderer> CreateCaptionWindow(const std::string& text, const char* fontId,
                                                        float wrapWidth = 0.0f);
// The caption's outer height, 0 without one.
int CaptionHeight(const InfoWindowRenderer* caption);
// Centred on (x, y) over white, nothing without a caption.
void DrawCaption(Stage::Graphics* g, const InfoWindowRenderer* caption, float x, float y);

// What the four windows share: the two buttons, the caption and its y.
class ConfirmDialogBase : public PSOwnerWidget, public ButtonListenerSoundable {
 public:
  ~ConfirmDialogBase() override;

  // Sized to the screen, with both buttons.
  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  // The caption over the widgets' own drawing.
  void Draw(Stage::Graphics* g) override;

  PSButtonWidget* GetFirstButton() const { return first_; }
  PSButtonWidget* GetSecondButton() const { return second_; }
  const InfoWindowRenderer* GetCaption() const { return caption_.get(); }
  float GetCaptionY() const { return captionY_; }

 protected:
  struct ButtonSpec {
    int id;
    const char* label;
  };
  ConfirmDialogBase(const char* captionKey, const char* captionFont, ButtonSpec first, ButtonSpec second);

  void AddButtons();
  void PlaceButton(PSButtonWidget* button, float x, float y);
  // The height of the dialogs' small button image (0 without it).
  static int ButtonImageHeight();
  static int ButtonImageWidth();

  PSButtonWidget* first_ = nullptr;
  PSButtonWidget* second_ = nullptr;
  std::unique_ptr<InfoWindowRenderer> caption_;
  float captionY_ = 0.0f;
};

// What the new-game question needs of the screen that opened it.
class NewGameDialogOwner {
 public:
  virtual ~NewGameDialogOwner() = default;
  // The answer: the owner takes the window out and frees it later.
  virtual void OnNewGameDialogClosed(bool confirmed) = 0;
  // A press on a button (the owner plays the click).
  virtual void NewGameButtonPress(int /*id*/) {}
};

class NewGameDialog : public ConfirmDialogBase {
 public:
  enum : int { kButtonOk = 21, kButtonCancel = 22 };
  // The caption's offset below the design position at start-up (-51 * 320 / 768).
  static constexpr int kCaptionOffset = -21;

  explicit NewGameDialog(NewGameDialogOwner* owner);

  // Presses go to the owner, which plays the click; no sound of its own.
  using ButtonListenerSoundable::ButtonPress;
  void ButtonPress(int id) override;
  void ButtonDepress(int id) override;
  void ButtonMouseEnter(int /*id*/) override {}

 private:
  NewGameDialogOwner* owner_;
  bool answered_ = false;
};

// The question the in-game menu asks before leaving the location: the
// answer (4 yes, 1 cancel) goes to the listener after the window has left
// the widget tree.
class ExitMainMenuDialog : public ConfirmDialogBase {
 public:
  enum : int { kButtonYes = 4, kButtonCancel = 1 };

  explicit ExitMainMenuDialog(Stage::ButtonListener* listener);
  ~ExitMainMenuDialog() override;

  void ButtonDepress(int id) override;

 private:
  Stage::ButtonListener* listener_;
  bool answered_ = false;
};

// The darkening windows: fade in to half a second, an answer starts the
// fade-out (buttons inactive from then on), and at fade 0 the window leaves
// its parent. The buttons take no press while the window fades in: a tap
// meant for what was on the screen before the question cannot answer it.
class FadingConfirmDialog : public ConfirmDialogBase {
 public:
  static constexpr float kFadeMax = 0.5f;
  static constexpr int kShadeAlphaMax = 190;

  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  void ButtonDepress(int id) override;

  // Black over the screen for a fade value: fade * 2 * 190 within 0..190.
  static int ShadeAlpha(float fade);

  bool IsRemoved() const { return removed_; }
  bool IsClosing() const { return closing_; }
  float GetFade() const { return fade_; }
  float GetBackdropY() const { return backdropY_; }

 protected:
  FadingConfirmDialog(const char* captionKey, const char* yesLabel, const char* noLabel);

  // The answer to the question (true for yes), acted on at once.
  virtual void Answered(bool yes) = 0;
  // The fade-out has ended and the window has left its parent.
  virtual void Closed() {}
  void StartClosing(float fade);
  void Activate();
  // Places yes and no at the window's centre line; when the no button would
  // reach past the screen's bottom, the backdrop, caption and buttons move up
  // together (the backdrop no higher than the top).
  void PlaceAnswers(float yesY, float noY);
  int BackdropHeight() const;

  Stage::Image* backdrop_ = nullptr;
  float backdropY_ = 0.0f;
  float fade_ = 0.0f;
  bool closing_ = false;
  bool removed_ = false;
  bool answerable_ = false;  // faded in: the buttons are live
};

class ConfirmSkipPuzzleDlg : public FadingConfirmDialog {
 public:
  enum : int { kButtonYes = 21, kButtonNo = 22 };
  // keepPuzzle false: complete the active level; true: refill its skip button.
  using ResultHandler = std::function<void(bool keepPuzzle)>;

  // Laid out with the main screen's backdrop position while one exists.
  ConfirmSkipPuzzleDlg(ResultHandler onResult, bool mainScreenShown);

  // The window is added again each time the question is asked: it fades in anew.
  void AddedToManager(Stage::WidgetManager* manager) override;
  // Closes at once, without acting on any answer: gone on the next update.
  void Close();

 protected:
  void Answered(bool yes) override;

 private:
  ResultHandler onResult_;
};

class TutorialCloseDlg : public FadingConfirmDialog {
 public:
  enum : int { kButtonYes = 21, kButtonNo = 22 };

  TutorialCloseDlg();

  int GetAnswer() const { return answer_; }

 protected:
  void Answered(bool yes) override;
  // Stores the answer in the current profile: 0 after yes, 1 after no.
  void Closed() override;

 private:
  int answer_ = 0;
};
