// With AL_PLAY_HALL=closeup (on a copy of the content whose wall cabinet's
// letter lies under its opening words, with a line whose words lie over the
// menu button, and a line of the hall's own) it first clicks what a dialog
// line takes, over what lies beneath (StepCloseUpWords): in the wall
// cabinet's close-up, Menu beside the opening line (the menu opens, the
// line stays for after Continue), the words where they lie beside the
// close-up, the hall beside the close-up away from the words, the words
// where they lie over the letter, and a line's words over the menu button;
// then in the hall a line's words over the lantern's glass, moved under
// them; and a drag from a tutorial's line's words where they lie over the
// glass (a tutorial lets a tap beside its words reach the hall: not one on
// them). After each it reports what the click did: whether the
// close-up is still open, the letter or the glass taken, the menu open, the
// line still there.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/view_rect.h"
#include "game/app/screen_size.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/menus.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

namespace {

constexpr char kCabinetLine[] = "res/locations/Demo/Cabinet/Dialogs/dialog_begin.xml";
constexpr char kLineOverMenu[] = "res/locations/Demo/Cabinet/Dialogs/words_over_menu.xml";
constexpr char kHallLine[] = "res/locations/Demo/Hall/Dialogs/words.xml";
constexpr char kHallTutorialLine[] = "res/locations/Demo/Hall/Dialogs/tutorial_words.xml";

// The part of a that lies inside b (empty when none does).
Stage::TRect<int> Overlap(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return right > left && bottom > top ? Stage::TRect<int>(left, top, right - left, bottom - top) : Stage::TRect<int>();
}

Stage::Point2f Middle(const Stage::TRect<int>& rect) {
  return Stage::Point2f{rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f};
}

}  // namespace

// Where an object of the active board lies on the screen.
Stage::TRect<int> ScriptedGame::ObjectScreenRect(const std::string& name) {
  Level_Board* board = Location()->ActiveBoard();
  GameObjectNormal* object = FindObject(*board, board->BoardName() + "." + name);
  if (object == nullptr) return Stage::TRect<int>();
  const Stage::TRect<int> b = object->GetBounds();
  const Stage::Point2f from = Stage::GetViewMatrix().MulPoint(Stage::Point2f{float(b.x), float(b.y)});
  const Stage::Point2f to =
      Stage::GetViewMatrix().MulPoint(Stage::Point2f{float(b.x + b.width), float(b.y + b.height)});
  return Stage::TRect<int>(int(from.x), int(from.y), int(to.x - from.x), int(to.y - from.y));
}

// The words of the running line, once it takes a tap; empty until then.
Stage::TRect<int> ScriptedGame::LineWords(const char* path) {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  const std::string running = dialogs->GetCurrentDialogName();
  if (running.size() < std::string(path).size() ||
      running.compare(running.size() - std::string(path).size(), std::string::npos, path) != 0 || !LineTakesATap())
    return Stage::TRect<int>();
  const std::vector<Stage::TRect<int>> words = dialogs->ShownTextRects();
  return words.empty() ? Stage::TRect<int>() : words.back();
}

// What a click on a line did: the line still there or gone, and the rest.
std::string ScriptedGame::AfterWordsClick(const char* path) {
  const std::string running = Location()->GetDialogManager()->GetCurrentDialogName();
  const bool shows = running.size() >= std::string(path).size() &&
                     running.compare(running.size() - std::string(path).size(), std::string::npos, path) == 0;
  return std::string("the menu ") + (Board()->GetHud()->GetMenu()->IsShown() ? "open" : "shut") +
         ", the close-up " + (Location()->popupOpen ? "open" : "closed") + ", the line " +
         (shows ? "shows" : "gone");
}

// A click at a point of the line's words (a row of the table); false when
// the words do not lie there.
bool ScriptedGame::ClickWords(const std::string& what, const Stage::TRect<int>& at) {
  if (at.width <= 0 || at.height <= 0) {
    Finish("no words " + what);
    return false;
  }
  Say("click the words " + what);
  const Stage::Point2f point = Middle(at);
  mouse_.Click(static_cast<int>(point.x), static_cast<int>(point.y));
  return true;
}

