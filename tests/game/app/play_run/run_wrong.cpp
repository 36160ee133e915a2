// With AL_PLAY_HALL=wrong it takes the key from the belt pack to the keeper,
// who wants something else, and reports his answer as drawn.
#include <string>

#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// AL_PLAY_HALL=wrong: the key is taken from the belt pack and given to the
// keeper, who wants something else. His answer is reported once it shows
// in full: whether its speaker has his picture (the scene its dialog file
// names from its own folder) and whether the frame shows it drawn where he
// stands, against the frame before the tap.
void ScriptedGame::StepWrongItem() {
  Orix::BeltPackWidget* pack = Board()->GetBeltPack();
  switch (wrongStep_) {
    case 0:
      if (!Settled(10)) return;
      if (TapPackItem("OBJ_key")) {
        wrongStep_ = 1;
      } else if (++wrongWaited_ > 600) {
        Finish("no OBJ_key in the belt pack");
      }
      return;
    case 1:
      if (pack->GetHeldIndex() == -1 || !Settled(10)) return;
      frameBeforeWrong_ = PresentedFrame();
      if (!TapObject("Keeper")) Finish("no keeper");
      wrongStep_ = 2;
      return;
    default: {
      const auto running = Location()->GetDialogManager()->GetCurrentDialog();
      const bool shows = running && ShortPath(running->GetName()) == "wrong_item.xml" &&
                         !running->GetSegments().empty() &&
                         running->GetSegments().front()->GetState() == GameDialog::Monolog::kShowing;
      if (!shows) {
        if (++wrongWaited_ > 900) Finish("no answer from the keeper");
        return;
      }
      if (!Settled(5)) return;  // presented in full
      const GameDialog::Monolog& keeper = *running->GetSegments().front();
      const int changed = ChangedAround(frameBeforeWrong_, PresentedFrame(),
                                        Stage::Point2f{keeper.GetPosition()[0], keeper.GetPosition()[1]});
      Shoot("wrong_item");
      Say(std::string("the keeper's answer shows ") + (keeper.HasCharacterScene() ? "with" : "without") +
          " his picture, " + std::to_string(changed) + " pixels changed where he stands");
      Finish("wrong item answered");
      return;
    }
  }
}

}  // namespace playrun
