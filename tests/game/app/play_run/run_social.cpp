// With AL_PLAY_SOCIAL=<rows> a social dialog stands over the main menu (and
// then over the hall), a row at a time, while the player's hand does what a
// hand does there, with SDL's own events. The dialog holds the game meanwhile
// (it takes no frame), so the hand's steps are taken from the host's run
// loop (host_hand.h). Then the dialog closes and, once the game has played
// on, what the hand did is reported: "the hand did nothing", or the panel
// opened, the menu or the hall pressed, an address opened, a command sent,
// the player logged out or in, another dialog opened, a name typed, the hall
// zoomed.
// A row is "VIEW/INPUT+INPUT+...", or "hall:VIEW/..." for one made in the
// hall (once the menu's rows are done, Play is tapped).
// Views:
//   button      the log-in button's dialog, opened by a click on Connect
//               (the player logged out first by a click on Log out)
//   login       a log-in dialog shown over the game
//   permission  a permission dialog
//   feed        a feed dialog
//   gamelogin   the game's own log-in dialog (socialLogin)
//   gamefeed    the game's own feed dialog (socialPublishFeed)
// Inputs, in this order whatever the row's:
//   heldopen  (button) a press held on Connect while a finger's tap on it
//             opens the dialog, let go there once the dialog shows
//   keys      F5 pressed and let go and "clue" typed (the run's content
//             binds both)
//   typed     "Ann" typed into a new player's name, whose entry (with its
//             keyboard up) stands under the dialog
//   margin    a click beside the frame, on Tell a friend's strip
//   moves     a press beside the frame on the grip's strip, moved along it
//             and let go there
//   double    a double click beside the frame on the log-in button's strip
//   wheel     a notch of the wheel beside the frame, above it
//   held      a press on the grip's strip, held while a finger taps the
//             dialog's Close, let go once the dialog has gone
//   fade      F5 pressed and let go and "clue" typed as the dialog starts to
//             fade out (given with the release that closes it)
// A press under way on the game as the dialog comes: the hand makes it, the
// game takes it, and only then does the row's dialog come, as the game's
// own dialogs and the network's come by themselves:
//   still     a press held on Tell a friend (in the hall, on the Candle),
//             let go under the dialog
//   drag      a press on Tell a friend dragged off it; under the dialog,
//             dragged back onto it and let go there
//   repeat    a click on Tell a friend, then the double click's second press
//             held there, let go under the dialog
//   grip      a press held on the more-games grip, let go under the dialog
//   pack      (hall) the belt pack's OBJ_key dragged out of its slot onto
//             the padlock; under the dialog, moved a little there and let go
//   line      (hall) a press held on the words of a line of the hall's own
//             (held_line.xml, started for the row), let go under the dialog
//   linepack  (hall) a line of one speaker running (held_last_line.xml: its
//             words are its last, which a tap ends by the belt pack's own
//             way to the line, not the line's), a press held on OBJ_key in
//             the belt pack (the line takes it), let go under the dialog
//   keyheld   F5 held down; under the dialog the desktop repeats it, then it
//             is let go
// And last, for it ends the run:
//   quit      (hall) a press held beside the frame, on the Hint button (made
//             full first), then the window loses its focus and is closed
// Without held the dialog closes by a click on its Close. So that the run
// goes on whatever the hand did, a dialog that shows once the hand is done
// (one a press beneath would open) is closed by its Close, and a panel it
// opened by the panel's. A line started for the row is ended after it.
#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/more_games.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/social_glue.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/main_screen.h"
#include "game/screens/menus.h"
#include "game/screens/profile_dialog.h"
#include "platform/kd_event.h"
#include "social/sn_dialog_frame.h"
#include "social/sn_permission_dialog.h"
#include "social/sn_stream_dialog.h"
#include "standin/activity_indicator.h"
#include "standin/application.h"
#include "standin/sdl_host.h"
#include "standin/web_view.h"
#include "tests/game/app/play_run/host_hand.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"
#include "tests/game/app/play_run_keys.h"

