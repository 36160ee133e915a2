// Globals the game builds before its entry function runs and reaches by
// name: the title, the credits table and its screen figures, the engine's
// command dispatcher, key bindings and application properties (with their
// global pointers), the aquarium's random generator and the achievement
// icon rectangles. The settings record (settings.h), the string pool
// (string_pool.h) and the board camera (framework/view_rect.h) are globals
// of their own modules.
#pragma once

#include <array>
#include <string>

#include "engine/random.h"
#include "framework/stage_rect.h"
#include "game/app/screen_size.h"

namespace Orix {
class GameCPU;
}
namespace Tarn {
class AppProps;
class KbdBinds;
}  // namespace Tarn

// The logical screen in force when the launch figures are computed: the
// 480x320 default, before the entry reads "-2x".
inline constexpr int kLaunchScreenHeight = 320;

extern const char* AppTitle;
// Returned by accessors that have no name to give.
extern const std::string EmptyString;

inline constexpr size_t kCreditsLineCount = 101;
extern const std::array<std::string, kCreditsLineCount> CreditsText;
// Pixels the credits scroll per second.
extern const float CreditsScrollSpeed;
// The text restarts when its bottom passes above this line...
extern const int CreditsTopLimit;
// ...from this y.
extern const int CreditsRestartY;
// The offset of one credits-style screen's text.
extern const int ScreenTextOffset;

// Dialogs and menus place their windows this far from the top; the entry
// recomputes it for the 960x640 screen. One value with the menus' layout
// offset.
inline int& DialogTopOffset = MenuOffsetY;
// height x 100 / 768, truncated (41 at 320, 83 at 640); the other launch
// figures keep their 320-based values.
void UpdateDialogTopOffset(int screenHeight);

// The engine's service objects; the pointers are set as each is built.
extern Orix::GameCPU* CommandDispatcher;
extern Tarn::KbdBinds* KeyBindings;
extern Tarn::AppProps* AppProperties;

extern Orix::Random AquariumRandom;

inline constexpr size_t kAchievementIconCount = 14;
extern std::array<Stage::TRect<int>, kAchievementIconCount> AchievementIconRects;
