#include "standin/environment_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standin/console.h"
#include "standin/log_text.h"

namespace standin {
namespace {

const char* valueOf(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

[[noreturn]] void refuse(const char* name, const char* value, const std::string& takes) {
  const std::string line =
      std::string(name) + " is '" + logSafe(value) + "': it takes " + takes + "\n";
  consoleWrite(line.data(), line.size());
  // Nothing has started that needs ending: the refusal comes as the setting
  // is first read, at start-up.
  std::_Exit(2);
}

}  // namespace

std::optional<int> settingChoice(const char* name, std::initializer_list<const char*> choices) {
  const char* value = valueOf(name);
  if (!value) return std::nullopt;
  std::string takes;
  int index = 0;
  for (const char* choice : choices) {
    if (std::strcmp(value, choice) == 0) return index;
    if (index > 0) takes += index + 1 == static_cast<int>(choices.size()) ? " or " : ", ";
    takes += choice;
    ++index;
  }
  refuse(name, value, takes);
}

std::optional<unsigned long long> settingWholeNumber(const char* name, unsigned long long max) {
  const char* value = valueOf(name);
  if (!value) return std::nullopt;
  const std::string takes = "a whole number from 0 to " + std::to_string(max);
  if (std::strspn(value, "0123456789") != std::strlen(value)) refuse(name, value, takes);
  errno = 0;
  const unsigned long long number = std::strtoull(value, nullptr, 10);
  if (errno == ERANGE || number > max) refuse(name, value, takes);
  return number;
}

std::optional<double> settingSeconds(const char* name) {
  const char* value = valueOf(name);
  if (!value) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(value, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || std::strspn(value, "0123456789.") != std::strlen(value))
    refuse(name, value, "a number of seconds, 0 or more");
  return seconds;
}

}  // namespace standin
