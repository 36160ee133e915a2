// The table of the pause run (AL_PLAY_HALL=pause, run_pause.cpp): each
// pause, how the lines name it, the rows (a pause, and one opened within
// it), and the files of the lines it watches.
#pragma once

#include <cstddef>

namespace playrun::pauses {

enum Pause : int {
  kPauseOpening,
  kPauseQuestion,
  kPauseFocusOverQuestion,
  kPauseHallThings,
  kPauseOptions,
  kPauseMenuLine,
  kPauseAchievements,
  kPauseMainMenu,
  kPauseCabinetStart,
  kPauseHintLine,
  kPauseSkipQuestion,
  kPauseFocusOverSkip,
  kPauseWinDelay,
  kPauseClosingWords,
  kPauseOilFlight,
  kPauseCoinFlight,
  kPauseHintFlight,
  kPauseLevelSwitch,
};

// How each pause is named in the lines.
inline constexpr const char* kPauseNames[] = {
    "a focus loss, the menu opening",
    "the tutorials' question",
    "a focus loss over the tutorials' question",
    "a focus loss, the menu opening",
    "the options window",
    "Menu",
    "the achievements window",
    "the main-menu question",
    "Menu",
    "the goal window",
    "the skip question",
    "a focus loss over the skip question",
    "a focus loss, the menu opening",
    "a focus loss, the menu opening",
    "Menu",
    "a focus loss, the menu opening",
    "a focus loss, the menu opening",
    "a focus loss, the menu opening",
};

// A row: a pause, and the pause opened within it while it stands (-1: none).
struct PauseRow {
  int pause;
  int inner;
};
inline constexpr PauseRow kPauseRows[] = {
    {kPauseOpening, -1},    {kPauseQuestion, kPauseFocusOverQuestion},
    {kPauseHallThings, -1}, {kPauseOptions, -1},
    {kPauseMenuLine, -1},   {kPauseAchievements, -1},
    {kPauseMainMenu, -1},   {kPauseCabinetStart, -1},
    {kPauseHintLine, -1},   {kPauseSkipQuestion, kPauseFocusOverSkip},
    {kPauseWinDelay, -1},   {kPauseClosingWords, -1},
    {kPauseOilFlight, -1},  {kPauseCoinFlight, -1},
    {kPauseHintFlight, -1}, {kPauseLevelSwitch, -1},
};
// The rows the start of the game meets, before the developer commands.
inline constexpr size_t kOpeningRows = 2;

inline constexpr char kHallOpening[] = "Hall/Dialogs/dialog_begin.xml";
inline constexpr char kCandleLine[] = "Hall/Dialogs/tutorial_candle.xml";
inline constexpr char kTwoSpeakers[] = "Hall/Dialogs/two_speakers.xml";
inline constexpr char kCabinetOpening[] = "Cabinet/Dialogs/dialog_begin.xml";
inline constexpr char kGoalLine[] = "dialog_minigame_hint.xml";
inline constexpr char kBoxClosing[] = "Box/Dialogs/dialog_end.xml";
// A board point where nothing is (above the book, left of the moon).
inline constexpr float kNothingX = 600.0f, kNothingY = 120.0f;
// The things the player finds before the coin, so that the hint after it
// has only the dry lantern's oil to lead to: a flight from the belt pack.
inline constexpr const char* kFoundBeforeCoin[] = {"Candle", "Book", "Cup", "Drawer", "Coin"};
// The content copy's way down to the cellar, from the hall.
inline constexpr char kTrapdoor[] = "Trapdoor";
// A step of setting up waits this long at the most (game seconds).
inline constexpr float kSetUpWithin = 15.0f;

}  // namespace playrun::pauses