// Starts the line once the last one has gone (started or not, the step's
// wait for its words goes on); true from then on.
bool ScriptedGame::StartLineOnce(const char* path) {
  if (lineStarted_) return true;
  if (Location()->GetDialogManager()->IsBusy(false)) return false;
  Location()->StartDialog(path, false);
  lineStarted_ = true;
  return true;
}

// The view moved so that the lantern's glass lies under the line's words;
// the part of the words over it (empty when it cannot be brought there).
Stage::TRect<int> ScriptedGame::GlassUnderWords(const Stage::TRect<int>& words) {
  GameObjectNormal* glass = ObjectNamed("LanternGlass");
  const Stage::Point2f at = Middle(words);
  for (const float width : {480.0f, 640.0f, 800.0f}) {
    if (glass == nullptr || Overlap(words, ObjectScreenRect("LanternGlass")).width > 0) break;
    const Stage::TRect<int> b = glass->GetBounds();
    const float height = width * Stage::kBoardHeight / Stage::kBoardWidth;
    Stage::SetViewRect(Stage::ViewRect(b.x + b.width / 2.0f - at.x * width / ScreenSize::width,
                                       b.y + b.height / 2.0f - at.y * height / ScreenSize::height, width, height),
                       true);
  }
  return Overlap(words, ObjectScreenRect("LanternGlass"));
}

