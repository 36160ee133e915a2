// The button menus. A menu is no widget: it owns a set of buttons and moves
// them in and out of a parent (the widget manager's root) when shown or
// hidden, and forwards its buttons' events to an owner listener, which
// decides what a press means. Showing a sub-menu puts its buttons in place
// of the parent menu's.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "framework/button_listener.h"
#include "framework/gc_refable.h"
#include "framework/slider.h"
#include "game/screens/checkbox.h"
#include "game/screens/menus_widgets.h"

namespace Stage {
class WidgetContainer;
}
class CreditsScreen;

// The widget manager's root, where menus show their buttons; null without an application.
Stage::WidgetContainer* MenuRoot();

// Button ids of the menus and the windows they open.
enum MenuButtonId : int {
  kMenuIdExitCancel = 1,  // the exit question's answers
  kMenuIdExitYes = 4,
  kMenuIdMainMenu = 5,
  kMenuIdContinue = 6,
  kMenuIdAchievements = 7,
  kMenuIdGoal = 8,
  kMenuIdBuy = 9,
  kMenuIdPlay = 11,
  kMenuIdTellAFriend = 12,
  kMenuIdOptions = 13,
  kMenuIdCredits = 14,
  kMenuIdProfiles = 15,
  kMenuIdSiblingProduct = 16,
  kMenuIdVolumeLabel = 20,
  kMenuIdBack = 23,
  kMenuIdCreditsBack = 25,
  kMenuIdOptionsMain = 37,
  kMenuIdCompleteLevel = 42,
  kMenuIdMinigames = 43,
  kMenuIdShowObjects = 44,
  kMenuIdLevelList = 45,
  kMenuIdResetAchievements = 47,
};

// The sibling product's title on the main menu's store button.
inline constexpr const char* kSiblingProductTitle = "Amber Lantern";

class GameMenu : public Stage::ButtonListener, public GCRefable {
 public:
  explicit GameMenu(Stage::ButtonListener* listener);
  ~GameMenu() override;
  GameMenu(const GameMenu&) = delete;
  GameMenu& operator=(const GameMenu&) = delete;

  using Stage::ButtonListener::ButtonPress;
  void ButtonPress(int id) override;
  void ButtonDepress(int id) override;
  void ButtonMouseEnter(int id) override;
  void ButtonMouseLeave(int id) override;
  virtual void Show(Stage::WidgetContainer* parent);
  virtual void Hide(Stage::WidgetContainer* parent);
  // Grows the button list to n and makes button i from ids[i], images[i],
  // hoverImages[i] (resource ids) centred on centres[i].
  virtual void CreateButtons(int n, const int* ids, const char* const* images, const char* const* hoverImages,
                             const Stage::TPoint<int>* centres);

  bool IsShown() const { return shown_; }
  const std::vector<PSButtonWidget*>& GetButtons() const { return buttons_; }
  PSButtonWidget* FindButton(int id) const;
  Stage::ButtonListener* GetListener() const { return listener_; }

 protected:
  void AddButtons(Stage::WidgetContainer* parent);
  void RemoveButtons(Stage::WidgetContainer* parent);
  // A button of the menus' kind: images by id (hover and pressed named by
  // the suffixes _HOVER and _ON), the label text, "FONT_MENU_BUTTON", black centred.
  PSButtonWidget* AddMenuButton(int id, const std::string& image, const std::string& label, int x, int y);

  Stage::ButtonListener* listener_;
  bool shown_ = false;
  std::vector<PSButtonWidget*> buttons_;
};

using GameMenuPtr = boost::intrusive_ptr<GameMenu>;

class GameMenuWithSubMenus : public GameMenu {
 public:
  using GameMenu::GameMenu;
  void Hide(Stage::WidgetContainer* parent) override;
  virtual void ShowSubMenu(GameMenu* sub, Stage::WidgetContainer* parent);
  virtual void ShowMain(Stage::WidgetContainer* parent);

