// AL_PLAY_HALL=stroke, last: in the hall it clicks beside the keeper's
// words as the second text of each of his two dialogs comes in
// (StepDialogTaps).
#include <iterator>
#include <string>

#include "framework/widget_manager.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// The running dialog's text now shown (the first neither fading out nor
// done), or null.
boost::intrusive_ptr<GameDialog::Monolog> ScriptedGame::ShownText() {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running) return nullptr;
  for (const auto& segment : running->GetSegments()) {
    const int state = segment->GetState();
    if (state != GameDialog::Monolog::kDisappearing && state != GameDialog::Monolog::kDone)
      return segment;
  }
  return nullptr;
}

// The keeper tapped twice in the hall: his first dialog shows a tutorial
// text and then a plain one, his second a plain text and then a tutorial
// one. The first text of each plays out; as it fades out and the second
// comes in, a thing of the hall is clicked (the candle, then the book),
// beside the words: what the scene did with the click is reported, and
// whether the text went on. True once both are done.
bool ScriptedGame::StepDialogTaps() {
  static constexpr const char* kClicked[] = {"Candle", "Book"};  // one in each of the keeper's dialogs
  if (besideTaps_ >= static_cast<int>(std::size(kClicked))) return true;
  const std::string clicked = kClicked[besideTaps_];
  if (mouse_.Busy()) return false;
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  switch (besideStep_) {
    case 0:  // out of the box's close-up by a click beside it
      if (Box()) {
        if (!Settled(10)) return false;
        Say("click the hall beside the close-up");
        mouse_.Click(Box()->GetX() - 20, Box()->GetY() + Box()->GetHeight() / 2);
      }
      besideStep_ = 1;
      return false;
    case 1: {  // the hall with nothing on it: the keeper
      if (Box() || dialogs->IsBusy(false) || !Settled(20)) return false;
      Stage::Point2f at{0.0f, 0.0f};
      if (!ObjectOnScreen("Keeper", &at)) {
        Finish("no Keeper");
        return false;
      }
      Say("click Keeper");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      besideUntil_ = -1.0f;
      strokeWaited_ = 0;
      besideStep_ = 2;
      return false;
    }
    case 2: {  // the second text coming in a while (past its first second, when a click only holds it)
      const auto running = dialogs->GetCurrentDialog();
      const boost::intrusive_ptr<GameDialog::Monolog> text = ShownText();
      if (text == nullptr || text == running->GetSegments().front()) {
        if (++strokeWaited_ < 2400) return false;
        Finish("no second text of the keeper's came");
        return false;
      }
      if (besideUntil_ < 0.0f) besideUntil_ = seconds_ + 1.2f;
      if (seconds_ < besideUntil_) return false;
      const bool fading = running->GetSegments().front()->GetState() == GameDialog::Monolog::kDisappearing;
      Stage::Point2f at{0.0f, 0.0f};
      if (!ObjectOnScreen(clicked.c_str(), &at)) {
        Finish("no " + clicked);
        return false;
      }
      const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
      int localX = 0, localY = 0;
      const bool dialogsTake = GetWidgetManager()->GetWidgetAt(x, y, &localX, &localY) == dialogs;
      Say("click " + clicked + " beside the words while " + text->GetSpeaker().texts.front().text +
          (text->IsTutorial() ? " (a tutorial text)" : " (a plain text)") + " comes in" +
          (fading ? " as the words before fade out" : "") +
          (dialogs->IsElementAt(x, y) ? " (on the words)" : "") +
          (dialogsTake ? ", where the dialogs take clicks" : ""));
      besideText_ = text;
      mouse_.Click(x, y);
      besideUntil_ = -1.0f;
      besideStep_ = 3;
      return false;
    }
    default: {  // what the scene did with it, and whether the text went on
      if (besideUntil_ < 0.0f) besideUntil_ = seconds_ + 1.0f;
      if (seconds_ < besideUntil_) return false;
      GameObjectNormal* object = ObjectNamed(clicked);
      Say(clicked + (object && object->GetState() >= GameObjectNormal::kFound ? " found" : " not found") +
          ", the text " + (ShownText() == besideText_ ? "still shown" : "gone on"));
      ++besideTaps_;
      besideStep_ = 1;
      return false;
    }
  }
}

}  // namespace playrun