namespace playrun {

// A row of the table: where, the view, the inputs.
struct SocialRow {
  std::string text;
  bool hall = false;
  std::string view;
  std::set<std::string> inputs;
  bool Has(const char* input) const { return inputs.count(input) != 0; }
  // A press held where a line of the hall's own takes it.
  bool OnALine() const { return Has("line") || Has("linepack"); }
  // The hand makes a press (or holds a key) before the dialog comes.
  bool PressUnderWay() const {
    for (const char* input : {"still", "drag", "repeat", "grip", "pack", "keyheld", "line", "linepack"})
      if (Has(input)) return true;
    return false;
  }
};

namespace {

// Places of the phone's screen (480 x 320 points). The dialog's frame covers
// it less 10 points all round; beside it, along the bottom edge, the menu's
// log-in button, Tell a friend and the more-games grip show through.
constexpr int kButtonX = 44, kButtonY = 305;  // the log-in button's middle
constexpr int kButtonStripX = 44, kButtonStripY = 316;
constexpr int kTellAFriendStripX = 240, kTellAFriendStripY = 312;
constexpr int kGripStripX = 400, kGripStripY = 316;
// The open more-games panel's Close, in its footer page.
constexpr int kPanelCloseX = 437, kPanelCloseY = 301;
// Above the frame, over the board (the hall's view zooms under a pinch there).
constexpr int kWheelX = 380, kWheelY = 4;
// How far a dragged press goes off Tell a friend, past the touch slop.
constexpr int kDragAway = 40;
// The frame leaves this much of the screen round it.
constexpr int kMargin = 10;
// The longest a step waits for the program (frames).
constexpr int kSocialPatience = 3000;
// The hall's lines the line rows press, of two speakers and of one (each
// speaker's words stay a minute, longer than the row).
constexpr char kHeldLine[] = "Hall/Dialogs/held_line.xml";
constexpr char kHeldLastLine[] = "Hall/Dialogs/held_last_line.xml";

std::vector<SocialRow> SocialRows(bool hall) {
  std::vector<SocialRow> rows;
  std::istringstream list(std::getenv("AL_PLAY_SOCIAL") ? std::getenv("AL_PLAY_SOCIAL") : "");
  for (std::string text; std::getline(list, text, ',');) {
    SocialRow row;
    row.text = text;
    std::string rest = text;
    if (rest.rfind("hall:", 0) == 0) {
      row.hall = true;
      rest = rest.substr(5);
    }
    row.view = rest.substr(0, rest.find('/'));
    std::istringstream inputs(rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1));
    for (std::string input; std::getline(inputs, input, '+');) row.inputs.insert(input);
    if (row.hall == hall && !row.view.empty()) rows.push_back(row);
  }
  return rows;
}

// The frame of the social dialog in front in the key window, or null.
social::SNDialogFrameView* ShownFrame() {
  standin::Window* window = standin::Window::keyWindow();
  if (window == nullptr) return nullptr;
  social::SNDialogFrameView* front = nullptr;
  for (standin::View* view : window->subviews())
    if (auto* frame = dynamic_cast<social::SNDialogFrameView*>(view)) front = frame;
  return front;
}

// The dialog popped in whole, its page loaded and drawn, the spinner stopped.
bool PageShown() {
  social::SNDialogFrameView* frame = ShownFrame();
  if (frame == nullptr || frame->scale() != 1.0f || frame->alpha() != 1.0f) return false;
  bool page = false, spinning = false;
  for (standin::View* view : frame->subviews()) {
    if (auto* web = dynamic_cast<standin::WebView*>(view))
      page = !web->isLoading() && web->frameCount() > 0 && !web->pageURL().empty();
    if (auto* spinner = dynamic_cast<standin::ActivityIndicatorView*>(view))
      spinning = spinner->isAnimating();
  }
  return page && !spinning;
}

bool DialogGone() {
  return ShownFrame() == nullptr;
}

// The keys the rows press: F5 (bound to a command), and a bound word typed.
void PressBoundKeys() {
  PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
  PushKey(SDL_KEYUP, SDLK_F5, KMOD_NONE);
  PushTyped("clue");
}

// Whether the platform has the finger of a pointer slot down.
bool FingerDown(int slot) {
  KDint32 select = 0;
  kdStateGeti(KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE * slot, 1, &select);
  return select != 0;
}

// The middle of the shown dialog's Close, in window points.
standin::Point CloseButton() {
  social::SNDialogFrameView* frame = ShownFrame();
  if (frame == nullptr) return {};
  const standin::Point origin = frame->originInWindow();
  const standin::Rect close = frame->closeButtonArea();
  return {origin.x + close.x + close.width / 2, origin.y + close.y + close.height / 2};
}

}  // namespace

