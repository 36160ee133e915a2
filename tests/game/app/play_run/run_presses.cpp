// With AL_PLAY_HALL=presses the desktop's mouse (SDL's own clicks, each with
// the click count SDL gives it) clicks once, twice and three times on each
// window that takes a press, with an object with a label under the press
// (the view moved so that one lies there): a character dialog's first,
// middle and last line (the content copy's three-line dialog), the in-game
// menu's Continue and the tutorials' question's No. After each it reports
// whether a label came up, a hint was asked or the menu opened; then that a
// new press there labels the object. Last, the main-menu question's Yes
// takes a double click over an object, and while the hall darkens on its
// way to the menu a click on Hint, one on Menu and a press on the object
// are reported.
// With AL_PLAY_HALL=gestures every gesture of the desktop (the wheel's three
// notches in one frame and a frame apart, a drag across the words, a double
// click on them) and two fingers of a touch screen whose second comes a
// frame late, over each dialog state: a dialog's first, middle and last
// line, the tutorials' question and a tutorial's words. After each it
// reports what the dialog shows.
#include <string>
#include <vector>

#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/play/hovered_at.h"

namespace playrun {

namespace {

constexpr char kThreeLines[] = "res/locations/Demo/Hall/Dialogs/three_lines.xml";
constexpr char kTutorialWords[] = "res/locations/Demo/Hall/Dialogs/tutorial_candle.xml";
// A label shows after its delay (1.5 s at most in the demo); a second more.
constexpr float kLabelWait = 2.5f;

const char* const kLines[] = {"first line", "middle line", "last line"};

}  // namespace

// What the running dialog has left to show: its lines, or "ended".
std::string ScriptedGame::DialogLine() const {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running) return "ended";
  int live = 0;
  for (const auto& segment : running->GetSegments()) {
    const int state = segment->GetState();
    if (state != GameDialog::Monolog::kDisappearing && state != GameDialog::Monolog::kDone) ++live;
  }
  return std::to_string(live) + (live == 1 ? " line left" : " lines left");
}

// Whether the running dialog's current line is shown in full and a tap may
// step it on.
bool ScriptedGame::LineTakesATap() const {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running || running->GetTapGuard() > 0.0f) return false;
  for (const auto& segment : running->GetSegments()) {
    const int state = segment->GetState();
    if (state == GameDialog::Monolog::kDisappearing || state == GameDialog::Monolog::kDone) continue;
    return state == GameDialog::Monolog::kShowing;
  }
  return false;
}

// Opens the window of a row of the table, a step each call: a dialog's
// line (0, 1, 2: the three-line dialog stepped on to it), the in-game menu
// (3), the tutorials' question (4), a tutorial's words (5). True once it
// takes a tap.
bool ScriptedGame::OpenWindowOfRow(int window) {
  LocationBoard* location = Location();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  if (window == 3) {
    InGameMenu* menu = Board()->GetHud()->GetMenu();
    if (menu->IsShown()) return Settled(10);
    if (!mouse_.Busy() && Settled(5)) {
      const Stage::Point2f at = HudButtonCentre("Menu");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
    }
    return false;
  }
  if (window == 4) {
    TutorialCloseDlg* question = location->GetTutorialCloseDialog();
    if (question == nullptr) {
      EditCurrentProfile().progress.tutorialAnswer = -1;
      location->ShowTutorialCloseDialog();
      return false;
    }
    return question->GetFade() >= TutorialCloseDlg::kFadeMax && question->GetSecondButton()->IsActive() &&
           Settled(5);
  }
  if (!dialogs->IsBusy(true)) {
    if (dialogs->IsBusy(false) || !Settled(5)) return false;  // the last one fades out first
    location->StartDialog(window == 5 ? kTutorialWords : kThreeLines, false);
    rowLinesStepped_ = 0;
    return false;
  }
  if (!LineTakesATap()) return false;
  if (window < 3 && rowLinesStepped_ < window) {
    dialogs->Skip(false);
    ++rowLinesStepped_;
    return false;
  }
  return true;
}

// The name of a row's window.
std::string ScriptedGame::WindowOfRow(int window) {
  if (window < 3) return std::string("a dialog's ") + kLines[window];
  if (window == 3) return "the in-game menu's Continue";
  if (window == 4) return "the tutorials' question";
  return "a tutorial's words";
}

// Back to the plain hall: no dialog, no menu, no question.
bool ScriptedGame::PutWindowsAway() {
  LocationBoard* location = Location();
  location->GetDialogManager()->Skip(true);
  Board()->GetHud()->ShowMenu(false);
  if (location->GetTutorialCloseDialog() != nullptr) {
    EditCurrentProfile().progress.tutorialAnswer = 1;
    return false;
  }
  return !mouse_.Busy() && !location->GetDialogManager()->IsBusy(false) && Settled(10);
}

