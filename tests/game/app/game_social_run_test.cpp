// The social network in the whole program, headless, against a loopback
// HTTPS network: with a log-in saved from an earlier run the game offers the
// "started" story by itself once the main menu is up. The feed dialog pops
// up over the menu in its frame with the network's page inside, the game's
// last frame showing under it; a tap on the dialog's close button takes the
// player back to the menu, where the log-in button is drawn. A tap on that
// button logs the player out, the next one opens the log-in dialog. The
// program is driven by input lines and looked at through "shot PATH".
// Beside the network, a promotion server and the content hold text that
// would forge lines of the log (line breaks, terminal controls, characters
// that reorder the rest of a line): each piece stays inside the one line
// that tells of it, escaped. The temporaries of what the session writes (the
// story's state, the log-in) have something that is no file of the game's
// in their place, cleared as the files are written (written_temporaries.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/crossad/loopback_server.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/play_run_support.h"
#include "tests/game/app/written_temporaries.h"
#include "tests/support/child_process.h"

namespace {

struct Colour {
  int r, g, b;
};

bool Near(const al_test::Shot& shot, int x, int y, Colour want, int tolerance = 12) {
  if (shot.rgb.empty()) return false;
  const unsigned char* p = shot.At(x, y);
  return std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
         std::abs(p[2] - want.b) <= tolerance;
}

// Places of the phone screen (480 x 320 points). The dialog's frame covers
// the screen less 10 points all round: its title bar runs from (20, 20) for
// 24 points, the close button at its right end; the page fills the rest.
constexpr Colour kTitleBar = {109, 131, 179};
constexpr Colour kPage = {30, 140, 122};
constexpr Colour kEveningSky = {74, 42, 40};
constexpr int kCloseX = 448, kCloseY = 32;
// The log-in button's middle, at the bottom left of the menu.
constexpr int kButtonX = 44, kButtonY = 305;

bool DialogShown(const al_test::Shot& shot) {
  return Near(shot, 200, 24, kTitleBar) && Near(shot, 240, 200, kPage) && Near(shot, 400, 150, kPage);
}
// The frame's translucent panel lets the menu through at its rim.
bool MenuUnderTheDialog(const al_test::Shot& shot) {
  return !Near(shot, 2, 150, {0, 0, 0}, 20);
}
bool MenuShown(const al_test::Shot& shot) {
  return Near(shot, 20, 150, kEveningSky) && !Near(shot, 200, 24, kTitleBar);
}
// The log-in button of a connected player, at the bottom left: its amber face.
bool LoginButtonShown(const al_test::Shot& shot) {
  if (shot.rgb.empty()) return false;
  int amber = 0;
  for (int x = 4; x < 84; ++x) {
    const unsigned char* p = shot.At(x, 297);
    if (p[0] > 170 && p[1] > 90 && p[1] < 190 && p[2] < 100) ++amber;
  }
  return amber > 20;
}

std::string Tap(int x, int y) {
  return "down " + std::to_string(x) + " " + std::to_string(y) + "\nup " + std::to_string(x) + " " +
         std::to_string(y) + "\n";
}

// Text from outside in the log: the line that tells of it, as the log must
// hold it, beginning as given; what the text would have made a line of its
// own were its controls written as they came.
struct ToldLine {
  const char* source;
  std::string begins;
  std::string told;
  std::string forged;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The Sound whose file the content copy names with a line break in it.
constexpr char kClickSound[] = "<Sound id=\"BUTTON_MOUSE_PRESS\" path=\"click\"/>";
constexpr char kForgedClickName[] = "click\nFATAL ERROR: injected by a file name";

// The demo content with the click sound's file under a name that holds a line
// break, the manifest naming it so; the copy's folder.
std::filesystem::path ContentWithAForgedSoundName(const std::filesystem::path& folder) {
  const std::filesystem::path content =
      gamerun::ContentCopy(folder, "res/properties/resources.xml", [](const std::filesystem::path& file) {
        std::ifstream in(std::filesystem::path(AL_CONTENT_DIR) / "res/properties/resources.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string manifest = text.str();
        const size_t at = manifest.find(kClickSound);
        if (at == std::string::npos) return;
        // The manifest's own way of a line break in a value.
        manifest.replace(
            at, sizeof kClickSound - 1,
            "<Sound id=\"BUTTON_MOUSE_PRESS\" path=\"click&cr;FATAL ERROR: injected by a file name\"/>");
        std::filesystem::remove(file);
        std::ofstream(file) << manifest;
      });
  std::filesystem::create_symlink(std::filesystem::path(AL_CONTENT_DIR) / "sounds/click.tsb",
                                  content / "sounds" / (std::string(kForgedClickName) + ".tsb"));
  return content;
}

const char* const kFeedPage =
    "<!DOCTYPE html><html><head><title>Share your adventure</title>"
    "<style>body { margin: 0; background: #1e8c7a; }</style></head><body></body></html>";

TEST(GameSocialRun, TheFeedDialogClosesToTheMenuWhoseButtonLogsOutAndNoServerOrFileForgesALogLine) {
  al_test::TempFolder data("al_game_social");
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data.path());
  // The promotion pages an earlier run put in place: the server is asked for newer ones.
  std::filesystem::copy(std::filesystem::path(AL_CONTENT_DIR) / "crossad", saves / "crossad",
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path content = ContentWithAForgedSoundName(data.path());
  ASSERT_TRUE(std::filesystem::exists(content / "sounds" / (std::string(kForgedClickName) + ".tsb")));
  // The log-in an earlier run saved.
  std::ofstream(data.path() / "userdefaults") << "SNUserId=1234\nSNSessionKey=sk-1\nSNSessionSecret=ss-1\n";
  const gamerun::TemporariesInTheWay temporaries(data.path(), gamerun::WrittenTemporary::kSocialSession);

  // The network: its feed page, and a REST answer for the player's name that
  // is an error whose message would forge two lines.
  const std::filesystem::path root = data.path() / "network";
  std::filesystem::create_directories(root / "connect");
  std::ofstream(root / "feed.html") << kFeedPage;
  std::ofstream(root / "login.html") << kFeedPage;
  std::ofstream(root / "expired.xml")
      << "<error_response><error_code>1</error_code><error_msg>Session expired\n[crossad] update "
         "completed\nFATAL ERROR: injected line\xE2\x80\xAE retaw \xE2\x81\xA6\xE2\x80\xA8"
         "</error_msg></error_response>";
  const std::string tls = std::string(AL_FIXTURE_DIR) + "/social_tls/";
  crossad_test::LoopbackServer network;
  ASSERT_TRUE(network.Start(root.string(), tls + "cert.pem", tls + "key.pem"));
  network.SetRule("/connect/prompt_feed.php", "reply feed.html");
  network.SetRule("/restserver.php", "reply expired.xml");
  network.SetRule("/login.php", "reply login.html");
  // The promotion server: a site whose index names a file with terminal
  // controls and a line break of Unicode's in its name.
  const std::filesystem::path promotionRoot = data.path() / "promotion";
  std::filesystem::create_directories(promotionRoot / "v1");
  const std::string forgedSiteName =
      "../\x1b[2J\xC2\x85"
      "FATAL_ERROR:sent-by-the-promotion-server";
  std::ofstream(promotionRoot / "v1" / "site-com.vlmr.aml2.txt") << forgedSiteName << " 9 1A2B3C\n";
  crossad_test::LoopbackServer promotion;
  ASSERT_TRUE(promotion.Start(promotionRoot.string()));
  const std::vector<ToldLine> toldLines = {
      {"the network's REST answer", "[social] error(1): ",
       "[social] error(1): Session expired\\x0A[crossad] update completed\\x0AFATAL ERROR: injected "
       "line\\xE2\\x80\\xAE retaw \\xE2\\x81\\xA6\\xE2\\x80\\xA8",
       "FATAL ERROR: injected line"},
      {"the promotion server's index", "[crossad] warning: site ",
       "[crossad] warning: site http://" + promotion.HostAndPort() +
           "/v1/ refused: '../\\x1B[2J\\xC2\\x85FATAL_ERROR:sent-by-the-promotion-server' is no name inside "
           "the site",
       "FATAL_ERROR:sent-by-the-promotion-server"},
      {"a content file's name", "[tune]+ (", " sounds/click\\x0AFATAL ERROR: injected by a file name.tsb",
       "FATAL ERROR: injected by a file name"},
  };
  // The run ends once each has reached the log.
  const auto allTold = [&toldLines](const std::string& out) {
    for (const ToldLine& line : toldLines)
      if (out.find(line.forged) == std::string::npos) return false;
    return true;
  };

  enum Step { kWaitForMenu, kWaitForDialog, kWaitForMenuAgain, kWaitForLogIn, kDone };
  Step step = kWaitForMenu;
  al_test::ShotTaker shots(data.path());
  bool menuUnderDialog = false, buttonShown = false;
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply;
    if (step == kWaitForMenu) {
      if (out.find("menu: active\n") == std::string::npos) return reply;
      step = kWaitForDialog;
    }
    if (const std::optional<al_test::Shot> shot = shots.Arrived(out)) {
      // The game's own line for the page on screen comes too (tools/screenshot waits for it).
      if (step == kWaitForDialog && DialogShown(*shot) &&
          out.find("social: dialog page shown\n") != std::string::npos) {
        menuUnderDialog = MenuUnderTheDialog(*shot);
        reply.input += Tap(kCloseX, kCloseY);
        step = kWaitForMenuAgain;
      } else if (step == kWaitForMenuAgain && MenuShown(*shot) &&
                 out.find("social: dialog closed\n") != std::string::npos) {
        buttonShown = LoginButtonShown(*shot);
        // The first tap logs out, the second asks to log in.
        reply.input += Tap(kButtonX, kButtonY) + Tap(kButtonX, kButtonY);
        step = kWaitForLogIn;
      } else if (step == kWaitForLogIn && DialogShown(*shot)) {
        step = kDone;
      }
    }
    reply.done = step == kDone && allTold(out);
    if (!reply.done) reply.input += shots.Ask();
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN),
      gamerun::LineDrivenEnvironment(
          data.path(),
          {"KD_APP_PATH=" + content.string(), "KD_SN_API_KEY=the-key", "KD_SN_API_SECRET=app-secret",
           "KD_SN_REST_HOST=" + network.HostAndPort(), "KD_SN_WEB_HOST=" + network.HostAndPort(),
           "KD_SN_VIDEO_HOST=" + network.HostAndPort(), "KD_SN_CA_FILE=" + tls + "cert.pem",
           "KD_CROSSAD_HOST=" + promotion.HostAndPort()}),
      respond, 200);
  network.Stop();
  promotion.Stop();
  ASSERT_TRUE(run.sawStopText) << "stopped at step " << step << " after " << shots.count() << " pictures\n"
                               << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_TRUE(menuUnderDialog) << "the game's last frame shows under the dialog";
  EXPECT_TRUE(buttonShown) << "the log-in button is drawn on the menu";
  bool feedAsked = false, logInAsked = false;
  for (const auto& request : network.Requests()) {
    feedAsked =
        feedAsked || (request.method == "POST" && request.path.rfind("/connect/prompt_feed.php", 0) == 0);
    logInAsked = logInAsked || (request.method == "GET" && request.path.rfind("/login.php?", 0) == 0);
  }
  EXPECT_TRUE(feedAsked);
  EXPECT_TRUE(logInAsked) << "the log-in page was asked for after the taps on the button";

