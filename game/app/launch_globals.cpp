/*
 * Defines the launch globals and derives the credits figures by scaling distances on a 768-high
 * layout to the launch height. Those figures are fixed once computed; only the dialog offset has a
 * function here to recompute it. The credits table has a set length, so a string too many fails to
 * compile, while a missing one leaves an empty string at the end and shifts the lines after the
 * gap.
 */
#include "game/app/launch_globals.h"

#include "engine/app_props.h"
#include "engine/game_cpu.h"
#include "engine/kbd_binds.h"

const char* AppTitle = "Amber Lantern 2";
const std::string EmptyString;

// Line numbers matter to the credits screen: the header block is lines 1-14,
// the first section heading stands alone at line 16, the framework heading is
// at 62 and the second section heading at 72; every block follows one empty
// line.
const std::array<std::string, kCreditsLineCount> CreditsText = {
    "",
    // Header block, lines 1-14.
    "Amber Lantern 2",
    "",
    "A hidden-object adventure",
    "",
    "(c) the Amber Lantern team.",
    "All rights reserved.",
    "",
    "Published by its own team",
    "",
    "Made with our own engine,",
    "framework and sound system.",
    "",
    "Thank you for playing!",
    "",
    "",
    "iPhone adaptation",
    "",
    "Producers",
    "The project lead",
    "The review desk",
    "",
    "Programmers",
    "The platform crew",
    "The engine crew",
    "The gameplay crew",
    "",
    "Designers",
    "The level desk",
    "The puzzle desk",
    "The story desk",
    "The menu desk",
    "The tutorial desk",
    "The balance desk",
    "",
    "Artists",
    "The backdrop painters",
    "The object painters",
    "The character painters",
    "The animators",
    "The particle crew",
    "The font crew",
    "The icon crew",
    "",
    "QA",
    "The test writers",
    "The fuzzing crew",
    "The sanitizer watch",
    "The fixture makers",
    "The benchmark crew",
    "The content checkers",
    "The release checkers",
    "",
    "System Administrators",
    "The build crew",
    "The CI crew",
    "",
    "Management",
    "The project lead - Director",
    "The review desk - Producer",
    "The planning desk - Scheduler",
    "",
    "Technology",
    "Sound: the team's own mixer,",
    "effects and codecs.",
    "Application framework:",
    "the team's own widgets,",
    "renderer and fonts.",
    "Engine: our own scene graph,",
    "animations and particles.",
    "Built for Linux on open libraries.",
    "",
    "Original game",
    "",
    "Executive Producers",
    "The project lead",
    "The planning desk",
    "",
    "Programming",
    "The platform crew",
    "The engine crew",
    "The gameplay crew",
    "",
    "Art Design",
    "The backdrop painters",
    "The object painters",
    "The character painters",
    "The animators",
    "The particle crew",
    "The icon crew",
    "",
    "Sound and music",
    "The sound crew",
    "The music crew",
    "The mixing desk",
    "",
    "Special Thanks",
    "Everyone who tested the game",
    "Our families",
    "The open-source community",
    "You, the player",
};

// Kept as a float, since the speed is about 20.83 at height 320 and truncating it would slow the
// text.
const float CreditsScrollSpeed = static_cast<float>(kLaunchScreenHeight) * 50.0f / 768.0f;
// Multiplied before dividing, because 155 / 768 alone is 0 in integers; 49600 / 768 gives 64.
const int CreditsTopLimit = kLaunchScreenHeight * 155 / 768;
// Truncates to 236, which is 172 below the top limit.
const int CreditsRestartY = kLaunchScreenHeight * 568 / 768;

// DialogTopOffset is a reference to MenuOffsetY, so this moves the menus too. A height of 768
// gives exactly 100.
void UpdateDialogTopOffset(int screenHeight) {
  DialogTopOffset = screenHeight * 100 / 768;
}

namespace {
// Built here, in this order, with their pointers set right after.
Orix::GameCPU commandDispatcher;
Tarn::KbdBinds keyBindings;
Tarn::AppProps appProperties;
}  // namespace

// These pointers do not own their objects and must not be deleted: the objects are static, and the
// program destroys them at exit in reverse order of construction. Other files need the pointers
// because the objects' own names are local to this one.
Orix::GameCPU* CommandDispatcher = &commandDispatcher;
Tarn::KbdBinds* KeyBindings = &keyBindings;
Tarn::AppProps* AppProperties = &appProperties;

// The argument is fixed, so the generator is built the same way in every run.
Orix::Random AquariumRandom(7);

// Integer division truncates towards zero, so -16320 / 768 gives -21 and not -22.
const int ScreenTextOffset = -(kLaunchScreenHeight * 51) / 768;

std::array<Stage::TRect<int>, kAchievementIconCount> AchievementIconRects{};
