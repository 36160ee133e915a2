// The menus: the main menu's buttons on both screen sizes, showing and
// hiding with the options sub-menu, the volume sliders with the properties'
// coefficients, the profile written (and saved) only on a change, and a tap
// on each window's button clicking once.
#include "game/screens/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app_props.h"
#include "engine/loading_progress.h"
#include "engine/particle_compiler.h"
#include "engine/resource_manager.h"
#include "framework/font.h"
#include "framework/image.h"
#include "framework/widget_manager.h"
#include "game/app/developer_mode.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/app/shared_resources.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/gui_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/screens/achievement_window.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/credits_screen.h"
#include "game/screens/difficulty.h"
#include "game/screens/filling_button.h"
#include "game/screens/goal_window.h"
#include "game/screens/main_screen.h"
#include "game/screens/message_window.h"
#include "game/screens/profile_dialog.h"
#include "game/screens/review_window.h"
#include "game/screens/upgrade_gui.h"
#include "platform/kd_file.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class RecordingListener : public Stage::ButtonListener {
 public:
  void ButtonDepress(int id) override { depressed.push_back(id); }
  std::vector<int> depressed;
};

class MenusTest : public menutest::MenuTestBase {
 protected:
  void TearDown() override {
    AppProperties->FindOrCreate("MusicVolumeCoef") = boost::any();
    AppProperties->FindOrCreate("SoundVolumeCoef") = boost::any();
    MenuTestBase::TearDown();
  }

  bool InRoot(const Stage::Widget* widget) const { return root->HasWidget(widget); }

  RecordingListener owner;
};

struct ButtonCentre {
  int id;
  int x, y;    // at 480x320
  int x2, y2;  // at 960x640
};

TEST_F(MenusTest, MainMenuButtonsAreCentredOnTheirDesignPointsOnBothScreens) {
  // Without images a button is an empty rectangle at its centre.
  const ButtonCentre table[] = {
      {kMenuIdBuy, 0, 0, 0, 0},
      {kMenuIdProfiles, 240, 109, 480, 220},
      {kMenuIdPlay, 240, 178, 480, 358},
      {kMenuIdSiblingProduct, 240, 211, 480, 423},
      {kMenuIdOptions, 240, 241, 480, 483},
      {kMenuIdCredits, 240, 271, 480, 543},
      {kMenuIdTellAFriend, 240, 301, 480, 603},
  };
  for (bool retina : {false, true}) {
    menutest::ScreenScope screen(retina);
    MainMenu menu(&owner);
    ASSERT_EQ(menu.GetButtons().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
      const PSButtonWidget* button = menu.GetButtons()[i];
      SCOPED_TRACE(testing::Message() << "button " << i << (retina ? " at 960x640" : " at 480x320"));
      EXPECT_EQ(button->GetId(), table[i].id);
      EXPECT_EQ(button->GetX(), retina ? table[i].x2 : table[i].x);
      EXPECT_EQ(button->GetY(), retina ? table[i].y2 : table[i].y);
    }
    EXPECT_FALSE(menu.FindButton(kMenuIdBuy)->IsVisible());
    EXPECT_EQ(menu.FindButton(kMenuIdSiblingProduct)->label, kSiblingProductTitle);
    EXPECT_FALSE(menu.GetOptions()->FindButton(kMenuIdCredits)->IsVisible());
  }
}

TEST_F(MenusTest, OptionsReplaceTheMainButtonsAndBackRestoresThem) {
  MainMenu menu(&owner);
  menu.Show(root);
  menu.Show(root);  // a second show adds nothing
  const size_t shown = root->GetChildren().size();
  EXPECT_EQ(shown, menu.GetButtons().size());

  menu.ButtonDepress(kMenuIdOptions);
  OptionsMenu* options = menu.GetOptions();
  EXPECT_TRUE(options->IsShown());
  EXPECT_TRUE(menu.IsShown());
  EXPECT_FALSE(InRoot(menu.FindButton(kMenuIdPlay)));
  EXPECT_TRUE(InRoot(options->FindButton(kMenuIdBack)));
  EXPECT_TRUE(InRoot(options->GetSlider(OptionsMenu::kMusicSlider)));
  EXPECT_TRUE(InRoot(options->GetSlider(OptionsMenu::kSoundSlider)));
  EXPECT_TRUE(InRoot(options->GetLabel()));

  // The options' Back goes through the main menu to its owner.
  options->ButtonDepress(kMenuIdBack);
  EXPECT_FALSE(options->IsShown());
  EXPECT_TRUE(InRoot(menu.FindButton(kMenuIdPlay)));
  EXPECT_FALSE(InRoot(options->GetSlider(OptionsMenu::kMusicSlider)));
  EXPECT_FALSE(InRoot(options->GetLabel()));
  EXPECT_EQ(root->GetChildren().size(), shown);
  EXPECT_EQ(owner.depressed, (std::vector<int>{kMenuIdOptions, kMenuIdBack}));

  // Hiding the menu while the options are open hides both.
  menu.ButtonDepress(kMenuIdOptions);
  menu.Hide(root);
  EXPECT_FALSE(options->IsShown());
  EXPECT_TRUE(root->GetChildren().empty());
}

