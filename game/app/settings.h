// The game's tuning values read from "res/locations/Settings.xml": one global
// record with built-in defaults, filled while the game loads and read by the
// boards, objects, buttons, task list and dialogs.
#pragma once

#include <functional>
#include <string>

#include "framework/color.h"

struct XMLElement;
class XMLParser;

struct GameSettings {
  // Pairs marked per difficulty: [0] easy, [1] hard, indexed through
  // DifficultyIndex.
  float TaskListPosLeftTop[2] = {0.0f, 0.0f};
  float TaskListPosLeftBottom[2] = {0.0f, 0.0f};
  // Users must cope with 0: a "Settings" element without it sets it to 0.
  int TaskList_MaxNumLines = 5;
  int HintRadius = 1;
  float HintFillUpTime[2] = {0.0f, 0.0f};        // per difficulty
  float HintTimeStep[2] = {0.0f, 0.0f};          // per difficulty
  float SkipPuzzleFillUpTime[2] = {0.0f, 0.0f};  // per difficulty
  float SkipPuzzleTimeStep[2] = {0.0f, 0.0f};    // per difficulty
  float OpenContainerTime = 1.0f;
  float TimeBetweenIllumination = 0.0f;
  float CircleSpeed = 40.0f;
  float CircleDelay = 0.0f;
  float ChildKeyObjFoundDelay = 0.0f;
  float PuzzleFadeTime = 5.0f;
  Color PuzzleFadeColor{0, 0, 0, 200};
  float PanaramaCoefficient = 0.15f;
  float TooltipDelay = -1.0f;
  float TaskFadeTime = 1.0f;
  float ShowDialogTime = 100.0f;
  Color DefaultDialogTextColor{0, 0, 0, 255};
};

// The one record, with its defaults from launch.
extern GameSettings Settings;

inline constexpr const char* kSettingsFileName = "Settings.xml";

// A profile's difficulty (-1 not chosen, 0 easy, 1 hard) as an index of the
// per-difficulty pairs: clamped to 0..1.
int DifficultyIndex(int difficulty);

// Stereo pan of a sound at board x (0..1024):
// clamp((x / 1024 x 2 - 1) x PanaramaCoefficient, -1, 1).
float BoardPan(float x);
// The same with another factor: clamp((x / 1024 x 2 - 1) x factor, -1, 1).
float BoardPan(float x, float factor);

// Applies one "Settings" element: every attribute by its type; what an
// attribute leaves unchanged, resets or requires is per field (see the .cpp).
void ApplySettingsElement(const XMLElement& element, GameSettings& settings);

// Reads an opened document into the record, as ReadSettingsFile; true when
// it held a "Settings" element.
bool ReadSettings(XMLParser& parser, GameSettings& settings, const std::function<void()>& step);
// Reads the file into the record: only top-level "Settings" elements apply,
// in file order. step runs after every element fetched (the loading
// progress). A missing file changes nothing; a parse error keeps what was
// applied before it; each, and a file without a "Settings" element, is told
// as a content error. False when the file could not be opened.
bool ReadSettingsFile(const std::string& path, GameSettings& settings, const std::function<void()>& step);