void ScriptedGame::StepPresses() {
  if (rowStep_ >= kPressLeaving) {
    StepLeavingBoard();
    return;
  }
  Level_Board* hall = Location()->CurrentLevel();
  Gui_Board* hud = Board()->GetHud();
  const int clicks = pressRow_ % 3 + 1, window = pressRow_ / 3;
  switch (rowStep_) {
    case kPressOpen: {
      if (window > 4) {
        rowStep_ = kPressLeaving;
        return;
      }
      if (!OpenWindowOfRow(window)) return;
      if (window < 3) {
        rowAt_ = Stage::Point2f{ScreenSize::width / 2.0f, ScreenSize::height / 5.0f};  // above the words
      } else if (window == 3) {
        rowAt_ = ScreenCentre(hud->GetMenu()->FindButton(kMenuIdContinue));
      } else {
        rowAt_ = ScreenCentre(Location()->GetTutorialCloseDialog()->GetSecondButton());
      }
      pressLabel_ = hovertest::PutALabelledObjectUnder(*hall, rowAt_, true);
      hintsBefore_ = CurrentProfile().hintsUsed;
      Say(WindowOfRow(window) + " clicked " + std::to_string(clicks) + " over " +
          (pressLabel_.empty() ? "no labelled object" : pressLabel_));
      mouse_.Clicks(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y), clicks);
      pressFrom_ = seconds_;
      rowStep_ = kPressRest;
      return;
    }
    case kPressRest: {
      if (mouse_.Busy() || seconds_ - pressFrom_ < kLabelWait) return;
      const bool label = Board()->IsHoverPopupShown();
      Say(WindowOfRow(window) + " clicked " + std::to_string(clicks) + ": label " +
          (label ? Board()->GetHoveredObject()->GetTooltipText() : "none") + ", hints asked " +
          std::to_string(CurrentProfile().hintsUsed - hintsBefore_) + ", menu " +
          (hud->GetMenu()->IsShown() ? "open" : "shut"));
      rowStep_ = kPressAway;
      return;
    }
    case kPressAway:
      if (!PutWindowsAway()) return;
      // The view as it was for the press (a close of the menu keeps it).
      hovertest::PutALabelledObjectUnder(*hall, rowAt_, true);
      mouse_.Press(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y));
      pressFrom_ = seconds_;
      rowStep_ = kPressNew;
      return;
    case kPressNew:
      if (mouse_.Busy() || seconds_ - pressFrom_ < kLabelWait) return;
      Say(std::string("a new press there labels ") +
          (Board()->IsHoverPopupShown() ? Board()->GetHoveredObject()->GetTooltipText() : "nothing"));
      mouse_.Release(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y));
      rowStep_ = kPressNext;
      return;
    case kPressNext:
      if (!PutWindowsAway()) return;
      ++pressRow_;
      rowStep_ = kPressOpen;
      return;
    default:
      return;
  }
}

// The main-menu question's Yes double-clicked over an object, and the hall
// on its way out clicked on Hint and Menu and pressed on the object.
void ScriptedGame::StepLeavingBoard() {
  Gui_Board* hud = Board() != nullptr ? Board()->GetHud() : nullptr;
  InGameMenu* menu = hud != nullptr ? hud->GetMenu() : nullptr;
  if (mouse_.Busy() && rowStep_ != kPressLeavingWatch) return;
  switch (rowStep_) {
    case kPressLeaving: {
      // A hint on the live hall first: the click works.
      Board()->FillHintButton();
      if (!Settled(30)) return;
      hintsBefore_ = CurrentProfile().hintsUsed;
      const Stage::Point2f at = HudButtonCentre("Hint");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      rowStep_ = kPressLiveHint;
      return;
    }
    case kPressLiveHint:
      if (!Settled(90)) return;
      if (!liveHintSaid_) {
        liveHintSaid_ = true;
        Say("a click on Hint in the live hall asks " + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) +
            " hint");
      }
      Location()->GetDialogManager()->Skip(true);
      if (!menu->IsShown()) {
        const Stage::Point2f at = HudButtonCentre("Menu");
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        return;
      }
      Say("click Main menu");
      mouse_.Click(static_cast<int>(ScreenCentre(menu->FindButton(kMenuIdMainMenu)).x),
                   static_cast<int>(ScreenCentre(menu->FindButton(kMenuIdMainMenu)).y));
      rowStep_ = kPressYes;
      return;
    case kPressYes: {
      const auto* question = dynamic_cast<const ConfirmDialogBase*>(menu->GetExitDialog());
      if (question == nullptr || question->GetParent() == nullptr || !Settled(10)) return;
      rowAt_ = ScreenCentre(question->GetFirstButton());
      pressLabel_ = hovertest::PutALabelledObjectUnder(*Location()->CurrentLevel(), rowAt_, true);
      Say("double-click Yes over " + (pressLabel_.empty() ? "no labelled object" : pressLabel_));
      mouse_.Clicks(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y), 2);
      rowStep_ = kPressLeavingClicks;
      return;
    }
    case kPressLeavingClicks: {
      Say("click Hint, then Menu, then press the object as the hall leaves");
      ClickHintAndMenu();
      mouse_.Press(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y));
      pressFrom_ = seconds_;
      menuSeenLeaving_ = false;
      rowStep_ = kPressLeavingWatch;
      return;
    }
    case kPressLeavingWatch:
      if (Location() == nullptr) {
        Say(std::string("the hall left: hints asked ") + std::to_string(CurrentProfile().hintsUsed - hintsBefore_) +
            ", menu " + (menuSeenLeaving_ ? "opened" : "never opened") + ", label " +
            (labelSeenLeaving_.empty() ? "none" : labelSeenLeaving_) + ", after " +
            std::to_string(static_cast<int>(seconds_ - pressFrom_ + 0.5f)) + " s");
        mouse_.Release(static_cast<int>(rowAt_.x), static_cast<int>(rowAt_.y));
        Finish("presses done");
        return;
      }
      if (menu->IsShown()) menuSeenLeaving_ = true;
      if (Board()->IsHoverPopupShown()) labelSeenLeaving_ = Board()->GetHoveredObject()->GetTooltipText();
      if (seconds_ - pressFrom_ > 20.0f) Finish("the hall did not leave");
      return;
    default:
      return;
  }
}