// The hand's press under way on the game before the row's dialog comes (the
// game opens it once the press is taken): at socialPressAt_, and for pack
// on toward socialPressTo_.
void ScriptedGame::ArmSocialPress(const SocialRow& row) {
  HostHand& hand = *socialHand_;
  hand.Stop();
  const int x = static_cast<int>(socialPressAt_.x), y = static_cast<int>(socialPressAt_.y);
  if (row.Has("still") || row.Has("grip") || row.Has("drag") || row.Has("pack") || row.OnALine())
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONDOWN, x, y); });
  if (row.Has("drag")) {
    hand.Then(nullptr, [x, y] { HostHand::Motion(x, y - kDragAway / 2); });
    hand.Then(nullptr, [x, y] { HostHand::Motion(x, y - kDragAway); });
  }
  if (row.Has("pack")) {
    // Onto the padlock, a step at a time, as a hand drags.
    const int toX = static_cast<int>(socialPressTo_.x), toY = static_cast<int>(socialPressTo_.y);
    for (int step = 1; step <= 4; ++step) {
      const int stepX = x + (toX - x) * step / 4, stepY = y + (toY - y) * step / 4;
      hand.Then(nullptr, [stepX, stepY] { HostHand::Motion(stepX, stepY); });
    }
  }
  if (row.Has("repeat")) {
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONDOWN, x, y); });
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONUP, x, y); });
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONDOWN, x, y, 2); });
  }
  if (row.Has("keyheld")) hand.Then(nullptr, [] { PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE); });
  hand.Start([] {});
}

// Whether the game has taken the press the hand made before the dialog:
// every input given and taken, the finger (or the wheel's two) down.
bool ScriptedGame::SocialPressTaken(const SocialRow& row) const {
  if (!socialHand_->Done() || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 0 ||
      standin::inputPending() || eventQueueNotEmpty())
    return false;
  if (row.Has("still") || row.Has("grip") || row.Has("drag") || row.Has("pack") || row.Has("repeat") ||
      row.OnALine())
    return FingerDown(0);
  return true;
}

