// The demo's hall with the presses that a window, a dialog or a closing
// board takes: one click, or a double or triple click (its later presses
// come as repeats of the first), over what lies beneath (an object with a
// label, the display's Hint button). Neither the press nor its repeats
// label what lies beneath, ask a hint or open the menu; a new press does,
// unless the board is leaving (to the main menu, or a completed level to
// its next scene): that takes no hint, opens no menu and labels nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/loading_progress.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/play/game_board.h"
#include "game/play/gui_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus.h"
#include "tests/game/play/hovered_at.h"
#include "tests/game/play/location_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// Three lines, each long enough to wait for a tap.
constexpr char kTalk[] = "res/locations/Demo/Hall/Dialogs/three_lines.xml";
constexpr char kTalkBody[] = R"xml(<Dialog><Character id="a" path="Keeper"/><Character id="b" path="Traveller"/>
  <Speaker id="a"><Text text="ONE" time="60" pos="330,480" WindowWidth="440"/></Speaker>
  <Speaker id="b"><Text text="TWO" time="60" pos="694,480" WindowWidth="440"/></Speaker>
  <Speaker id="a"><Text text="THREE" time="60" pos="330,480" WindowWidth="440"/></Speaker>
</Dialog>)xml";

class WindowPressesTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    overlayContent = true;
    ContentTestBase::SetUp();
    menutest::MakeStoreWithPlayer();
    const std::filesystem::path talk = testsupport::MountedFolders::app / kTalk;
    std::filesystem::create_directories(talk.parent_path());
    std::ofstream(talk) << kTalkBody;
    locationtest::ReadLocations(*app);
    progress.Attach(&stop, 0, 0);
  }
  void TearDown() override {
    Leave();
    ContentTestBase::TearDown();
  }

  // The hall played (its start over, no tutorial), the pointer resting at a point.
  void Enter(const Stage::Point2f& pointer) {
    PlayerProfile& player = EditCurrentProfile();
    player.progress.tutorialAnswer = 1;
    player.progress.introTutorialSeen = 1;
    Manager().MouseMove(static_cast<int>(pointer.x), static_cast<int>(pointer.y));
    board = std::make_unique<Game_Board>("Demo", progress);
    root->AddWidget(board.get());
    Level_Board& hall = *board->GetLocationBoard()->CurrentLevel();
    for (int frame = 0; frame < 400 && hall.GetEffects()->kind == BoardFX::kStarted; ++frame) {
      Frame();
      Dialogs().Skip(true);
    }
    ASSERT_EQ(hall.GetEffects()->kind, BoardFX::kNormal);
    Frames(40);  // what the start's dialog left has gone
  }
  void Leave() {
    if (board && board->GetParent()) board->GetParent()->RemoveWidget(board.get());
    board.reset();
  }
  void Frame() {
    Manager().UpdateFrame();
    Manager().UpdateFrameF(5.0f);
  }
  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) Frame();
  }
  Stage::WidgetManager& Manager() { return *app->GetWidgetManager(); }
  GameDialog::DialogManager& Dialogs() { return *board->GetLocationBoard()->GetDialogManager(); }
  Gui_Board& Hud() { return *board->GetHud(); }
  Stage::Point2f Centre(const Stage::Widget* widget) {
    const Stage::TPoint<int> at = root->GetAbsPos(widget);
    return Stage::Point2f{static_cast<float>(at.x + widget->GetWidth() / 2),
                          static_cast<float>(at.y + widget->GetHeight() / 2)};
  }
  // Clicks at a hand's pace (each press and release 0.15 s after the one
  // before: a desktop counts a double click within half a second); after
  // the first, each press a repeat of it.
  void Click(const Stage::Point2f& at, int clicks = 1) {
    for (int press = 0; press < clicks; ++press) {
      Manager().MouseDown(static_cast<int>(at.x), static_cast<int>(at.y),
                          press == 0 ? 1 : Stage::WidgetManager::kRepeatClick);
      Frames(3);
      Manager().MouseUp(static_cast<int>(at.x), static_cast<int>(at.y), 1);
      Frames(3);
    }
  }
  // The label shown after three seconds of the pointer resting, or "".
  std::string LabelAfterARest() {
    Frames(60);
    return board->IsHoverPopupShown() ? board->GetHoveredObject()->GetTooltipText() : "";
  }
  // Moves the hall's view so that one of its labelled objects lies under
  // the point; its label.
  std::string LabelledObjectUnder(const Stage::Point2f& at) {
    return hovertest::PutALabelledObjectUnder(*board->GetLocationBoard()->CurrentLevel(), at);
  }

  std::unique_ptr<Game_Board> board;
  uint8_t stop = 0;
  Orix::LoadingProgress progress;
};

