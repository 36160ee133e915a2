/*
 * Reads the program's settings from the environment through one table that says what each may be.
 * A public reader names a setting, described finds its entry, and the reader for its kind returns
 * the value, returns nothing when it is unset or empty, or ends the process through refuse.
 * checkSettings runs the same readers over the table, so start-up and later reads judge a value
 * alike. Values are not cached.
 */
#include "standin/environment_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standin/console.h"
#include "standin/log_text.h"

namespace standin {
namespace {

enum class Kind { kChoice, kWholeNumber, kSeconds, kPath };

struct Setting {
  const char* name;
  Kind kind;
  std::vector<const char*> choices;  // kChoice, in the order their readers map them
  unsigned long long largest = 0;    // kWholeNumber
};

// Every setting of the program, whichever layer reads it.
const std::vector<Setting>& settings() {
  // Callers get only a choice's index, so inserting or reordering choices changes what their
  // comparisons mean; new ones belong at the end.
  static const std::vector<Setting> all = {
      {"AL_STANDIN_INPUT", Kind::kChoice, {"stdin", "script", "sdl"}},
      {"AL_STANDIN_DEVICE", Kind::kChoice, {"phone", "tablet"}},
      {"AL_STANDIN_SCALE", Kind::kChoice, {"1", "2"}},
      {"AL_STANDIN_REFRESH_HZ", Kind::kWholeNumber, {}, 240},
      {"AL_STANDIN_GAME_SERVICE", Kind::kChoice, {"signed-in", "refused", "offline", "cancelled", "unsupported"}},
      {"AL_VECTOR_LEVEL", Kind::kChoice, {"avx512", "avx2", "sse4", "baseline"}},
      {"AL_GAME_TRACE", Kind::kChoice, {"0", "1"}},
      {"AL_RANDOM_SEED", Kind::kWholeNumber, {}, 4294967295ull},
      {"AL_FRAME_STEP_MS", Kind::kWholeNumber, {}, 60000},
      {"AL_SCREENSHOT", Kind::kPath, {}},
      {"AL_SCREENSHOT_CUTSCENE", Kind::kSeconds, {}},
  };
  return all;
}

// An empty variable counts as unset. The text belongs to the environment and is not copied.
const char* valueOf(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

void writeLine(const std::string& line) {
  consoleWrite(line.data(), line.size());
}

[[noreturn]] void refuse(const char* name, const char* value, const std::string& takes) {
  writeLine(std::string(name) + " is '" + logSafe(value) + "': it takes " + takes + "\n");
  // Nothing has started that needs ending: the refusal comes as the program
  // starts (checkSettings), or as a test reads the setting.
  std::_Exit(2);
}

// A reader asking for a setting not described above is a fault of the program.
const Setting& described(const char* name, Kind kind) {
  // Name and kind must both match, so asking settingSeconds for a whole-number setting aborts too.
  for (const Setting& setting : settings()) {
    if (std::strcmp(setting.name, name) == 0 && setting.kind == kind) return setting;
  }
  writeLine(std::string("no setting ") + name + " of that kind is described\n");
  std::abort();
}

std::optional<int> readChoice(const Setting& setting) {
  const char* value = valueOf(setting.name);
  if (!value) return std::nullopt;
  std::string takes;
  const int count = static_cast<int>(setting.choices.size());
  for (int index = 0; index < count; ++index) {
    if (std::strcmp(value, setting.choices[index]) == 0) return index;
    // Builds the list for the refusal as it searches: "stdin, script or sdl".
    if (index > 0) takes += index + 1 == count ? " or " : ", ";
    takes += setting.choices[index];
  }
  refuse(setting.name, value, takes);
}

std::optional<unsigned long long> readWholeNumber(const Setting& setting) {
  const char* value = valueOf(setting.name);
  if (!value) return std::nullopt;
  const std::string takes = "a whole number from 0 to " + std::to_string(setting.largest);
  // strtoull alone would accept leading spaces and signs, and would turn "-1" into a huge number.
  if (std::strspn(value, "0123456789") != std::strlen(value)) refuse(setting.name, value, takes);
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // refuse a good value.
  errno = 0;
  const unsigned long long number = std::strtoull(value, nullptr, 10);
  if (errno == ERANGE || number > setting.largest) refuse(setting.name, value, takes);
  return number;
}

std::optional<double> readSeconds(const Setting& setting) {
  const char* value = valueOf(setting.name);
  if (!value) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(value, &end);
  // Each test catches what others let through: "1.5.2" has only allowed characters but stops
  // strtod at the second dot, while "1e3" parses fully and fails on its "e".
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
      std::strspn(value, "0123456789.") != std::strlen(value))
    refuse(setting.name, value, "a number of seconds, 0 or more");
  return seconds;
}

}  // namespace

void checkSettings() {
  for (const Setting& setting : settings()) {
    switch (setting.kind) {
      case Kind::kChoice:
        readChoice(setting);
        break;
      case Kind::kWholeNumber:
        readWholeNumber(setting);
        break;
      case Kind::kSeconds:
        readSeconds(setting);
        break;
      case Kind::kPath:
        break;
    }
  }
}

std::optional<int> settingChoice(const char* name) {
  return readChoice(described(name, Kind::kChoice));
}

std::optional<unsigned long long> settingWholeNumber(const char* name) {
  return readWholeNumber(described(name, Kind::kWholeNumber));
}

std::optional<double> settingSeconds(const char* name) {
  return readSeconds(described(name, Kind::kSeconds));
}

const char* settingPath(const char* name) {
  return valueOf(described(name, Kind::kPath).name);
}

}  // namespace standin