// The hand's steps for the row: what opens the view (the log-in button's
// dialog), the inputs while the dialog stands, its close.
void ScriptedGame::ArmSocialHand(const SocialRow& row) {
  HostHand& hand = *socialHand_;
  hand.Stop();
  const auto click = [&hand](int x, int y) {
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONDOWN, x, y); });
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONUP, x, y); });
  };
  if (row.view == "button" && row.Has("heldopen")) {
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONDOWN, kButtonX, kButtonY); });
    hand.Then(nullptr, [] { HostHand::Finger(SDL_FINGERDOWN, kButtonX, kButtonY); });
    hand.Then(nullptr, [] { HostHand::Finger(SDL_FINGERUP, kButtonX, kButtonY); });
    hand.Then(PageShown, [] { HostHand::Button(SDL_MOUSEBUTTONUP, kButtonX, kButtonY); });
  } else if (row.view == "button") {
    click(kButtonX, kButtonY);
  }
  hand.Then(PageShown, [] { Say("the dialog stands, its page shown"); });
  // The press under way as the dialog came goes on under it.
  const int x = static_cast<int>(socialPressAt_.x), y = static_cast<int>(socialPressAt_.y);
  if (row.Has("still") || row.Has("grip") || row.Has("repeat") || row.OnALine()) {
    const Uint8 clicks = row.Has("repeat") ? 2 : 1;
    hand.Then(nullptr, [x, y, clicks] { HostHand::Button(SDL_MOUSEBUTTONUP, x, y, clicks); });
  }
  if (row.Has("drag")) {
    hand.Then(nullptr, [x, y] { HostHand::Motion(x, y - kDragAway / 2); });
    hand.Then(nullptr, [x, y] { HostHand::Motion(x, y); });
    hand.Then(nullptr, [x, y] { HostHand::Button(SDL_MOUSEBUTTONUP, x, y); });
  }
  if (row.Has("pack")) {
    // A little further over the padlock, and let go there.
    const int toX = static_cast<int>(socialPressTo_.x) + 2, toY = static_cast<int>(socialPressTo_.y);
    hand.Then(nullptr, [toX, toY] { HostHand::Motion(toX, toY); });
    hand.Then(nullptr, [toX, toY] { HostHand::Button(SDL_MOUSEBUTTONUP, toX, toY); });
  }
  if (row.Has("keyheld")) {
    hand.Then(nullptr, [] {
      PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
      PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
    });
    hand.Then(nullptr, [] { PushKey(SDL_KEYUP, SDLK_F5, KMOD_NONE); });
  }
  if (row.Has("keys")) {
    hand.Then(nullptr, [] {
      PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
      PushKey(SDL_KEYUP, SDLK_F5, KMOD_NONE);
    });
    hand.Then(nullptr, [] { PushTyped("clue"); });
  }
  if (row.Has("typed")) hand.Then(nullptr, [] { PushTyped("Ann"); });
  if (row.Has("margin")) click(kTellAFriendStripX, kTellAFriendStripY);
  if (row.Has("moves")) {
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONDOWN, kGripStripX, kGripStripY); });
    hand.Then(nullptr, [] { HostHand::Motion(kGripStripX + 10, kGripStripY); });
    hand.Then(nullptr, [] { HostHand::Motion(kGripStripX + 20, kGripStripY - 1); });
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONUP, kGripStripX + 20, kGripStripY - 1); });
  }
  if (row.Has("double")) {
    click(kButtonStripX, kButtonStripY);
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONDOWN, kButtonStripX, kButtonStripY, 2); });
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONUP, kButtonStripX, kButtonStripY, 2); });
  }
  if (row.Has("wheel")) {
    hand.Then(nullptr, [] { HostHand::WheelNotch(kWheelX, kWheelY); });
    // The gesture is given a step a presented frame: whole before the close,
    // whose press would lift its fingers.
    hand.Then(standin::sdlHostWheelIdle, nullptr);
  }
  // The inputs are in SDL's queue and the host's: taken before the close.
  hand.Then([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0; },
            [] { Say("the hand's inputs given"); });
  // The keys of a fade go with the release that closes the dialog: the host
  // takes both in one turn, the dialog's fade just begun.
  const bool fade = row.Has("fade");
  if (row.Has("quit")) {
    const int hintX = static_cast<int>(socialQuitAt_.x), hintY = static_cast<int>(socialQuitAt_.y);
    hand.Then(nullptr, [hintX, hintY] { HostHand::Button(SDL_MOUSEBUTTONDOWN, hintX, hintY); });
    hand.Then(nullptr, [] {
      Say("the hand quits with a press held beside the dialog");
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    });
    hand.Then(nullptr, [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); });
  } else if (row.Has("held")) {
    hand.Then(nullptr, [] { HostHand::Button(SDL_MOUSEBUTTONDOWN, kGripStripX, kGripStripY); });
    hand.Then(nullptr, [] {
      const standin::Point close = CloseButton();
      HostHand::Finger(SDL_FINGERDOWN, static_cast<int>(close.x), static_cast<int>(close.y));
    });
    hand.Then(nullptr, [fade] {
      const standin::Point close = CloseButton();
      HostHand::Finger(SDL_FINGERUP, static_cast<int>(close.x), static_cast<int>(close.y));
      if (fade) PressBoundKeys();
    });
    hand.Then(DialogGone, [] { HostHand::Button(SDL_MOUSEBUTTONUP, kGripStripX, kGripStripY); });
  } else {
    hand.Then(nullptr, [] {
      const standin::Point close = CloseButton();
      HostHand::Button(SDL_MOUSEBUTTONDOWN, static_cast<int>(close.x), static_cast<int>(close.y));
    });
    hand.Then(nullptr, [fade] {
      const standin::Point close = CloseButton();
      HostHand::Button(SDL_MOUSEBUTTONUP, static_cast<int>(close.x), static_cast<int>(close.y));
      if (fade) PressBoundKeys();
    });
  }
  // Every dialog that shows meanwhile is counted (the row's own and any a
  // press beneath it would open); one that shows once the hand is done is
  // closed by a click on its Close, so that the game plays on.
  socialFramesSeen_.clear();
  socialFrameClosed_ = nullptr;
  hand.Start([this] {
    social::SNDialogFrameView* frame = ShownFrame();
    if (frame != nullptr) socialFramesSeen_.insert(frame);
    if (socialHand_->Done() && frame != nullptr && frame != socialFrameClosed_ && PageShown()) {
      socialFrameClosed_ = frame;
      const standin::Point close = CloseButton();
      HostHand::Button(SDL_MOUSEBUTTONDOWN, static_cast<int>(close.x), static_cast<int>(close.y));
      HostHand::Button(SDL_MOUSEBUTTONUP, static_cast<int>(close.x), static_cast<int>(close.y));
    }
  });
}