TEST_F(WindowPressesTest, APressAWindowTakesAndItsRepeatsLabelAndPressNothingBeneath) {
  const auto menu = [&] {
    Hud().ShowMenu(true);
    Frames(2);
    return Hud().GetMenu();
  };
  const auto dialog = [&](int taps) {
    // A tap may step a line on a second after it shows.
    EXPECT_TRUE(board->GetLocationBoard()->StartDialog(kTalk, false));
    Frames(25);
    for (int tap = 0; tap < taps; ++tap) {
      Dialogs().Skip(false);
      Frames(25);
    }
  };
  struct Row {
    const char* window;
    std::function<Stage::Point2f()> open;  // shows the window; where its press lands
    bool overHint;                         // the press lands on Hint, else on an object with a label
    bool leaving;                          // the board closes after it
  };
  // Above where the dialogs write.
  const Stage::Point2f middle{ScreenSize::width / 2.0f, ScreenSize::height / 5.0f};
  const auto hint = [&] { return Centre(Hud().GetHintButton()); };
  std::vector<Row> rows;
  // What lies under a press, found before the window opened (a closing
  // board hovers nothing; a close-up gives the view back as it closes).
  std::string labelledBefore;
  const char* const lines[] = {"a dialog's first line", "a dialog's middle line", "a dialog's last line"};
  for (int line = 0; line < 3; ++line) {
    for (const bool overHint : {false, true}) {
      rows.push_back({lines[line],
                      [&, line, overHint] {
                        dialog(line);
                        return overHint ? hint() : middle;
                      },
                      overHint, false});
    }
  }
  rows.push_back({"the in-game menu's Continue", [&] { return Centre(menu()->FindButton(kMenuIdContinue)); }, false,
                  false});
  rows.push_back({"the tutorial question's No",
                  [&] {
                    EditCurrentProfile().progress.tutorialAnswer = -1;
                    board->GetLocationBoard()->ShowTutorialCloseDialog();
                    Frames(20);
                    return Centre(board->GetLocationBoard()->GetTutorialCloseDialog()->GetSecondButton());
                  },
                  false, false});
  rows.push_back({"a tap on the hall beside the box's close-up",
                  [&] {
                    labelledBefore = LabelledObjectUnder(Stage::Point2f{8.0f, ScreenSize::height / 2.0f});
                    board->GetLocationBoard()->GoToBoardByName("Box");
                    Frames(25);
                    return Stage::Point2f{8.0f, ScreenSize::height / 2.0f};
                  },
                  false, false});
  rows.push_back({"the main-menu question's Yes",
                  [&] {
                    Click(Centre(menu()->FindButton(kMenuIdMainMenu)));
                    const auto* question = dynamic_cast<const ConfirmDialogBase*>(Hud().GetMenu()->GetExitDialog());
                    EXPECT_NE(question, nullptr);
                    return question != nullptr ? Centre(question->GetFirstButton()) : middle;
                  },
                  false, true});
  for (const bool overHint : {false, true}) {
    rows.push_back({"a completed level",
                    [&, overHint] {
                      if (!overHint) labelledBefore = LabelledObjectUnder(middle);
                      board->GetLocationBoard()->CompleteLocation();
                      return overHint ? hint() : middle;
                    },
                    overHint, true});
  }
  for (const Row& row : rows) {
    for (const int clicks : {1, 2, 3}) {
      SCOPED_TRACE(std::string(row.window) + (row.overHint ? " over Hint" : " over an object") + ", clicks " +
                   std::to_string(clicks));
      Enter(middle);
      board->FillHintButton();
      const uint32_t hints = CurrentProfile().hintsUsed;
      labelledBefore.clear();
      const Stage::Point2f at = row.open();
      const std::string beneath = row.overHint || !labelledBefore.empty() ? labelledBefore : LabelledObjectUnder(at);
      ASSERT_TRUE(row.overHint || !beneath.empty()) << "no labelled object can lie under the press";
      Click(at, clicks);
      EXPECT_EQ(LabelAfterARest(), "");
      EXPECT_EQ(CurrentProfile().hintsUsed, hints) << "a hint was asked";
      EXPECT_FALSE(Hud().GetMenu()->IsShown()) << "the menu opened";
      // New presses, once what is left of a dialog has gone: a label on the
      // object, a hint, the menu.
      Dialogs().Skip(true);
      Frames(40);
      if (!row.overHint) {
        Manager().MouseDown(static_cast<int>(at.x), static_cast<int>(at.y), 1);
        EXPECT_EQ(LabelAfterARest(), row.leaving ? "" : beneath) << "a new press";
        Manager().MouseUp(static_cast<int>(at.x), static_cast<int>(at.y), 1);
        Dialogs().Skip(true);
        Frames(40);
      }
      board->FillHintButton();
      Click(hint());
      EXPECT_EQ(CurrentProfile().hintsUsed, row.leaving ? hints : hints + 1) << "a new click on Hint";
      // The hint's flight, and any dialog it or the tap started.
      Frames(60);
      Dialogs().Skip(true);
      Frames(40);
      Click(Centre(Hud().GetMenuButton()));
      EXPECT_EQ(Hud().GetMenu()->IsShown(), !row.leaving) << "a new click on Menu";
      Hud().ShowMenu(false);
      board->FocusLost(false);  // as the window's focus is lost
      EXPECT_EQ(Hud().GetMenu()->IsShown(), !row.leaving) << "the focus lost";
      Hud().ShowMenu(false);
      Leave();
    }
  }
}

}  // namespace