TEST_F(MenusTest, SlidersShowTheVolumeOverItsCoefficientAndSetItBack) {
  AppProperties->FindOrCreate("MusicVolumeCoef") = 0.5f;
  app->SetMusicVolume(0.5f);
  app->SetSfxVolume(0.25f);
  OptionsMenu options(&owner, false);
  options.Show(root);
  EXPECT_FLOAT_EQ(options.GetSlider(OptionsMenu::kMusicSlider)->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(options.GetSlider(OptionsMenu::kSoundSlider)->GetValue(), 0.25f);
  EXPECT_FLOAT_EQ(app->GetMusicVolume(), 0.5f);  // showing changes nothing

  options.GetSlider(OptionsMenu::kMusicSlider)->SetValue(0.4f);
  EXPECT_FLOAT_EQ(app->GetMusicVolume(), 0.2f);
  EXPECT_TRUE(app->sounds->played.empty());  // the music slider is silent
}

TEST_F(MenusTest, ACoefficientOfZeroLeavesTheSliderAtTheStart) {
  AppProperties->FindOrCreate("SoundVolumeCoef") = 0.0f;
  app->SetSfxVolume(0.5f);
  OptionsMenu options(&owner, false);
  options.Show(root);
  EXPECT_EQ(options.GetSlider(OptionsMenu::kSoundSlider)->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(app->GetSfxVolume(), 0.5f);
}

TEST_F(MenusTest, TheSoundSliderClicksOnlyOnARealChange) {
  app->SetSfxVolume(0.5f);
  OptionsMenu options(&owner, true);
  options.Show(root);
  options.SliderValue(OptionsMenu::kSoundSlider, 0.5f);
  EXPECT_TRUE(app->sounds->played.empty());
  options.SliderValue(OptionsMenu::kSoundSlider, 0.75f);
  EXPECT_FLOAT_EQ(app->GetSfxVolume(), 0.75f);
  EXPECT_EQ(app->sounds->played.size(), 1u);
}

TEST_F(MenusTest, HidingTheOptionsSavesTheVolumesOnlyWhenTheyChanged) {
  ProfileStore& store = menutest::MakeStoreWithPlayer();
  const std::filesystem::path file = data() / "profiles.dat";
  ASSERT_TRUE(std::filesystem::exists(file));
  app->SetMusicVolume(store.Current().musicVolume / 100.0f);
  app->SetSfxVolume(store.Current().soundVolume / 100.0f);
  std::filesystem::remove(file);

  OptionsMenu options(&owner, false);
  options.Show(root);
  options.Hide(root);
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing changed: nothing written
  EXPECT_EQ(store.Current().dirty, 0);

  options.Show(root);
  options.SliderValue(OptionsMenu::kMusicSlider, 0.3f);
  options.Hide(root);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(store.Current().musicVolume, 30);
  EXPECT_EQ(store.Current().dirty, 0);
}

TEST_F(MenusTest, TheStatusLabelDrawsAndHitsOnlyWhileDisabled) {
  StringWidget label(240, 100, "text", nullptr, Color(0, 0, 0, 255));
  EXPECT_EQ(label.GetWidth(), 10);
  EXPECT_EQ(label.GetHeight(), 10);
  EXPECT_EQ(label.GetX(), 235);
  EXPECT_FALSE(label.IsPointVisible(1, 1));
  label.SetDisabled(true);
  EXPECT_TRUE(label.IsPointVisible(1, 1));
}

}  // namespace

namespace {

class FakeDisplay : public InGameMenuHost {
 public:
  void SetMenuButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
  std::string GetGoalText() override { return goal; }
  void CloseMenu() override { ++closes; }
  void OpenFirstPopup() override { ++popups; }
  void ResetAchievements() override { ++resets; }
  Stage::Widget* GetAchievementsWindow() override { return nullptr; }
  Stage::Widget* GetGoalWindow() override { return nullptr; }

  bool buttonsEnabled = true;
  std::string goal;
  int closes = 0, popups = 0, resets = 0;
};

class InGameMenuTest : public MenusTest {
 protected:
  void TearDown() override {
    SetDeveloperMode(false);
    MenusTest::TearDown();
  }
  FakeDisplay display;
};

TEST_F(InGameMenuTest, TheCheatProfileGetsTheDebugEntriesOnlyInDeveloperMode) {
  ProfileStore& store = menutest::MakeStoreWithPlayer();
  struct Case {
    const char* name;
    bool developer;
    size_t buttons;
  };
  for (const Case& c : {Case{"k3vdrm", true, 10}, Case{"k3vdrm", false, 5}, Case{"Ann", true, 5}}) {
    store.SelectOrCreate(c.name);
    SetDeveloperMode(c.developer);
    InGameMenu menu(&owner, &display);
    EXPECT_EQ(menu.GetButtons().size(), c.buttons) << c.name << (c.developer ? " in developer mode" : "");
  }
}

TEST_F(InGameMenuTest, BuildingTheMenuMarksTheProfileChanged) {
  ProfileStore& store = menutest::MakeStoreWithPlayer();
  for (const bool developer : {false, true}) {
    SetDeveloperMode(developer);
    ASSERT_TRUE(SaveProfilesIfDirty());
    ASSERT_EQ(store.Current().dirty, 0);
    InGameMenu menu(&owner, &display);
    EXPECT_EQ(store.Current().dirty, 1) << (developer ? "in developer mode" : "");
  }
}

TEST_F(InGameMenuTest, TheGoalButtonFollowsTheGoalTextAtEveryShow) {
  InGameMenu menu(&owner, &display);
  menu.Show(root);
  EXPECT_FALSE(display.buttonsEnabled);
  EXPECT_TRUE(menu.FindButton(kMenuIdGoal)->IsDisabled());
  menu.Hide(root);
  EXPECT_TRUE(display.buttonsEnabled);
  display.goal = "Find the key";
  menu.Show(root);
  EXPECT_FALSE(menu.FindButton(kMenuIdGoal)->IsDisabled());
}

TEST_F(InGameMenuTest, OptionsBackReturnsToThePauseMenuAndHidingClosesBoth) {
  InGameMenu menu(&owner, &display);
  menu.Show(root);
  menu.ButtonDepress(kMenuIdOptions);
  OptionsMenu* options = menu.GetOptions();
  EXPECT_TRUE(InRoot(options->GetSlider(OptionsMenu::kSoundSlider)));
  EXPECT_FALSE(InRoot(menu.FindButton(kMenuIdContinue)));
  options->ButtonDepress(kMenuIdBack);
  EXPECT_TRUE(InRoot(menu.FindButton(kMenuIdContinue)));
  EXPECT_FALSE(InRoot(options->GetSlider(OptionsMenu::kSoundSlider)));

  menu.ButtonDepress(kMenuIdOptions);
  menu.Hide(root);
  EXPECT_FALSE(options->IsShown());
  EXPECT_TRUE(root->GetChildren().empty());
}

TEST_F(InGameMenuTest, MainMenuAsksFirstAndTheAnswerIsForwardedOnce) {
  InGameMenu menu(&owner, &display);
  menu.Show(root);
  menu.ButtonDepress(kMenuIdMainMenu);
  Stage::Widget* question = menu.GetExitDialog();
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(InRoot(question));
  EXPECT_FALSE(menu.IsShown());

  const size_t pending = app->GetSafeDeleteCount();
  menu.ButtonDepress(kMenuIdExitYes);
  EXPECT_EQ(menu.GetExitDialog(), nullptr);
  EXPECT_FALSE(InRoot(question));
  EXPECT_EQ(app->GetSafeDeleteCount(), pending + 1);
  EXPECT_EQ(owner.depressed, std::vector<int>{kMenuIdExitYes});
  app->ProcessSafeDeleteList();
}

TEST_F(InGameMenuTest, DebugEntriesActAndCloseTheMenu) {
  menutest::MakeStoreWithPlayer().SelectOrCreate(kCheatProfileName);
  SetDeveloperMode(true);
  InGameMenu menu(&owner, &display);
  menu.ButtonDepress(kMenuIdShowObjects);
  EXPECT_TRUE(app->showObjectOutlines);
  EXPECT_TRUE(app->showFrameRate);
  menu.ButtonDepress(kMenuIdMinigames);
  menu.ButtonDepress(kMenuIdResetAchievements);
  EXPECT_EQ(display.popups, 1);
  EXPECT_EQ(display.resets, 1);
  EXPECT_EQ(display.closes, 3);
  menu.ButtonDepress(kMenuIdContinue);
  EXPECT_EQ(owner.depressed, std::vector<int>{kMenuIdContinue});
}

}  // namespace

namespace {

// The menus over the demo content: images, fonts and labels come from the
// resources the game loads.
class MenusContentTest : public menutest::ContentTestBase {
 protected:
  RecordingListener owner;
};

bool Apart(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

// The heads-up display's Menu button in the top-left corner and its hint
// button overhanging the bottom-right one by 2, on the phone's screen; none
// without their pictures.
std::vector<Stage::TRect<int>> HudControls() {
  Stage::Image* menu = MenuImage("IMAGE_BUTTON_MENU");
  Stage::Image* hint = MenuImage("IMAGE_BUTTON_HINT");
  if (!menu || !hint) return {};
  return {{0, 0, menu->width, menu->height},
          {480 + 2 - hint->width, 320 + 2 - hint->height, hint->width, hint->height}};
}

TEST_F(MenusContentTest, ButtonsTakeTheirImagesAndLabelsFromTheResources) {
  MainMenu menu(&owner);
  PSButtonWidget* play = menu.FindButton(kMenuIdPlay);
  EXPECT_EQ(play->label, "Play");
  ASSERT_NE(play->normalImage, nullptr);
  ASSERT_NE(play->overImage, nullptr);
  ASSERT_NE(play->downImage, nullptr);
  EXPECT_EQ(play->GetWidth(), Stage::Image::GetWidth(play->normalImage));
  EXPECT_EQ(play->GetX() + play->GetWidth() / 2, 240);
  EXPECT_EQ(play->GetY() + play->GetHeight() / 2, 178);
  // The sliders lie exactly over their label buttons.
  OptionsMenu* options = menu.GetOptions();
  const std::vector<PSButtonWidget*>& buttons = options->GetButtons();
  EXPECT_EQ(options->GetSlider(OptionsMenu::kMusicSlider)->GetRect(), buttons[0]->GetRect());
  EXPECT_EQ(options->GetSlider(OptionsMenu::kSoundSlider)->GetRect(), buttons[1]->GetRect());
  EXPECT_GT(options->GetSlider(OptionsMenu::kMusicSlider)->UsableRange(), 0);
  EXPECT_TRUE(buttons[0]->IsDisabled());
}

TEST_F(MenusContentTest, TheMainMenuButtonsNeitherOverlapNorLeaveTheScreen) {
  MainMenu menu(&owner);
  std::vector<const PSButtonWidget*> shown;
  for (const PSButtonWidget* button : menu.GetButtons()) {
    if (!button->IsVisible()) continue;
    SCOPED_TRACE(button->label);
    EXPECT_GE(button->GetX(), 0);
    EXPECT_GE(button->GetY(), 0);
    EXPECT_LE(button->GetX() + button->GetWidth(), 480);
    EXPECT_LE(button->GetY() + button->GetHeight(), 320);
    for (const PSButtonWidget* other : shown) {
      const bool apart = button->GetY() >= other->GetY() + other->GetHeight() ||
                         other->GetY() >= button->GetY() + button->GetHeight();
      EXPECT_TRUE(apart) << "overlaps " << other->label;
    }
    shown.push_back(button);
  }
  EXPECT_EQ(shown.size(), 6u);
}

// The cheat profile's in-game menu in developer mode on the phone's screen:
// its ten buttons lie on the screen apart from each other and from the heads-up
// display's Menu button (top-left) and hint button (bottom-right), each
// entry of the cheat at its own place (Minigames beside Continue: its own lies
// on the Menu button), and each label fits inside its button's rim in the font
// it is drawn with: the menu's own, but for "Reset Achievements", wider than
// the middle buttons' face.
TEST_F(MenusContentTest, TheCheatProfilesMenuKeepsClearOfTheHudAndHoldsItsLabelsWhole) {
  menutest::MakeStoreWithPlayer().SelectOrCreate(kCheatProfileName);
  SetDeveloperMode(true);
  InGameMenu menu(&owner, nullptr);
  SetDeveloperMode(false);
  const std::vector<Stage::TRect<int>> hud = HudControls();
  ASSERT_EQ(hud.size(), 2u);
  const std::vector<PSButtonWidget*>& buttons = menu.GetButtons();
  ASSERT_EQ(buttons.size(), 10u);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const PSButtonWidget* button = buttons[i];
    SCOPED_TRACE(button->label);
    const Stage::TRect<int> rect = button->GetRect();
    EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= 480 && rect.y + rect.height <= 320);
    for (const Stage::TRect<int>& control : hud)
      EXPECT_TRUE(Apart(rect, control)) << "over the heads-up display";
    for (size_t j = 0; j < i; ++j)
      EXPECT_TRUE(Apart(rect, buttons[j]->GetRect())) << "over " << buttons[j]->label;
    ASSERT_NE(button->labelFont, nullptr);
    EXPECT_LE(button->labelFont->StringWidth(button->label), rect.width - 4) << "label cut";
    const std::map<std::string, std::pair<int, int>> centres = {{"Complete level", {240, 293}},
                                                                {"Show objects", {345, 61}},
                                                                {"Level list", {345, 25}},
                                                                {"Minigames", {75, 103}},
                                                                {"Reset Achievements", {134, 61}}};
    if (const auto centre = centres.find(button->label); centre != centres.end()) {
      EXPECT_EQ(rect.x + rect.width / 2, centre->second.first);
      EXPECT_EQ(rect.y + rect.height / 2, centre->second.second);
    }
    const char* font = button->label == "Reset Achievements" ? "FONT_MENU_INFORMATION" : "FONT_MENU_BUTTON";
    // Each button draws a copy of its font in its own colour: told apart by their measures.
    ASSERT_NE(MenuFont(font), nullptr) << font;
    EXPECT_EQ(button->labelFont->StringWidth(button->label), MenuFont(font)->StringWidth(button->label))
        << font;
    EXPECT_EQ(button->labelFont->GetHeight(), MenuFont(font)->GetHeight()) << font;
  }
}

// The upgrade panel draws its skins' rails over the heads-up display and its
// diamonds: on the demo content no rail covers the menu button in the top-left
// corner, the hint button overhanging the bottom-right one by 2 or a diamond
// slot, and every slot lies whole on the screen.
TEST_F(MenusContentTest, TheUpgradeRailsKeepClearOfTheHudControlsAndTheSlots) {
  const auto opaque = [](Stage::Image* image, int x, int y) {
    const Stage::TRect<int> trim = Stage::Image::GetTrimRect(image, 0);
    return Stage::TRect<int>(x + trim.x, y + trim.y, trim.width, trim.height);
  };
  const std::vector<Stage::TRect<int>> controls = HudControls();
  ASSERT_EQ(controls.size(), 2u);
  for (int skin = 0; skin < 2; ++skin) {
    SCOPED_TRACE(skin);
    EditCurrentProfile().upgrade = UpgradeState();
    EditCurrentProfile().upgrade.selectedSkin = EditCurrentProfile().upgrade.shownSkin = skin;
    CUpgradeGUI panel;
    panel.LoadSkins();
    ASSERT_EQ(panel.GetShownSkin(), skin);
    ASSERT_EQ(panel.GetBorders().size(), 4u);
    const CUpgradeGUI::Skin& shown = panel.GetSkins()[static_cast<size_t>(skin)];
    ASSERT_TRUE(shown.diamond);
    const int half = shown.diamond->width / 2;
    for (const CUpgradeGUI::BorderSprite& border : panel.GetBorders()) {
      const Stage::TRect<int> rail = opaque(border.image, border.x, border.y);
      for (const Stage::TRect<int>& control : controls)
        EXPECT_TRUE(Apart(rail, control))
            << border.kind << ": " << rail.x << "," << rail.y << " " << rail.width << "x" << rail.height;
      for (const CUpgradeGUI::Diamond& slot : shown.diamonds) {
        const Stage::TRect<int> stone(slot.slotX - half, slot.slotY - half, 2 * half, 2 * half);
        EXPECT_TRUE(Apart(rail, stone)) << border.kind << " over " << slot.slotX << "," << slot.slotY;
        EXPECT_TRUE(stone.x >= 0 && stone.y >= 0 && stone.x + stone.width <= 480 && stone.y + stone.height <= 320);
      }
    }
  }
  EditCurrentProfile().upgrade = UpgradeState();
}

class FixedGoal : public GoalHost {
 public:
  std::string GetGoalText() const override { return "Find the lantern"; }
  void CloseGoalWindow(Stage::Widget* window) override {
    if (window->GetParent()) window->GetParent()->RemoveWidget(window);
  }
};

class NoMenuToReopen : public Achievements::AchievementWindowHost {
 public:
  void ReopenMenu() override {}
};

// The demo's location played, on the whole board in the widget tree, with
// its box close-up open (its skip button shown); null when it cannot be built.
Game_Board* OpenDemoBox(GameApp& app, Orix::LoadingProgress& loading) {
  app.GetGameStructure()->SetLocationReader(
      [](LocationInfo& info, const std::string& directory, const std::string& path) {
        return LoadLocationXml(info, directory, path);
      });
  if (!app.LoadGameStructure()) return nullptr;
  app.SyncProfileWithGameStructure();
  app.SetGameBoardFactory(&Game_Board::Create);
  app.CreateGameBoard("Demo", loading);
  auto* board = dynamic_cast<Game_Board*>(app.GetGameBoard());
  if (board == nullptr) return nullptr;
  board->Resize(0, 0, 1024, 768);
  app.GetWidgetManager()->AddWidget(board);
  board->GetLocationBoard()->GoToBoardByName("Box");
  return board;
}

// Where a button's label does not leave its face's outline and as much face
// again free on each side, measured on the face's own picture at every row
// of the text's height (a round face is narrower there than its square):
// "" when it fits.
std::string LabelOffItsFace(PSButtonWidget& button) {
  Stage::Font* font = button.labelFont;
  Stage::Image* face = button.normalImage;
  std::vector<uint8_t> rgba;
  if (font == nullptr || face == nullptr || !Stage::Image::ReadPixels(face, &rgba)) return "no picture or font";
  const int width = face->width, height = face->height;
  const auto pixel = [&](int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; };
  const auto near = [](const uint8_t* a, const uint8_t* b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 40) return false;
    return true;
  };
  // The label as ButtonWidget draws it: centred (or from the left edge), its
  // baseline halfway down with the ascent; its letters above the baseline.
  const std::string& label = button.label;
  const int textWidth = font->StringWidth(label);
  const bool centred = button.labelJustify == Stage::ButtonWidget::kJustifyCentre;
  const int start = centred ? (button.GetWidth() - textWidth) / 2 : 0;
  // Where its letters begin and end: spaces around them draw nothing.
  const size_t first = label.find_first_not_of(' '), last = label.find_last_not_of(' ');
  if (first == std::string::npos) return "";
  const int left = start + font->StringWidth(label.substr(0, first));
  const int right = start + font->StringWidth(label.substr(0, last + 1));
  const int baseline = (button.GetHeight() + font->GetAscent()) / 2;
  for (int y = std::max(baseline - font->GetAscent() + font->GetAscentPadding(), 0); y < std::min(baseline, height); ++y) {
    int edge = 0, end = width;
    while (edge < width && pixel(edge, y)[3] < 128) ++edge;
    while (end > edge && pixel(end - 1, y)[3] < 128) --end;
    // The outline: from the edge to where the row takes the face's colour
    // (as under the middle of the label).
    const uint8_t* inside = pixel(std::clamp((left + right) / 2, 0, width - 1), y);
    int outline = 0;
    while (edge + outline < end && !near(pixel(edge + outline, y), inside)) ++outline;
    if (left < edge + 2 * outline || right > end - 2 * outline) {
      return "row " + std::to_string(y) + ": the label spans " + std::to_string(left) + ".." + std::to_string(right) +
             ", the face " + std::to_string(edge) + ".." + std::to_string(end) + " with an outline of " +
             std::to_string(outline);
    }
  }
  return "";
}

