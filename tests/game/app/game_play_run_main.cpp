// The game as the player's program, with a player in it: the game's own
// start-up and content, and a script that acts once a frame on what is on
// screen (playrun::ScriptedGame, tests/game/app/play_run/). Every run makes
// the same start (start.cpp): Play, the difficulty, the "Demo" location, the
// tutorials' question, a picture of the "Hall" level; then, with no run
// chosen, the developer commands (KD_DEVELOPER_MODE=1). A switch chooses
// the run (driver.cpp, BeginRunInTheHall and BeginRunAfterTheCommands), and
// each run's steps are in a file of its own, whose top describes it:
//   AL_PLAY_HALL=walk     run_walk.cpp, walk_tutorials.cpp, walk_end.cpp
//   AL_PLAY_HALL=find     run_find.cpp (and the walk's files)
//   AL_PLAY_HALL=achieve  run_achieve.cpp (and the walk's files)
//   AL_PLAY_HALL=review   run_review.cpp (and the walk's files)
//   AL_PLAY_HALL=miss     run_miss.cpp
//   AL_PLAY_HALL=hint     run_hint.cpp, hint_flights.cpp
//   AL_PLAY_HALL=focus    run_focus.cpp
//   AL_PLAY_HALL=wheel    run_wheel.cpp
//   AL_PLAY_HALL=drag     run_drag.cpp, drag_glow.cpp
//   AL_PLAY_HALL=carry    run_carry.cpp
//   AL_PLAY_HALL=pack     run_pack.cpp
//   AL_PLAY_HALL=closeup  run_closeup.cpp, closeup_words.cpp
//   AL_PLAY_HALL=pause    run_pause.cpp, pause_steps.cpp, pause_things.cpp,
//                         pause_board_things.cpp, pause_heard.cpp (the start's first rows too)
//   AL_PLAY_HALL=piece    run_piece.cpp
//   AL_PLAY_HALL=stroke   run_stroke.cpp, stroke_magnet.cpp, stroke_dialog_taps.cpp,
//                         stroke_press.cpp
//   AL_PLAY_HALL=presses and gestures  run_presses.cpp
//   AL_PLAY_HALL=wrong    run_wrong.cpp
//   AL_PLAY_HALL=window   run_window.cpp
//   AL_PLAY_TUTORIAL      run_tutorial_quit.cpp
//   AL_PLAY_STANDALONE    run_standalone.cpp
//   AL_PLAY_BOX           run_box.cpp, box_dials.cpp
//   AL_PLAY_DOUBLE        run_double.cpp
//   AL_PLAY_PANEL         run_panel.cpp
//   AL_PLAY_SOCIAL        run_social.cpp (host_hand.h)
// The runs are written in the step language of step_language.cpp,
// close_ups.cpp, interruptions.cpp and frames.cpp; what every run watches
// is in driver.cpp and watches.cpp.
// Each step is printed as a "play: ..." line, and so is each content error
// ("play: content error: ..."); the run tests (game_*_run_test.cpp) read
// them, then close the window.
#include <cstdlib>
#include <string>

#include "game/app/game_entry.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/play/gameplay_setup.h"
#include "game/screens/screens_setup.h"
#include "platform/kd.h"
#include "standin/url_opener.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

KDint kdMain(KDint argc, char** argv) {
  // The screen the arguments ask for, as the game's own entry chooses it.
  SelectScreen(argc, argv);
  UpdateDialogTopOffset(ScreenSize::height);
  // Addresses the game opens (a more-games page, Tell a friend's mail) are
  // only recorded.
  if ((std::getenv("AL_PLAY_HALL") && std::string(std::getenv("AL_PLAY_HALL")) == "wheel") ||
      std::getenv("AL_PLAY_DOUBLE") || std::getenv("AL_PLAY_SOCIAL"))
    standin::setURLOpener(playrun::RecordOpened);
  auto* app = new playrun::ScriptedGame;
  InstallScreens(*app);
  InstallGameplay(*app);
  app->Init();
  app->Start();
  delete app;
  return 0;
}
