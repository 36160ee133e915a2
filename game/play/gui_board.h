// The heads-up display over a played location: the menu button (top left),
// the recharging hint button (bottom right), the skip-puzzle button of an open
// puzzle popup, the in-game menu with the pause it imposes, and the hint
// character's gesture towards a hint.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "engine/vector.h"
#include "framework/widget.h"
#include "game/screens/achievement_window.h"
#include "game/screens/hook_interface.h"
#include "game/screens/menus.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/pauseable.h"

class CFillingButton;
class LocationBoard;

namespace Orix {
class LoadingProgress;
}

class Gui_Board : public Stage::Widget,
                  public ButtonListenerSoundable,
                  public Pauseable,
                  public HookInterface,
                  public InGameMenuHost,
                  public Achievements::AchievementWindowHost {
 public:
  enum ButtonId : int { kMenuButton = 1, kHintButton = 2, kBackToMainMenu = 4, kResume = 6 };

  // The location (its hook is asked first on a press; may be null in tests)
  // and its index in the game structure's location list.
  Gui_Board(int locationIndex, Orix::LoadingProgress& progress, LocationBoard* location);
  // Stores the hint button's progress in the profile as a percentage.
  ~Gui_Board() override;

  // The animation the hint character points with towards a target on the
  // 1024 x 768 board, by the angle seen from the board's bottom-right
  // corner; none for a target at the corner itself.
  static std::optional<std::string> HintGestureFor(const Vector2& target);
  // Fill time of the hint button for a difficulty and location index: 0 for
  // the cheat profile, later locations recharge more slowly.
  static float HintFillTime(int difficulty, int locationIndex, const std::string& profileName);

  void SetupHintButton(int locationIndex);
  void LockButtons(bool lock);
  void ShowMenu(bool open);
  void PauseHintButton(bool pause);
  // The start effect keeps the hint out of reach until play begins.
  void SetHintButtonDisabled(bool disabled);
  void FillHintButton();
  // A puzzle level shows its skip-puzzle button in the hint button's place.
  void ShowHintButton(bool show);
  // The open popup's skip-puzzle button joins the display while shown.
  void AddSkipButton(PSButtonWidget* button);
  void RemoveSkipButton(PSButtonWidget* button);
  // Points the hint character at the hint's target (see HintGestureFor).
  void PointAtHint(const Vector2& target);
  // Loads the hint character's scene on first use and plays the named
  // gesture from its start, unless a gesture is still playing.
  void PlayHintCharacterAnima(const std::string& name);
  bool IsHintCharacterBusy() const;
  // The hint character's gesture of that name; none before the character
  // was first used.
  const Orix::AnimaControl* HintGesture(const std::string& name) const;
  // The hint character, in white, once loaded. The game board draws it after
  // all its widgets (the display's buttons, the belt pack, the upgrade
  // panel), so it leans over them; only the held item goes above it.
  void DrawHintCharacter(Stage::Graphics* g);

  // --- widget ---
  void UpdateF(float elapsed) override;
  bool IsPointVisible(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  // --- button listener ---
  void ButtonDepress(int id) override;
  // --- HookInterface: the in-game menu's ids reach the button handler ---
  bool IsDialogRunning() override { return false; }
  bool OnMouseHook(int, int, bool) override { return false; }
  void OnHook(int id) override { ButtonDepress(id); }
  // --- InGameMenuHost ---
  void SetMenuButtonsEnabled(bool enabled) override;
  std::string GetGoalText() override;
  void CloseMenu() override { ShowMenu(false); }
  void OpenFirstPopup() override;
  void ResetAchievements() override;
  // Built on first use, kept for the next time.
  Stage::Widget* GetAchievementsWindow() override;
  // --- AchievementWindowHost ---
  void ReopenMenu() override { ShowMenu(true); }
  // The game board's goal window.
  Stage::Widget* GetGoalWindow() override;

  // A button of the display that takes presses lies under the point of the screen.
  bool LiveButtonAt(int x, int y);

  PSButtonWidget* GetMenuButton() const { return menuButton_; }
  CFillingButton* GetHintButton() const { return hintButton_; }
  PSButtonWidget* GetSkipButton() const { return skipButton_; }
  InGameMenu* GetMenu() const { return menu_.get(); }
  int GetMenuCount() const { return menuCount_; }

  bool buttonsLocked = false;
  // The gestures asked of the hint character (while it was not busy), in order.
  std::vector<std::string> hintGestures;

  // Sets which buttons take presses from the display's state: none while
  // the menu or a question of the location is open or the board played is
  // complete (from its complete flag on, through its closing words and
  // notices and the darkening on its way to the main menu or the next
  // scene), none but the menu button under a tutorial's lock, none under any
  // other lock, all otherwise.
  void ApplyButtonStates();

 private:
  void SetButtonsActive(bool active);
  // The location's level is closing (darkening): no menu opens over it.
  bool BoardLeaving() const;
  // The board played (the open close-up, else the level) is complete: it
  // takes no hint and its display's buttons take no press.
  bool BoardComplete() const;
  // The location's hook takes a press first.
  HookInterface* LocationHook() const;
  // A shown button (one that takes presses, with liveOnly) under a point of the display.
  bool ButtonAt(int x, int y, bool liveOnly) const;

  LocationBoard* location_;
  PSButtonWidget* menuButton_ = nullptr;
  CFillingButton* hintButton_ = nullptr;
  PSButtonWidget* skipButton_ = nullptr;
  std::vector<PSButtonWidget*> buttons_;  // hit-test order
  std::unique_ptr<InGameMenu> menu_;
  std::unique_ptr<Achievements::AchievementWnd> achievementsWindow_;
  int menuCount_ = 0;
  Orix::SGxNodePtr hintCharacter_;      // none until first used
  Orix::SGxWidgetBase characterScene_;  // steps and draws it
};