// What the game shows or holds now, to tell what the hand did.
ScriptedGame::SocialSnapshot ScriptedGame::TakeSocialSnapshot(MainScreen* menu) {
  SocialSnapshot now;
  now.openings = PanelOpenings();
  now.presses = GetWidgetManager()->GetPressCount();
  now.addresses = OpenedAddresses();
  now.loggedIn = IsLoggedIn();
  Profile* profile = menu ? menu->GetProfileDialog() : nullptr;
  now.name = profile && profile->GetNameField() ? profile->GetNameField()->GetText() : "";
  now.viewWidth = Stage::GetViewRect().width;
  now.found = menu == nullptr && Location() != nullptr ? CountFound() : 0;
  now.line = menu == nullptr && Location() != nullptr ? RunningLine() : "";
  return now;
}

// What the hand's row did, from the snapshot before it to now: "did
// nothing", or each thing done, run together.
std::string ScriptedGame::SocialHandDid(MainScreen* menu) {
  const SocialSnapshot now = TakeSocialSnapshot(menu);
  std::string did;
  const auto add = [&did](const std::string& what) { did += (did.empty() ? "" : ", ") + what; };
  if (now.openings != socialBefore_.openings) add("opened the panel");
  if (now.presses != socialBefore_.presses) add(menu ? "pressed the menu" : "pressed the hall");
  if (now.addresses != socialBefore_.addresses) add("opened an address");
  for (const std::string& command : commandsSent_.Take()) add("sent " + command);
  if (now.loggedIn != socialBefore_.loggedIn) add(now.loggedIn ? "logged in" : "logged out");
  if (socialFramesSeen_.size() > 1)
    add("opened " + std::to_string(socialFramesSeen_.size() - 1) + " more dialogs");
  if (now.name != socialBefore_.name) add("typed '" + now.name + "' into the name");
  if (now.viewWidth != socialBefore_.viewWidth) add("zoomed the hall");
  if (now.found != socialBefore_.found) add("found an object");
  // (A line that came by itself meanwhile is not the hand's.)
  if (!socialBefore_.line.empty() && now.line != socialBefore_.line)
    add("stepped the line on (" + socialBefore_.line + " to " + now.line + ")");
  // The press under way has ended: nothing holds it, nothing is left on the pointer.
  const Stage::WidgetManager* pointer = GetWidgetManager();
  if (pointer->GetLastDownWidget() != nullptr || pointer->GetDownButtons() != 0) add("left a press held");
  if (menu == nullptr && Location() != nullptr && !Location()->HeldItemId().empty())
    add("left " + Location()->HeldItemId() + " on the pointer");
  return did.empty() ? std::string("did nothing") : did;
}