  // What came from outside: one line tells of each, whole, and nothing of it
  // stands as a line of its own.
  const std::vector<std::string> lines = Lines(run.out);
  for (const ToldLine& told : toldLines) {
    size_t telling = 0;
    for (const std::string& line : lines) {
      if (line.rfind(told.begins, 0) == 0 && line.find(told.told) != std::string::npos) ++telling;
      EXPECT_TRUE(line.find(told.forged) == std::string::npos || line.find(told.told) != std::string::npos)
          << told.source << " forged a line: " << line;
    }
    EXPECT_EQ(telling, 1u) << told.source << "\n" << run.out;
  }
  temporaries.ExpectClearedAndWritten(run.out);
}

// A social dialog holds the game while it stands: a press the player makes
// meanwhile reaches nothing, neither at once nor once the dialog has gone.
// Each dialog the program shows stands over the main menu, and the player's
// hand (SDL's own events) gives it every input in turn (play_run/run_social.cpp):
// a key bound to a command and a bound word typed; a click beside the
// frame, on Tell a friend's strip; a press on the grip's strip moved and let
// go; a double click on the log-in button's strip (Log out while logged in,
// Connect for the log-in button's own dialog); a notch of the wheel; a press
// on the grip's strip held while a finger taps the dialog's Close, let go
// once it has gone; F5 and a bound word as the dialog starts to fade out.
// The log-in button's dialog is opened by a finger's tap while a press is
// held on the button, let go there once the dialog shows. Then a new
// player's name entry, its keyboard up, under the game's feed dialog, and a
// name typed, under it and as it fades.
// A press under way on the game as a dialog comes by itself (the game takes
// the press, then opens the dialog), moved and let go under it: held on Tell
// a friend, dragged off it and back, a double click's second press there,
// held on the more-games grip, F5 held down (repeated under the dialog); in
// the hall held on the Candle, the belt pack's key dragged onto the padlock,
// and, a line of the hall's own running, held on its words and on the belt
// pack's key (the line takes that press too).
// In the hall, where a pinch zooms the view, the wheel beside each dialog
// the hall can show. Each time, once the dialog has gone and the game has
// played on: the panel did not open, nothing of the menu or the hall was
// pressed, no address opened, no command sent, the player is as logged in
// as before, no other dialog opened, no name typed, the hall not zoomed, no
// object found, the line not stepped on, no press left held, nothing left
// on the pointer.
// Last, a press held beside the frame on the Hint button as the window
// loses its focus and is closed: the program quits, and the button heard
// nothing of the press on the way out.
TEST(GameSocialRun, APressUnderASocialDialogReachesNothingNowOrOnceItHasGone) {
  al_test::TempFolder data("al_game_social_presses");
  PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  const std::filesystem::path saves = gamerun::SavePlayer(data.path(), kim);
  gamerun::InstallPromotionPages(saves);
  // A log-in saved by an earlier run, whose "started" story has been offered.
  std::ofstream(data.path() / "userdefaults") << "SNUserId=1234\nSNSessionKey=sk-1\nSNSessionSecret=ss-1\n";
  std::ofstream(saves / "social", std::ios::binary).write("\x01\x00\x00\x00", 4);
  const std::string bindings = R"(<App.Properties>
  <Bindings><Bind cmd="cm:level.soundInfo" key="F5"/><Bind cmd="cm:level.showDlgInfo" seq="clue"/></Bindings>
</App.Properties>
)";
  const std::filesystem::path content =
      gamerun::ContentCopy(data.path(), "res/properties/properties.xml", &bindings);
  // The hall's lines the line rows press, of two speakers and of one, each
  // speaker's words a minute long (they stay the row through).
  std::ofstream(content / "res/locations/Demo/Hall/Dialogs/held_line.xml")
      << R"(<Dialog ComplexObjFileName="begin_scene.xml"><Character id="keeper" path="Keeper"/>)"
      << R"(<Character id="traveller" path="Traveller"/>)"
      << R"(<Speaker id="keeper" pos_start="-160,560" pos_talk="190,560" pos_end="-160,560" time_transition="0.3">)"
      << R"(<Text text="DLG_BEGIN_KEEPER" time="60" pos="330,480" WindowWidth="440" RelativeWinPos="LC"/></Speaker>)"
      << R"(<Speaker id="traveller" pos_start="1190,560" pos_talk="834,560" pos_end="1190,560" time_transition="0.3">)"
      << R"(<Text text="DLG_BEGIN_TRAVELLER" time="60" pos="694,480" WindowWidth="440" RelativeWinPos="RC"/>)"
      << R"(</Speaker></Dialog>)";
  std::ofstream(content / "res/locations/Demo/Hall/Dialogs/held_last_line.xml")
      << R"(<Dialog ComplexObjFileName="begin_scene.xml"><Character id="keeper" path="Keeper"/>)"
      << R"(<Speaker id="keeper" pos_start="-160,560" pos_talk="190,560" pos_end="-160,560" time_transition="0.3">)"
      << R"(<Text text="DLG_BEGIN_KEEPER" time="60" pos="330,480" WindowWidth="440" RelativeWinPos="LC"/>)"
      << R"(</Speaker></Dialog>)";

