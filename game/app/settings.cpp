/*
 * Fills the global tuning record from an XML file and derives sound panning and difficulty indexes
 * for its users. The file reader opens the document, the parser loop picks out the top-level
 * settings elements, and each of those is applied field by field straight into the record. Nothing
 * is rolled back, so values applied before a parse fault stay, and a later element overrides an
 * earlier one.
 */
#include "game/app/settings.h"

#include <algorithm>
#include <cmath>

#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"

GameSettings Settings;

namespace {

// One float: plain decimal only; anything else leaves the field.
void ReadFloat(const XMLElement& element, const char* name, float& field) {
  ParseFloat(AttrText(element, name), &field);
}

// Up to two values, from the start and after a comma; an empty text leaves
// both, a text without a comma sets only the first.
void ReadPair(const XMLElement& element, const char* name, float (&pair)[2]) {
  ParseFloatList(AttrText(element, name), pair, 2);
}

// An element inside another one has a non-empty section and is passed over, even when it bears the
// same name.
bool IsTopLevelSettings(const XMLElement& element) {
  return (element.kind == XMLElement::kStart || element.kind == XMLElement::kText) &&
         element.section.empty() && element.value == "Settings";
}

}  // namespace

int DifficultyIndex(int difficulty) {
  // A profile with no difficulty chosen (-1) therefore uses the easy values at index 0.
  return std::clamp(difficulty, 0, 1);
}

float BoardPan(float x) {
  // Reads the global record at each call, so the pan follows the file's coefficient once that is
  // loaded and the built-in 0.15 before.
  return BoardPan(x, Settings.PanaramaCoefficient);
}

float BoardPan(float x, float factor) {
  // The board's centre, 512, gives 0; with a factor of 0.15, x = 768 gives 0.5 x 0.15 = 0.075 and
  // x = 0 gives -0.15.
  const float pan = (x / 1024.0f * 2.0f - 1.0f) * factor;
  // Clamping would let a NaN through, as its comparisons with the limits are false, so it becomes
  // a centred sound here.
  if (std::isnan(pan)) return 0.0f;
  return std::clamp(pan, -1.0f, 1.0f);
}

void ApplySettingsElement(const XMLElement& element, GameSettings& settings) {
  ReadPair(element, "TaskListPosLeftTop", settings.TaskListPosLeftTop);
  ReadPair(element, "TaskListPosLeftBottom", settings.TaskListPosLeftBottom);
  // The line count falls to 0 when the element does not give a number.
  settings.TaskList_MaxNumLines = ParseIntOr(AttrText(element, "TaskList_MaxNumLines"), 0);
  // The radius goes back to 1 when not given, so a second element that omits it undoes the first
  // one's value; the plain floats and pairs keep theirs.
  settings.HintRadius = ParseIntOr(AttrText(element, "HintRadius"), 1);
  ReadPair(element, "HintFillUpTime", settings.HintFillUpTime);
  ReadPair(element, "HintTimeStep", settings.HintTimeStep);
  ReadPair(element, "SkipPuzzleFillUpTime", settings.SkipPuzzleFillUpTime);
  ReadPair(element, "SkipPuzzleTimeStep", settings.SkipPuzzleTimeStep);
  ReadFloat(element, "OpenContainerTime", settings.OpenContainerTime);
  ReadFloat(element, "TimeBetweenIllumination", settings.TimeBetweenIllumination);
  ReadFloat(element, "CircleSpeed", settings.CircleSpeed);
  ReadFloat(element, "CircleDelay", settings.CircleDelay);
  ReadFloat(element, "ChildKeyObjFoundDelay", settings.ChildKeyObjFoundDelay);
  ReadFloat(element, "PuzzleFadeTime", settings.PuzzleFadeTime);
  // Channels not given are 0, so an absent colour is 0, 0, 0, 0.
  settings.PuzzleFadeColor = ParseColor(AttrText(element, "PuzzleFadeColor"));
  ReadFloat(element, "PanaramaCoefficient", settings.PanaramaCoefficient);
  ReadFloat(element, "TooltipDelay", settings.TooltipDelay);
  ReadFloat(element, "TaskFadeTime", settings.TaskFadeTime);
  ReadFloat(element, "ShowDialogTime", settings.ShowDialogTime);
  // Parsing an absent colour would give 0, 0, 0, 0 and make dialog text transparent, so the former
  // colour is kept unless the attribute is there.
  if (HasAttr(element, "DefaultDialogTextColor")) {
    settings.DefaultDialogTextColor = ParseColor(AttrText(element, "DefaultDialogTextColor"));
  }
}

bool ReadSettings(XMLParser& parser, GameSettings& settings, const std::function<void()>& step) {
  XMLElement element;
  bool read = false;
  while (parser.NextElement(element)) {
    // Progress advances for unrelated elements too, and before the element is applied. The test
    // allows an empty function, which would throw if called.
    if (step) step();
    if (IsTopLevelSettings(element)) {
      ApplySettingsElement(element, settings);
      read = true;
    }
  }
  return read;
}

bool ReadSettingsFile(const std::string& path, GameSettings& settings, const std::function<void()>& step) {
  XMLParser parser;
  if (!parser.OpenFile(path)) {
    ReportContentError("%s: cannot be opened; the settings keep their defaults", path.c_str());
    return false;
  }
  const bool read = ReadSettings(parser, settings, step);
  // The fault is looked at first, so a file broken before its settings element is reported once,
  // as a fault. Either report still ends in true, because the file did open.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; the settings after it are left out", path.c_str(), fault.c_str());
  } else if (!read) {
    ReportContentError("%s: holds no Settings element; the settings keep their defaults", path.c_str());
  }
  return true;
}
