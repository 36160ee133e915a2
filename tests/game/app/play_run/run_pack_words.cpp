// With AL_PLAY_HALL=packwords (the key in the belt pack) it presses the
// key's slot while each kind of dialog line runs, its words elsewhere
// (StepPackWords): the wall cabinet's and the box's opening lines, the box's
// hint (its opening line as Hint in the close-up asks for it, which no tap
// ends), the box's closing line, the hall's two-speaker opening and its
// closing line, and a tutorial's line. The press is a click on the slot, or
// a drag from the slot onto the hall beside the close-up (or onto the
// padlock the key opens, in the hall) let go there. After each it reports
// whether the key was taken up at any time, what the dialog has left,
// whether the close-up is still open and whether anything was found.
#include <iterator>
#include <string>

#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

struct PackWordsCase {
  const char* board;   // "Hall", or the close-up shown: "Cabinet", "Box"
  const char* dialog;  // under the board's folder; "hint": Hint clicked in the close-up
  bool drag;           // dragged from the slot onto the board (beside the close-up, or the padlock)
};

namespace {

constexpr PackWordsCase kPackWordsCases[] = {
    {"Cabinet", "Dialogs/dialog_begin.xml", false},
    {"Cabinet", "Dialogs/dialog_begin.xml", true},
    {"Box", "Dialogs/dialog_begin.xml", false},
    {"Box", "Dialogs/dialog_begin.xml", true},
    {"Box", "hint", false},
    {"Box", "hint", true},
    {"Box", "Dialogs/dialog_end.xml", false},
    {"Box", "Dialogs/dialog_end.xml", true},
    {"Hall", "Dialogs/dialog_begin.xml", false},
    {"Hall", "Dialogs/dialog_begin.xml", true},
    {"Hall", "Dialogs/dialog_end.xml", false},
    {"Hall", "Dialogs/dialog_end.xml", true},
    {"Hall", "Dialogs/tutorial_candle.xml", false},
};

}  // namespace

// The row's board shown, the last row's dialog gone; true once it plays.
bool ScriptedGame::PackWordsBoardReady(const PackWordsCase& c) {
  LocationBoard* location = Location();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  const bool hall = std::string(c.board) == "Hall";
  if (dialogs->IsBusy(true)) dialogs->Skip(true);
  if (hall && location->popupOpen) {
    location->TogglePopup(0);
    return false;
  }
  if (!hall && PopupState() != std::string(c.board) + " open") {
    OpenCloseUp(c.board);
    return false;
  }
  return (hall || CloseUpHandedOver()) && !dialogs->IsBusy(false) && Settled(10);
}

void ScriptedGame::StepPackWords() {
  // The key taken up by the press and let go by its release counts too.
  if (packWordsStep_ == 2 && Board()->GetBeltPack()->GetHeldIndex() != -1) packWordsTaken_ = true;
  if (mouse_.Busy()) return;
  if (packWordsRow_ >= std::size(kPackWordsCases)) {
    Finish("pack words done");
    return;
  }
  const PackWordsCase& c = kPackWordsCases[packWordsRow_];
  LocationBoard* location = Location();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  const bool hall = std::string(c.board) == "Hall";
  const std::string dialogOf =
      std::string(c.board) + "'s " + (std::string(c.dialog) == "hint" ? "hint" : ShortPath(c.dialog));
  const auto late = [&](const std::string& what) {
    if (++packWordsWaited_ < 1200) return;
    Finish("no " + what);
  };
  switch (packWordsStep_) {
    case 0:
      if (!PackWordsBoardReady(c)) return;
      if (std::string(c.dialog) == "hint") {
        // As Hint in a close-up asks for it: its opening line, which no tap ends.
        location->StartDialog(location->ActiveBoard()->BoardDirectory() + "Dialogs/dialog_begin.xml", true,
                              true);
      } else {
        location->StartDialog(location->ActiveBoard()->BoardDirectory() + c.dialog, false);
      }
      packWordsWaited_ = 0;
      packWordsStep_ = 1;
      return;
    case 1: {
      Vector2 slot;
      if (!LineTakesATap() || !PackItemAt("OBJ_key", &slot)) {
        late("line of " + dialogOf);
        return;
      }
      if (dialogs->IsElementAt(static_cast<int>(slot.x), static_cast<int>(slot.y))) {
        Finish("the words of " + dialogOf + " over OBJ_key");
        return;
      }
      packWordsWaited_ = 0;
      packWordsLines_ = DialogLine();
      packWordsFound_ = CountFound();
      if (!c.drag) {
        Say("click OBJ_key's slot beside the words of " + dialogOf + " (" + packWordsLines_ + ")");
        mouse_.Click(static_cast<int>(slot.x), static_cast<int>(slot.y));
      } else {
        Stage::Point2f to{8.0f, ScreenSize::height / 2.0f};  // the hall beside the close-up
        if (hall && !ObjectOnScreen("Padlock", &to)) {
          Finish("no Padlock on screen");
          return;
        }
        Say(std::string("drag from OBJ_key's slot onto ") + (hall ? "the Padlock" : "the hall") +
            " beside the words of " + dialogOf + " (" + packWordsLines_ + ")");
        mouse_.Drag(static_cast<int>(slot.x), static_cast<int>(slot.y), static_cast<int>(to.x),
                    static_cast<int>(to.y), 8, false);
      }
      packWordsUntil_ = seconds_ + 1.5f;
      packWordsTaken_ = false;
      packWordsStep_ = 2;
      return;
    }
    default: {
      if (seconds_ < packWordsUntil_) return;
      Vector2 slot;
      Say("after it: OBJ_key " +
          std::string(packWordsTaken_                ? "taken up"
                      : PackItemAt("OBJ_key", &slot) ? "in its slot"
                                                     : "gone") +
          ", the dialog " + packWordsLines_ + " -> " + DialogLine() +
          (hall ? std::string()
                : std::string(", the close-up ") + (location->popupOpen ? "open" : "closed")) +
          ", found " + (CountFound() == packWordsFound_ ? "nothing" : "something"));
      if (Board()->GetBeltPack()->GetHeldIndex() != -1) Board()->ReturnHeldItem(0);
      ++packWordsRow_;
      packWordsStep_ = 0;
      return;
    }
  }
}

}  // namespace playrun
