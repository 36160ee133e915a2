// With AL_PLAY_HALL=piece (on a copy of the content whose box holds a
// piece, its platform and a place that takes it, under the menu button) it
// opens the box's close-up and lets the piece go each way (the close-up
// closed or covered, the scene changed and back, the box completed among
// them), reporting where it is and whether the next click counts
// (StepPieceCarry); a click on a dial with the piece carried is reported
// with whether the dial turned.
#include <iterator>
#include <string>

#include "framework/view_rect.h"
#include "game/app/achievement_manager.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "game/screens/screens_setup.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

enum class PieceLetGo {
  kDragOntoButton,
  kClickThenButton,
  kFocusLost,
  kDragOnto,
  kClickOnPlace,       // a click on a place that answers clicks (a dial)
  kTapOutside,         // a click on the hall beside the close-up closes it
  kTutorialQuestion,   // the tutorials' question comes up over everything
  kAchievementNotice,  // an achievement's notice shows and is clicked
  kCutScene,           // the scene changes to the intro cut-scene, and back
  kCompleted           // the box is completed (as its skip would)
};

struct PieceCase {
  PieceLetGo how;
  const char* onto;  // "Menu" or "Skip", or a place of the box: "Tray", "Socket", "Dial1"
};

// The gem lifted (dragged at once, or clicked first) and let go each way:
// by a button, the focus, a place, a click on a dial (which must not
// turn: the click is the carried gem's), a click on the hall beside the
// close-up, the tutorials' question, a click on an achievement's notice,
// the scene changing to the intro cut-scene and back with its press held,
// and last the box completed; after each the gem is reported (where the
// close-up shows it again), what opened closes, and the next click, on the
// third dial, must turn it.
void ScriptedGame::StepPieceCarry() {
  static constexpr PieceCase kCases[] = {
      {PieceLetGo::kDragOntoButton, "Menu"},
      {PieceLetGo::kDragOntoButton, "Skip"},
      {PieceLetGo::kClickThenButton, "Menu"},
      {PieceLetGo::kClickThenButton, "Skip"},
      {PieceLetGo::kFocusLost, "the window"},
      {PieceLetGo::kDragOnto, "Tray"},
      {PieceLetGo::kDragOnto, "Socket"},
      {PieceLetGo::kClickOnPlace, "Dial1"},
      {PieceLetGo::kTapOutside, "the hall beside the close-up"},
      {PieceLetGo::kTutorialQuestion, "the tutorial question"},
      {PieceLetGo::kAchievementNotice, "the achievement notice"},
      {PieceLetGo::kCutScene, "the intro cut-scene"},
      {PieceLetGo::kCompleted, "the box's completion"},
  };
  if (mouse_.Busy()) return;
  Level_Board* box = Box();
  switch (pieceStep_) {
    case 0:  // the box's close-up open and played
      if (!box) OpenCloseUp("Box");
      box = Box();
      if (!box || !BoxObject("Gem") || !BoxObject("Socket")) {
        Finish("no box with a gem");
        return;
      }
      if (!box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle ||
          Location()->GetDialogManager()->IsBusy(false) || !Settled(20))
        return;
      for (const char* button : {"Menu", "Skip"}) {
        // The button's centre as a point of the box's board.
        const Stage::Point2f at = Stage::GetInverseViewMatrix().MulPoint(ScreenCentre(HudButton(button)));
        const bool over =
            BoxObject("Socket")->HitTest(Stage::TPoint<int>(static_cast<int>(at.x), static_cast<int>(at.y)));
        Say(std::string("the ") + button + " button at " + std::to_string(static_cast<int>(at.x)) + "," +
            std::to_string(static_cast<int>(at.y)) +
            (over ? " lies over the Socket" : " lies over no Socket"));
      }
      pieceStep_ = 1;
      return;
    case 1: {  // the gem lifted
      if (pieceIndex_ >= std::size(kCases)) {
        Finish("piece done");
        return;
      }
      if (!Settled(10)) return;
      const PieceCase& c = kCases[pieceIndex_];
      const Stage::Point2f gem = OnScreen(*BoxObject("Gem"));
      const bool drag = c.how == PieceLetGo::kDragOntoButton || c.how == PieceLetGo::kDragOnto;
      const Stage::Point2f to =
          drag ? (c.how == PieceLetGo::kDragOnto ? BoxPointOf(c.onto) : ScreenCentre(HudButton(c.onto)))
               : gem;
      Say(std::string(drag ? "drag Gem onto " : "click Gem, then ") + c.onto);
      if (drag) {
        mouse_.Drag(static_cast<int>(gem.x), static_cast<int>(gem.y), static_cast<int>(to.x),
                    static_cast<int>(to.y), 8, false);
        pieceStep_ = 3;
      } else if (c.how == PieceLetGo::kCutScene) {
        // Taken away from its place, the button held: what is saved tells.
        mouse_.Press(static_cast<int>(gem.x), static_cast<int>(gem.y));
        mouse_.Move(static_cast<int>(gem.x) - 40, static_cast<int>(gem.y));
        gemHeld_ = true;
        pieceStep_ = 2;
      } else {
        mouse_.Click(static_cast<int>(gem.x), static_cast<int>(gem.y));
        pieceStep_ = 2;
      }
      return;
    }
    case 2: {  // carried: let go of the other ways
      if (!Settled(10)) return;
      Say(std::string("Gem ") + (BoxObject("Gem")->carried ? "carried" : "not carried"));
      pieceStep_ = 6;
      return;
    }
    case 6: {
      const PieceCase& c = kCases[pieceIndex_];
      switch (c.how) {
        case PieceLetGo::kFocusLost:
          PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
          break;
        case PieceLetGo::kTapOutside:
          mouse_.Click(box->GetX() - 20, box->GetY() + box->GetHeight() / 2);
          break;
        case PieceLetGo::kTutorialQuestion:
          AskTutorialQuestion();
          break;
        case PieceLetGo::kAchievementNotice:
          if (!ClickAchievementNotice()) {
            if (++pieceWaited_ < 600) return;
            Finish("no achievement notice showed");
            return;
          }
          pieceWaited_ = 0;
          break;
        case PieceLetGo::kCutScene:
          Command("cm:scene.prev");
          break;
        case PieceLetGo::kCompleted:
          Command("cm:level.complete");
          break;
        case PieceLetGo::kClickOnPlace: {
          dialBefore_ = BoxObject(c.onto)->state;
          const Stage::Point2f at = OnScreen(*BoxObject(c.onto));
          mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
          break;
        }
        default: {
          const Stage::Point2f at = ScreenCentre(HudButton(c.onto));
          mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        }
      }
      pieceStep_ = 3;
      return;
    }
    case 3: {  // what became of it; what opened closes
      const PieceCase& c = kCases[pieceIndex_];
      if (c.how == PieceLetGo::kCutScene && gemHeld_) {
        // The button held through the scene change is let go on the cut-scene.
        if (ShownCutScene(*this) == nullptr) return;
        gemHeld_ = false;
        mouse_.Release(ScreenSize::width / 2, ScreenSize::height / 2);
        return;
      }
      if (c.how == PieceLetGo::kCompleted) {
        // Once the solved close-up has closed.
        Level_Board* solved = BoxBoard();
        if ((solved == nullptr || !solved->IsSolved() || Box() != nullptr) && ++pieceWaited_ < 3000) return;
      } else if (c.how == PieceLetGo::kTapOutside || c.how == PieceLetGo::kCutScene) {
        // The box's close-up open again (after the cut-scene the location
        // comes back with its first unsolved close-up open, the cabinet's).
        if (!Location() || !Board()->GetManager() || !Location()->CurrentLevel() ||
            !Location()->CurrentLevel()->GetEffects() ||
            Location()->CurrentLevel()->GetEffects()->kind == BoardFX::kStarted)
          return;
        if (!box || box->BoardName() != "Box") {
          if (Settled(20)) OpenCloseUp("Box");
          return;
        }
        if (!box->GetEffects() || box->GetEffects()->kind != BoardFX::kPuzzle ||
            Location()->GetDialogManager()->IsBusy(false))
          return;
      }
      if (!Settled(30)) return;
      pieceWaited_ = 0;
      if (c.how == PieceLetGo::kClickOnPlace)
        Say(std::string(c.onto) + (BoxObject(c.onto)->state != dialBefore_ ? " turned" : " did not turn") +
            " under the carried Gem");
      Say("Gem " + GemState() + " after " + c.onto);
      const ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
      Say(std::string("menu ") + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "closed") +
          ", skip question " + (question && question->GetParent() ? "shown" : "not shown"));
      if (c.how == PieceLetGo::kFocusLost) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      if (c.how == PieceLetGo::kCompleted) {
        // Solved, the box's close-up is gone: no click on it comes next.
        ++pieceIndex_;
        pieceStep_ = 1;
        return;
      }
      PutGemBack();
      pieceStep_ = 4;
      return;
    }
    case 4: {  // the next click, once what opened has closed
      if (!Settled(30) || !PutTutorialQuestionAway() || AchievementManager::Instance()->IsNotifying()) return;
      ConfirmSkipPuzzleDlg* question = Location()->GetSkipPuzzleDialog();
      if (Board()->GetHud()->GetMenu()->IsShown()) {
        Say("click Continue");
        Tap(Board()->GetHud()->GetMenu()->FindButton(kMenuIdContinue));
        return;
      }
      if (question && question->GetParent()) {
        Say("keep the puzzle");
        Tap(question->GetSecondButton());
        return;
      }
      dialBefore_ = BoxObject("Dial3")->state;
      const Stage::Point2f at = OnScreen(*BoxObject("Dial3"));
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      pieceStep_ = 5;
      return;
    }
    default:
      if (!Settled(30)) return;
      Say(BoxObject("Dial3")->state != dialBefore_ ? "the next click turned Dial3"
                                                   : "the next click on Dial3 was dropped");
      ++pieceIndex_;
      pieceStep_ = 1;
      return;
  }
}

}  // namespace playrun