  const std::vector<GameMenuPtr>& GetSubMenus() const { return subMenus_; }

 protected:
  std::vector<GameMenuPtr> subMenus_;
};

// The options: music and sound volume sliders over their label buttons,
// Back, and Credits (built hidden). Volumes take effect at once and reach the
// profile file when the menu is hidden. Checkbox events are ignored.
class OptionsMenu : public GameMenuWithSubMenus,
                    public Stage::SliderListener,
                    public Stage::CheckboxListener {
 public:
  static constexpr int kMusicSlider = 0;
  static constexpr int kSoundSlider = 1;

  OptionsMenu(Stage::ButtonListener* listener, bool inGame);
  ~OptionsMenu() override;

  void Show(Stage::WidgetContainer* parent) override;
  void Hide(Stage::WidgetContainer* parent) override;
  void ShowSubMenu(GameMenu* sub, Stage::WidgetContainer* parent) override;
  void ShowMain(Stage::WidgetContainer* parent) override;
  void ButtonDepress(int id) override;
  void SliderValue(int id, float value) override;

  Stage::Slider2* GetSlider(int id) const { return id == kMusicSlider ? musicSlider_ : soundSlider_; }
  StringWidget* GetLabel() const { return label_.get(); }
  CreditsScreen* GetCreditsScreen() const { return credits_; }

 private:
  void AddExtras(Stage::WidgetContainer* parent);
  void RemoveExtras(Stage::WidgetContainer* parent);

  Stage::Slider2* musicSlider_ = nullptr;
  Stage::Slider2* soundSlider_ = nullptr;
  boost::intrusive_ptr<StringWidget> label_;
  CreditsScreen* credits_ = nullptr;
  float musicCoefficient_ = 1.0f;
  float soundCoefficient_ = 1.0f;
  // Set while Show places the sliders, so that placing them changes nothing.
  bool placingSliders_ = false;
};

// The main menu's buttons and its options sub-menu (without Credits); the
// main screen is its listener.
class MainMenu : public GameMenuWithSubMenus {
 public:
  explicit MainMenu(Stage::ButtonListener* listener);
  void ButtonDepress(int id) override;

  OptionsMenu* GetOptions() const { return options_; }

 private:
  OptionsMenu* options_ = nullptr;  // held by subMenus_
};

// What the pause menu needs of the heads-up display that owns it (and of the
// windows it opens, which are built elsewhere).
class InGameMenuHost {
 public:
  virtual ~InGameMenuHost() = default;
  // The display's menu and hint buttons: disabled while the menu shows.
  virtual void SetMenuButtonsEnabled(bool enabled) = 0;
  // The game board's current goal text; empty when there is none.
  virtual std::string GetGoalText() = 0;
  // Closes the pause menu (the display's own show-menu operation with false).
  virtual void CloseMenu() = 0;
  virtual void OpenFirstPopup() = 0;
  virtual void ResetAchievements() = 0;
  // The achievements and goal windows, or null while they do not exist.
  virtual Stage::Widget* GetAchievementsWindow() = 0;
  virtual Stage::Widget* GetGoalWindow() = 0;
};

// The pause menu: Continue, Main menu (through the exit question), Options,
// Achievements, Goal, and for the cheat profile in developer mode five
// debug entries.
class InGameMenu : public GameMenuWithSubMenus {
 public:
  InGameMenu(Stage::ButtonListener* listener, InGameMenuHost* host);
  ~InGameMenu() override;

  void Show(Stage::WidgetContainer* parent) override;
  void Hide(Stage::WidgetContainer* parent) override;
  void ButtonDepress(int id) override;

  OptionsMenu* GetOptions() const { return options_; }
  Stage::Widget* GetExitDialog() const { return exitDialog_; }
  // Set by the display while its buttons are locked (a belt-pack item is held).
  bool locked = false;

 private:
  InGameMenuHost* host_;
  OptionsMenu* options_ = nullptr;  // held by subMenus_
  Stage::Widget* exitDialog_ = nullptr;
};