// The running line and how many of its speakers are still to go (a speaker
// gone leaves the line), or nothing when no line runs.
std::string ScriptedGame::RunningLine() const {
  const auto running = Location()->GetDialogManager()->GetCurrentDialog();
  if (!running) return "";
  const auto& segments = running->GetSegments();
  const auto going = std::count_if(segments.begin(), segments.end(), [](const auto& segment) {
    return segment->GetState() != GameDialog::Monolog::kDisappearing &&
           segment->GetState() != GameDialog::Monolog::kDone;
  });
  return running->GetName() + " (speakers to go: " + std::to_string(going) + ")";
}

// Starts the hall's line (held_line.xml or held_last_line.xml) once no
// other line runs; true once its first speaker's words show and take a tap.
bool ScriptedGame::HeldLineShows(const std::string& line) {
  GameDialog::DialogManager* dialogs = Location()->GetDialogManager();
  const std::string running = dialogs->GetCurrentDialogName();
  const std::string path = Location()->GetLocationDirectory() + line;
  if (running.size() < line.size() || running.compare(running.size() - line.size(), std::string::npos, line) != 0) {
    if (!dialogs->IsBusy(false)) Location()->StartDialog(path, false);
    return false;
  }
  return LineTakesATap() && !dialogs->ShownTextRects().empty();
}

// Where the row's press under way goes, in window points: Tell a friend or
// the grip on the menu; in the hall the Candle, OBJ_key's slot (and on to
// the padlock), the middle of the view; and beside the frame on the Hint
// button for quit. False while what it needs is not on the screen.
bool ScriptedGame::PlaceSocialPress(const SocialRow& row, MainScreen* menu) {
  if (row.Has("grip")) {
    socialPressAt_ = {static_cast<float>(kGripStripX), static_cast<float>(kGripStripY)};
  } else if (menu != nullptr) {
    socialPressAt_ = ScreenPoints(ScreenCentre(menu->GetMenu()->FindButton(kMenuIdTellAFriend)));
  } else if (row.OnALine()) {
    if (!HeldLineShows(row.Has("line") ? kHeldLine : kHeldLastLine)) return false;
    const Stage::TRect<int> words = Location()->GetDialogManager()->ShownTextRects().front();
    Vector2 slot;
    if (row.Has("linepack") && !PackItemAt("OBJ_key", &slot)) return false;
    socialPressAt_ = ScreenPoints(
        row.Has("line") ? Stage::Point2f{words.x + words.width / 2.0f, words.y + words.height / 2.0f}
                        : Stage::Point2f{slot.x, slot.y});
  } else if (row.Has("still")) {
    Stage::Point2f candle;
    if (!ObjectOnScreen("Candle", &candle)) return false;
    socialPressAt_ = ScreenPoints(candle);
  } else if (row.Has("pack")) {
    Vector2 slot;
    Stage::Point2f padlock;
    if (!PackItemAt("OBJ_key", &slot) || !ObjectOnScreen("Padlock", &padlock)) return false;
    socialPressAt_ = ScreenPoints(Stage::Point2f{slot.x, slot.y});
    socialPressTo_ = ScreenPoints(padlock);
  }
  if (!row.Has("quit")) return true;
  // A point of the margin round the frame where the Hint button takes a press.
  const PSButtonWidget* hint = HudButton("Hint");
  Stage::WidgetManager* manager = GetWidgetManager();
  for (int y = manager->GetHeight() - 1; y >= manager->GetHeight() - kMargin; --y) {
    for (int x = manager->GetWidth() - 1; x >= manager->GetWidth() / 2; --x) {
      int localX = 0, localY = 0;
      if (manager->GetWidgetAt(x, y, &localX, &localY) != hint) continue;
      socialQuitAt_ = ScreenPoints(Stage::Point2f{static_cast<float>(x), static_cast<float>(y)});
      return true;
    }
  }
  return false;
}