// Every button the content defines holds its label whole on its face, in
// the font the menus give it, clear of the face's outline by as much face
// again at every row of the text (the round Hint and Skip too): the menus
// and their options, the heads-up display's Menu and Hint and a puzzle's
// Skip, and every window's buttons; and the difficulty's boxes hold theirs
// within their width less that clearance of a plain outline.
TEST_F(MenusContentTest, EveryButtonsLabelFitsItsFace) {
  constexpr int kBoxClearance = 4;
  menutest::MakeStoreWithPlayer();
  menutest::QuietWindowOwner windowOwner;
  NoMenuToReopen noMenu;
  FixedGoal goalHost;
  size_t checked = 0;
  const auto buttons = [&](const char* what, const std::vector<PSButtonWidget*>& list) {
    for (PSButtonWidget* button : list) {
      ASSERT_NE(button, nullptr) << what;
      if (button->label.empty()) continue;
      ++checked;
      EXPECT_EQ(LabelOffItsFace(*button), "") << what << ": " << button->label;
    }
  };
  MainMenu mainMenu(&owner);
  buttons("main menu", mainMenu.GetButtons());
  buttons("main menu's options", mainMenu.GetOptions()->GetButtons());
  InGameMenu inGameMenu(&owner, nullptr);
  buttons("in-game menu", inGameMenu.GetButtons());
  buttons("in-game options", inGameMenu.GetOptions()->GetButtons());
  uint8_t stopLoading = 0;
  Orix::LoadingProgress loading;
  loading.Attach(&stopLoading, 0, 0);
  Game_Board* board = OpenDemoBox(*app, loading);
  ASSERT_NE(board, nullptr);
  const Gui_Board& hud = *board->GetHud();
  buttons("heads-up display",
          {hud.GetMenuButton(), static_cast<PSButtonWidget*>(hud.GetHintButton()), hud.GetSkipButton()});
  CreditsScreen credits(&owner);
  buttons("credits", {credits.GetBackButton()});
  Profile profile(&windowOwner);
  for (const int id : {Profile::kButtonListOk, Profile::kButtonNameOk, Profile::kButtonDeleteOk,
                       Profile::kButtonNameCancel, Profile::kButtonDeleteCancel, Profile::kButtonNewPlayer,
                       Profile::kButtonDeletePlayer})
    buttons("players", {profile.GetButton(id)});
  CChooseDifficulty difficulty(&windowOwner);
  buttons("difficulty", {difficulty.GetOkButton(), difficulty.GetCancelButton()});
  for (const int id : {CChooseDifficulty::kEasyBox, CChooseDifficulty::kHardBox}) {
    const CCheckbox* box = difficulty.GetBox(id);
    ASSERT_NE(box->GetFont(), nullptr) << box->GetLabel();
    EXPECT_LE(box->GetFont()->StringWidth(box->GetLabel()), box->GetWidth() - 2 * kBoxClearance) << box->GetLabel();
  }
  NewGameDialog newGame(&windowOwner);
  ExitMainMenuDialog exitQuestion(&owner);
  ConfirmSkipPuzzleDlg skipQuestion([](bool) {}, false);
  TutorialCloseDlg tutorialQuestion;
  for (const ConfirmDialogBase* question :
       std::initializer_list<const ConfirmDialogBase*>{&newGame, &exitQuestion, &skipQuestion, &tutorialQuestion})
    buttons("a question", {question->GetFirstButton(), question->GetSecondButton()});
  ReviewWnd review;
  buttons("review", {review.GetButton(ReviewWnd::kButtonOk), review.GetButton(ReviewWnd::kButtonLater),
                     review.GetButton(ReviewWnd::kButtonCancel)});
  GoalWnd goal(&goalHost);
  buttons("goal", {goal.GetCloseButton()});
  Achievements::AchievementWnd achievements(&noMenu);
  buttons("achievements", {achievements.GetCloseButton(), achievements.GetDetailCloseButton()});
  MessageWindow notice("SAVE_FAILED_MSG");
  buttons("notice", {notice.GetOkButton()});
  EXPECT_GE(checked, 28u);
  app->CloseGameBoard();
  app->ProcessSafeDeleteList();
}