// True once every row has been clicked and reported.
bool ScriptedGame::StepCloseUpWords() {
  // The glass lifted at any frame of the drag from the tutorial's words.
  if (const GameObjectNormal* glass = Location() ? ObjectNamed("LanternGlass") : nullptr; glass && glass->carried)
    glassLifted_ = true;
  if (mouse_.Busy()) return false;
  LocationBoard* location = Location();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  InGameMenu* menu = Board()->GetHud()->GetMenu();
  ++wordsWaited_;
  const auto next = [&] {
    ++wordsStep_;
    wordsWaited_ = 0;
    lineStarted_ = false;
  };
  const auto late = [&](const char* what) {
    if (wordsWaited_ < 1200) return false;
    Finish(std::string("no ") + what);
    return true;
  };
  switch (wordsStep_) {
    case 0:
      if (!Settled(10) || dialogs->IsBusy(false)) return false;
      OpenCloseUp("Cabinet");
      next();
      return false;
    case 1: {
      // Menu beside the close-up's opening line.
      if (LineWords(kCabinetLine).width <= 0) return late("opening line in the wall cabinet");
      Say("click Menu beside the words of " + ShortPath(kCabinetLine));
      ClickOn(Board()->GetHud()->GetMenuButton());
      next();
      return false;
    }
    case 2:
      if (wordsWaited_ < 20) return false;
      Say("after Menu: " + AfterWordsClick(kCabinetLine));
      if (menu->IsShown()) ClickOn(menu->FindButton(kMenuIdContinue));
      next();
      return false;
    case 3:
      if (wordsWaited_ < 20) return false;
      Say("after Continue: " + AfterWordsClick(kCabinetLine));
      next();
      return false;
    case 4: {
      // The words where they lie beside the close-up.
      if (!StartLineOnce(kCabinetLine)) return false;
      const Stage::TRect<int> words = LineWords(kCabinetLine);
      if (words.width <= 0) return late("opening line again");
      Level_Board* popup = location->CurrentPopup();
      const int right = popup->GetX() + popup->GetWidth();
      if (ClickWords("beside the close-up", Overlap(words, Stage::TRect<int>(right + 2, 0, 1000, 1000)))) next();
      return false;
    }
    case 5:
      if (wordsWaited_ < 20) return false;
      Say("after the click beside the close-up: " + AfterWordsClick(kCabinetLine));
      if (!location->popupOpen) OpenCloseUp("Cabinet");
      next();
      return false;
    case 6: {
      // The hall beside the close-up, away from the words: a tap the line
      // takes all the same (it is no tutorial's).
      if (!StartLineOnce(kCabinetLine)) return false;
      const Stage::TRect<int> words = LineWords(kCabinetLine);
      if (words.width <= 0) return late("opening line beside the hall");
      const Stage::Point2f at{ScreenSize::width - 20.0f, ScreenSize::height / 4.0f};
      Level_Board* popup = location->CurrentPopup();
      if (words.Contains(int(at.x), int(at.y)) || popup->Contains(int(at.x), int(at.y))) {
        Finish("no hall beside the close-up and the words");
        return false;
      }
      Say("click the hall beside the close-up and the words");
      mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
      next();
      return false;
    }
    case 7:
      if (wordsWaited_ < 20) return false;
      Say("after the click on the hall: " + AfterWordsClick(kCabinetLine));
      if (!location->popupOpen) OpenCloseUp("Cabinet");
      next();
      return false;
    case 8: {
      // The words where they lie over the letter.
      if (!StartLineOnce(kCabinetLine)) return false;
      const Stage::TRect<int> words = LineWords(kCabinetLine);
      if (words.width <= 0) return late("opening line over the letter");
      letterBefore_ = CloseUpObjectState("Letter");
      if (ClickWords("over the Letter", Overlap(words, ObjectScreenRect("Letter")))) next();
      return false;
    }
    case 9:
      if (wordsWaited_ < 20) return false;
      Say("after the click over the Letter: " + AfterWordsClick(kCabinetLine) + ", the Letter " +
          (CloseUpObjectState("Letter") == letterBefore_ ? "as it was" : "taken"));
      if (!location->popupOpen) OpenCloseUp("Cabinet");
      next();
      return false;
    case 10: {
      // A line's words over the menu button.
      if (!StartLineOnce(kLineOverMenu)) return false;
      const Stage::TRect<int> words = LineWords(kLineOverMenu);
      if (words.width <= 0) return late("line over the menu button");
      if (ClickWords("over Menu", Overlap(words, ScreenRect(Board()->GetHud()->GetMenuButton())))) next();
      return false;
    }
    case 11:
      if (wordsWaited_ < 20) return false;
      Say("after the click over Menu: " + AfterWordsClick(kLineOverMenu));
      if (menu->IsShown()) ClickOn(menu->FindButton(kMenuIdContinue));
      next();
      return false;
    case 12:
      // Out of the close-up by a click on the hall beside it.
      if (wordsWaited_ < 20) return false;
      if (location->popupOpen) {
        if (dialogs->IsBusy(false)) return false;
        mouse_.Click(8, ScreenSize::height / 2);
        return false;
      }
      next();
      return false;
    case 13: {
      // The hall's line, with the lantern's glass moved under its words.
      if (!StartLineOnce(kHallLine)) return false;
      const Stage::TRect<int> words = LineWords(kHallLine);
      if (words.width <= 0) return late("line in the hall");
      if (ClickWords("over LanternGlass", GlassUnderWords(words))) next();
      return false;
    }
    case 14: {
      if (wordsWaited_ < 20) return false;
      GameObjectNormal* glass = ObjectNamed("LanternGlass");
      Say("after the click over LanternGlass: " + AfterWordsClick(kHallLine) + ", LanternGlass " +
          (glass != nullptr && glass->carried ? "carried" : "in its place"));
      next();
      return false;
    }
    case 15: {
      // A tutorial's line, which lets a tap beside its words reach the hall:
      // a drag from its words where they lie over the lantern's glass.
      if (!StartLineOnce(kHallTutorialLine)) return false;
      const Stage::TRect<int> words = LineWords(kHallTutorialLine);
      if (words.width <= 0) return late("tutorial's line in the hall");
      const Stage::TRect<int> over = GlassUnderWords(words);
      if (over.width <= 0 || over.height <= 0) {
        Finish("no words over LanternGlass");
        return false;
      }
      const Stage::Point2f from = Middle(over);
      Say("drag from the tutorial's words over LanternGlass onto the hall beside");
      glassLifted_ = false;
      mouse_.Drag(static_cast<int>(from.x), static_cast<int>(from.y), std::max(static_cast<int>(from.x) - 80, 4),
                  static_cast<int>(from.y), 6, false);
      next();
      return false;
    }
    case 16: {
      if (wordsWaited_ < 20) return false;
      GameObjectNormal* glass = ObjectNamed("LanternGlass");
      Say("after the drag from the tutorial's words: " + AfterWordsClick(kHallTutorialLine) + ", LanternGlass " +
          (glassLifted_ ? "lifted" : "never lifted") + ", " +
          (glass != nullptr && glass->GetState() >= GameObjectNormal::kFound ? "found" : "not found"));
      next();
      return false;
    }
    default:
      return Settled(10);
  }
}

}  // namespace playrun