// The view of the row shown (the log-in button's is opened by the hand). The
// game's own dialogs return once they have gone.
void ScriptedGame::OpenSocialView(const SocialRow& row) {
  social::SNSession* session = SocialSession();
  if (row.view == "login") {
    socialDialog_ = std::make_unique<social::SNLoginDialog>(session);
  } else if (row.view == "permission") {
    auto permission = std::make_unique<social::SNPermissionDialog>(session);
    permission->setPermission("publish_stream");
    socialDialog_ = std::move(permission);
  } else if (row.view == "feed") {
    auto feed = std::make_unique<social::SNStreamDialog>(session);
    feed->setAttachment("{\"caption\":\"Found the lantern\"}");
    socialDialog_ = std::move(feed);
  }
  if (socialDialog_) socialDialog_->show();
  if (row.view == "gamelogin") socialLogin();
  if (row.view == "gamefeed") socialPublishFeed(nullptr, "{\"caption\":\"Found the lantern\"}");
}

// Whether what a row's hand left has gone: the dialogs, and a panel it
// opened (closed by its footer's Close).
bool ScriptedGame::SocialSettled() {
  if (CMoreGames::IsFullyShown() && Settled(60)) {
    Say("close the panel");
    mouse_.Click(kPanelCloseX, kPanelCloseY);
    return false;
  }
  return DialogGone() && PanelGone() && Settled(20);
}