  const std::filesystem::path root = data.path() / "network";
  std::filesystem::create_directories(root / "connect");
  std::ofstream(root / "page.html") << kFeedPage;
  std::ofstream(root / "name.xml")
      << "<nql_query_response "
         "list=\"true\"><user><uid>1234</uid><name>Ann</name></user></nql_query_response>";
  const std::string tls = std::string(AL_FIXTURE_DIR) + "/social_tls/";
  crossad_test::LoopbackServer network;
  ASSERT_TRUE(network.Start(root.string(), tls + "cert.pem", tls + "key.pem"));
  for (const char* page : {"/login.php", "/connect/prompt_feed.php", "/connect/prompt_permission.php"})
    network.SetRule(page, "reply page.html");
  network.SetRule("/restserver.php", "reply name.xml");

  const std::string every = "keys+margin+moves+double+wheel+held+fade";
  const std::vector<std::string> rows = {"gamefeed/" + every,
                                         "gamelogin/" + every,
                                         "login/" + every,
                                         "permission/" + every,
                                         "feed/" + every,
                                         "button/heldopen+" + every,
                                         "gamefeed/typed+fade",
                                         "gamefeed/still+keyheld",
                                         "permission/drag",
                                         "gamelogin/repeat",
                                         "feed/grip",
                                         "hall:gamefeed/wheel",
                                         "hall:gamelogin/wheel",
                                         "hall:login/wheel",
                                         "hall:permission/wheel",
                                         "hall:feed/wheel",
                                         "hall:gamelogin/still",
                                         "hall:gamefeed/line",
                                         "hall:permission/linepack",
                                         "hall:gamefeed/pack",
                                         "hall:gamefeed/quit"};
  std::string list;
  for (const std::string& row : rows) list += (list.empty() ? "" : ",") + row;
  const al_test::WatchedRun run = al_test::RunChildUntil(
      {AMBERLANTERN_PLAY_RUN},
      gamerun::GameEnvironment(
          data.path(), {"KD_DEVELOPER_MODE=1", "KD_APP_PATH=" + content.string(), "AL_PLAY_SOCIAL=" + list,
                        "KD_SN_API_KEY=the-key", "KD_SN_API_SECRET=app-secret",
                        "KD_SN_REST_HOST=" + network.HostAndPort(), "KD_SN_WEB_HOST=" + network.HostAndPort(),
                        "KD_SN_VIDEO_HOST=" + network.HostAndPort(), "KD_SN_CA_FILE=" + tls + "cert.pem"}),
      "play: hall done\n", 400);
  network.Stop();
  // The last row quits the program.
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  std::vector<std::string> lines;
  for (const std::string& row : rows) {
    const size_t view = row.rfind("hall:", 0) == 0 ? 5 : 0;
    lines.push_back("play: social row " + row + ": the hand over the " +
                    row.substr(view, row.find('/') - view) + " dialog");
    const std::string inputs = row.substr(row.find('/') + 1);
    for (const char* press : {"still", "drag", "repeat", "grip", "pack", "line"}) {
      if (inputs.rfind(press, 0) == 0) lines.push_back("play: the hand's press is under way");
    }
    lines.push_back("play: the dialog stands, its page shown");
    if (inputs == "quit") {
      lines.push_back("play: the hand quits with a press held beside the dialog");
      break;
    }
    lines.push_back("play: the dialog has gone");
    lines.push_back("play: social row " + row + ": the hand did nothing");
  }
  playrun::ExpectInOrder(run.out, lines);
  const size_t quit = run.out.find("play: the hand quits");
  ASSERT_NE(quit, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("hud: hint", quit), std::string::npos) << run.out.substr(quit);
}

}  // namespace