// A tap on a button of each window that acts on the click clicks once: the
// press sounds, the release that acts does not sound again. The last is the
// skip button of the demo's box close-up, which the level itself listens to:
// its release asks the skip question.
TEST_F(MenusContentTest, EachWindowsButtonClicksOnceATap) {
  menutest::MakeStoreWithPlayer();
  uint8_t stopLoading = 0;
  Orix::LoadingProgress loading;
  loading.Attach(&stopLoading, 0, 0);
  ASSERT_TRUE(ResolveSharedResourceIds(*app->GetResourceManager()));
  ASSERT_GE(SharedIds.buttonMousePress, 0);
  AchievementManager::LoadBigImages();
  menutest::RecordingMainScreenHost mainHost(*app);
  FixedGoal goalHost;
  NoMenuToReopen achievementsHost;
  struct Case {
    const char* what;
    std::function<Stage::Widget*()> open;          // the window, in the widget tree and live
    std::function<PSButtonWidget*(Stage::Widget*)> button;
    std::function<bool(Stage::Widget*)> acted;  // the release did what the button is for (none: not looked at)
  };
  const Case cases[] = {
      {"the main menu's Credits",
       [&] {
         auto* screen = new MainScreen(mainHost);
         root->AddWidget(screen);
         for (int i = 0; i < 300 && screen->GetState() != MainScreen::kActive; ++i) screen->UpdateF(1.0f);
         return screen;
       },
       [](Stage::Widget* w) { return static_cast<MainScreen*>(w)->GetMenu()->FindButton(kMenuIdCredits); },
       nullptr},
      {"the skip question's No",
       [&] {
         auto* question = new ConfirmSkipPuzzleDlg([](bool) {}, false);
         root->AddWidget(question);
         question->UpdateF(60.0f);  // faded in
         return question;
       },
       [](Stage::Widget* w) { return static_cast<ConfirmSkipPuzzleDlg*>(w)->GetSecondButton(); },
       nullptr},
      {"the tutorial question's Yes",
       [&] {
         auto* question = new TutorialCloseDlg;
         root->AddWidget(question);
         question->UpdateF(60.0f);
         return question;
       },
       [](Stage::Widget* w) { return static_cast<TutorialCloseDlg*>(w)->GetFirstButton(); },
       nullptr},
      {"the goal window's Close",
       [&] {
         auto* goal = new GoalWnd(&goalHost);
         root->AddWidget(goal);
         return goal;
       },
       [](Stage::Widget* w) { return static_cast<GoalWnd*>(w)->GetCloseButton(); },
       nullptr},
      {"the achievements window's Close",
       [&] {
         auto* achievements = new Achievements::AchievementWnd(&achievementsHost);
         root->AddWidget(achievements);
         return achievements;
       },
       [](Stage::Widget* w) { return static_cast<Achievements::AchievementWnd*>(w)->GetCloseButton(); },
       nullptr},
      {"the save notice's OK",
       [&] {
         auto* notice = new MessageWindow("SAVE_FAILED");
         root->AddWidget(notice);
         return notice;
       },
       [](Stage::Widget* w) { return static_cast<MessageWindow*>(w)->GetOkButton(); },
       nullptr},
      {"the box close-up's Skip",
       [&] {
         Game_Board* board = OpenDemoBox(*app, loading);
         if (board == nullptr) return static_cast<Stage::Widget*>(nullptr);
         board->FillSkipPuzzleButton();  // charged: it takes a tap
         return static_cast<Stage::Widget*>(board);
       },
       [](Stage::Widget* w) {
         return w ? static_cast<Game_Board*>(w)->GetHud()->GetSkipButton() : nullptr;
       },
       [](Stage::Widget* w) {
         const ConfirmSkipPuzzleDlg* question = static_cast<Game_Board*>(w)->GetLocationBoard()->GetSkipPuzzleDialog();
         return question != nullptr && question->GetParent() != nullptr;
       }},
  };
  Stage::WidgetManager* pointer = app->GetWidgetManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage::Widget* window = c.open();
    ASSERT_NE(window, nullptr);
    PSButtonWidget* button = c.button(window);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->GetManager() != nullptr);
    int x = button->GetWidth() / 2, y = button->GetHeight() / 2;
    for (const Stage::WidgetContainer* at = button; at != nullptr; at = at->GetParent()) {
      x += at->GetX();
      y += at->GetY();
    }
    const std::vector<int> before = app->sounds->played;
    pointer->MouseDown(x, y, 1);
    pointer->MouseUp(x, y, 1);
    const std::vector<int> played(app->sounds->played.begin() + static_cast<std::ptrdiff_t>(before.size()),
                                  app->sounds->played.end());
    EXPECT_EQ(std::count(played.begin(), played.end(), SharedIds.buttonMousePress), 1);
    if (c.acted) EXPECT_TRUE(c.acted(window));
    pointer->MouseMove(0, 0);  // off the button before the window goes
    if (app->GetGameBoard() != nullptr && window == app->GetGameBoard()->GetWidget()) {
      app->CloseGameBoard();  // deleted by the main loop
      app->ProcessSafeDeleteList();
      continue;
    }
    if (window->GetParent()) window->GetParent()->RemoveWidget(window);
    app->ProcessSafeDeleteList();
    delete window;
  }
  SharedIds = SharedResourceIds();
}

TEST_F(MenusContentTest, TheCreditsRestartOnceTheirLastLinePassesTheTop) {
  CreditsScreen credits(&owner);
  const float listHeight = 101.0f * static_cast<float>(credits.LineHeight());
  ASSERT_GT(listHeight, 0.0f);
  const float speed = credits.GetScroll().speed;
  float previous = credits.GetScrollY();
  for (int second = 0; second < 1000; ++second) {
    credits.UpdateF(100.0f);
    if (credits.GetScrollY() > previous) {
      EXPECT_GE(previous + listHeight, 64.0f);
      EXPECT_LT(previous - speed + listHeight, 64.0f);
      EXPECT_FLOAT_EQ(credits.GetScrollY(), 236.0f);
      return;
    }
    previous = credits.GetScrollY();
  }
  FAIL() << "the credits never restarted";
}

}  // namespace