// A step of the row each frame the game takes (none while a dialog holds
// it); true once the row is done.
bool ScriptedGame::StepSocialRow(const SocialRow& row, MainScreen* menu) {
  const auto giveUp = [&](const std::string& why) {
    Say("social row " + row.text + ": " + why);
    socialHand_->Stop();
    socialDialog_.reset();
    socialStep_ = kSocialSettle;
    return true;
  };
  const auto patient = [&](const char* what) {
    return ++socialWaited_ <= kSocialPatience || !giveUp(std::string("the program did not ") + what);
  };
  Profile* profile = menu ? menu->GetProfileDialog() : nullptr;
  switch (socialStep_) {
    case kSocialSettle:
      if (!SocialSettled()) return false;
      socialWaited_ = 0;
      if (row.view == "button" && IsLoggedIn()) {
        Say("click Log out");
        mouse_.Click(kButtonX, kButtonY);
        socialStep_ = kSocialLoggedOut;
        return false;
      }
      if (row.Has("typed") && menu != nullptr) {
        Say("open a new player's name entry");
        const Stage::Point2f at = ScreenCentre(menu->GetMenu()->FindButton(kMenuIdProfiles));
        mouse_.Click(static_cast<int>(at.x), static_cast<int>(at.y));
        socialStep_ = kSocialProfile;
        return false;
      }
      socialStep_ = kSocialOpen;
      return false;
    case kSocialLoggedOut:
      if (IsLoggedIn()) return !patient("log out");
      socialStep_ = kSocialSettle;
      return false;
    case kSocialProfile:
      if (profile == nullptr || profile->GetPage() != Profile::kPageList || !Settled(10))
        return !patient("show the players");
      ClickOn(profile->GetButton(Profile::kButtonNewPlayer));
      socialStep_ = kSocialNameEntry;
      return false;
    case kSocialNameEntry:
      if (profile == nullptr || profile->GetPage() != Profile::kPageNewPlayer || !Settled(10))
        return !patient("show the name entry");
      socialStep_ = kSocialOpen;
      return false;
    case kSocialOpen:
      if (row.Has("quit") && !quitHintFilled_) {
        quitHintFilled_ = true;
        Command("cm:location.fillHint");
      }
      if (!PlaceSocialPress(row, menu)) return !patient("show what the row presses");
      socialBefore_ = TakeSocialSnapshot(menu);
      socialGoneSaid_ = false;
      commandsSent_.Take();
      Say("social row " + row.text + ": the hand over the " + row.view + " dialog");
      socialWaited_ = 0;
      if (row.PressUnderWay()) {
        ArmSocialPress(row);
        socialStep_ = kSocialPress;
        return false;
      }
      ArmSocialHand(row);
      socialStep_ = kSocialGone;
      OpenSocialView(row);
      return false;
    case kSocialPress:
      // The dialog comes once the game has taken the press (what the press
      // did on its own, a double click's first click, is before the row).
      if (!SocialPressTaken(row)) return !patient("take the press");
      Say("the hand's press is under way");
      socialBefore_ = TakeSocialSnapshot(menu);
      commandsSent_.Take();
      ArmSocialHand(row);
      socialWaited_ = 0;
      socialStep_ = kSocialGone;
      OpenSocialView(row);
      return false;
    case kSocialGone: {
      // The game plays on: what came of the hand has come by the time the
      // hand is done, the dialog gone, every event taken and sixty frames played.
      if (!socialHand_->Done() || !DialogGone() || eventQueueNotEmpty() || standin::inputPending() ||
          !standin::sdlHostWheelIdle())
        return !patient("close the dialog");
      if (!socialGoneSaid_) Say("the dialog has gone");
      socialGoneSaid_ = true;
      if (!Settled(60)) return false;
      Say("social row " + row.text + ": the hand " + SocialHandDid(menu));
      if (row.OnALine()) Location()->GetDialogManager()->Skip(true);
      socialHand_->Stop();
      socialDialog_.reset();
      socialWaited_ = 0;
      if (profile == nullptr) {
        socialStep_ = kSocialSettle;
        return true;
      }
      // The name entry put away, and the players' list with it.
      ClickOn(profile->GetButton(Profile::kButtonNameCancel));
      socialStep_ = kSocialPutAway;
      return false;
    }
    case kSocialPutAway:
      if (profile != nullptr && profile->GetPage() == Profile::kPageList && Settled(10)) {
        ClickOn(profile->GetButton(Profile::kButtonListOk));
        return false;
      }
      if (profile != nullptr) return !patient("put the players away");
      socialStep_ = kSocialSettle;
      return true;
  }
  return false;
}

// On the main menu: its rows, one after another; true once they are done.
bool ScriptedGame::StepSocialMenu(MainScreen* menu) {
  static const std::vector<SocialRow> rows = SocialRows(false);
  if (menu == nullptr || menu->GetState() != MainScreen::kActive || mouse_.Busy()) return false;
  // The last row's leavings go before the menu is left.
  if (socialRow_ >= rows.size()) return SocialSettled();
  if (StepSocialRow(rows[socialRow_], menu)) ++socialRow_;
  return false;
}

// In the hall: its rows; then the run ends.
void ScriptedGame::StepSocialHall() {
  static const std::vector<SocialRow> rows = SocialRows(true);
  if (mouse_.Busy()) return;
  if (socialHallRow_ >= rows.size()) {
    Finish("social done");
    return;
  }
  if (StepSocialRow(rows[socialHallRow_], nullptr)) ++socialHallRow_;
}

bool ScriptedGame::SocialHallRows() {
  return !SocialRows(true).empty();
}

}  // namespace playrun