// A gesture of the table: the wheel's notches in one frame (0) and a frame
// apart (1), a drag across the point (2), a double click on it (3), two
// fingers of a touch screen, the second a frame late (4).
std::string ScriptedGame::GiveGesture(int gesture, const Stage::Point2f& at) {
  const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  switch (gesture) {
    case 0:
      mouse_.WheelAtOnce(x, y, 3);
      return "the wheel's three notches at once";
    case 1:
      mouse_.Wheel(x, y, 3);
      return "the wheel's three notches a frame apart";
    case 2:
      mouse_.Drag(x - 15, y, x + 15, y, 3, false);
      return "a drag across it";
    case 3:
      mouse_.Clicks(x, y, 2);
      return "a double click";
    default:
      mouse_.TwoFingers(x - 20, y, x + 20, y, 10);
      return "two fingers, the second a frame late";
  }
}

void ScriptedGame::StepGestures() {
  constexpr int kGestures = 5;
  const int gesture = gestureRow_ % kGestures, window = gestureRow_ / kGestures;
  // The rows' windows: the three lines, the tutorials' question, a tutorial's words.
  const int windows[] = {0, 1, 2, 4, 5};
  if (window >= 5) {
    Finish("gestures done");
    return;
  }
  const int opened = windows[window];
  LocationBoard* location = Location();
  switch (gestureStep_) {
    case 0: {
      if (!OpenWindowOfRow(opened)) return;
      Stage::Point2f at{ScreenSize::width / 2.0f, ScreenSize::height / 2.0f};
      if (opened == 4) {
        // Over the caption for the wheel and the drag; the double click on No.
        if (gesture == 3) at = ScreenCentre(location->GetTutorialCloseDialog()->GetSecondButton());
      } else {
        const std::vector<Stage::TRect<int>> words = location->GetDialogManager()->ShownTextRects();
        if (!words.empty())
          at = Stage::Point2f{words.back().x + words.back().width / 2.0f, words.back().y + words.back().height / 2.0f};
      }
      gestureWhat_ = GiveGesture(gesture, at);
      gestureFrom_ = seconds_;
      gestureStep_ = 1;
      return;
    }
    case 1: {
      // The wheel's fingers come a step a frame after its notches; a tap's
      // line fades in a second.
      if (mouse_.Busy() || seconds_ - gestureFrom_ < 1.5f) return;
      std::string shows;
      if (opened == 4) {
        const int32_t answer = CurrentProfile().progress.tutorialAnswer;
        TutorialCloseDlg* question = location->GetTutorialCloseDialog();
        shows = answer != -1 || question == nullptr ? "the question answered " + std::to_string(answer)
                                                    : "the question stays";
      } else {
        shows = "the dialog has " + DialogLine();
      }
      Say(gestureWhat_ + " over " + WindowOfRow(opened) + ": " + shows);
      gestureStep_ = 2;
      return;
    }
    default:
      if (!PutWindowsAway()) return;
      Stage::SetViewRect(Stage::ViewRect(0, 0, Stage::kBoardWidth, Stage::kBoardHeight), true);
      ++gestureRow_;
      gestureStep_ = 0;
      return;
  }
}

}  // namespace playrun
