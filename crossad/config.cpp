#include "crossad/config.h"

#include <algorithm>
#include <cstring>

#include "crossad/library_state.h"
#include "crossad/text_utils.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

constexpr size_t kLineBufferSize = 4096;
constexpr size_t kSectionBufferSize = 16;
constexpr const char kBlanks[] = "\t\n\r ";

// A value may refer to other keys, even to itself; these bounds end the
// expansion of such chains while leaving ordinary nesting intact.
constexpr int kMaxReplacements = 64;
constexpr size_t kMaxExpandedLength = 8192;

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// Decides whether the lines after a section line apply. A name too long for
// the section buffer never matches.
bool SectionApplies(const char* line, const char* close) {
  char section[kSectionBufferSize];
  const size_t length = static_cast<size_t>(close - line - 1);
  if (length >= sizeof(section)) return false;
  std::memcpy(section, line + 1, length);
  section[length] = 0;
  return LocaleMatches(section);
}

// Copies the line that starts at `at` into the buffer as a line read into it
// would be: through its line feed, or as much as fits. Returns its length.
size_t NextLine(const std::string& text, size_t at, char* line, size_t size) {
  size_t length = std::min(text.size() - at, size - 1);
  if (const void* feed = std::memchr(text.data() + at, '\n', length))
    length = static_cast<size_t>(static_cast<const char*>(feed) - (text.data() + at)) + 1;
  std::memcpy(line, text.data() + at, length);
  line[length] = 0;
  return length;
}

void ApplySetting(const char* line, const char* equals, ConfigMap& map) {
  std::string key(line, static_cast<size_t>(equals - line));
  std::string value(equals + 1);
  Trim(value, kBlanks);
  ExpandVariables(value, map);
  map[key] = value;
}

}  // namespace

void PresetConfig(ConfigMap& map) {
  map.clear();
  map["site"] = ServerBaseUrl();
  map["udid"] = OrEmpty(envGet("KD_UDID"));
  map["os"] = OrEmpty(kdQueryAttribcv(KD_ATTRIB_PLATFORM));
}

bool ReadConfig(const char* path, ConfigMap& map) {
  KDFile* file = kdFopen(path, "rt");
  if (file == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't load %s\n", standin::logSafe(path).c_str());
    return false;
  }
  // Read whole before any of it applies: a file that never ends (a link to a
  // device, a huge sparse one) is refused after the most a configuration holds.
  std::string text;
  const KDint read = fileReadAtMost(file, kMaxConfigBytes, &text);
  kdFclose(file);
  if (read == KD_EFBIG) {
    kdLogMessagefKHR("[crossad] warning: %s refused: larger than %zu bytes\n", standin::logSafe(path).c_str(),
                     kMaxConfigBytes);
    return false;
  }
  if (read != 0) {
    kdLogMessagefKHR("[crossad] warning: can't read %s\n", standin::logSafe(path).c_str());
    return false;
  }
  char line[kLineBufferSize];
  bool applies = true;
  for (size_t at = 0; at < text.size();) {
    at += NextLine(text, at, line, sizeof(line));
    const char* close = line[0] == '[' ? std::strchr(line, ']') : nullptr;
    if (close != nullptr) {
      applies = SectionApplies(line, close);
      continue;
    }
    if (!applies) continue;
    const char* equals = std::strchr(line, '=');
    if (equals != nullptr) ApplySetting(line, equals, map);
  }
  return true;
}

bool LocaleMatches(const char* name) {
  const char* locale = kdGetLocale();
  if (locale == nullptr || *locale == 0) return false;
  return std::strncmp(locale, name, std::strlen(name)) == 0;
}

int ExpandVariables(std::string& text, const ConfigMap& map) {
  int count = 0;
  size_t pos = 0;
  while (count < kMaxReplacements) {
    const size_t open = text.find("${", pos);
    if (open == std::string::npos) break;
    const size_t close = text.find('}', open + 2);
    if (close == std::string::npos) break;  // no later "${" can close either
    const auto found = map.find(text.substr(open + 2, close - open - 2));
    const size_t referenceLength = close - open + 1;
    if (found == map.end() || text.size() - referenceLength + found->second.size() > kMaxExpandedLength) {
      pos = open + 2;
      continue;
    }
    text.replace(open, referenceLength, found->second);
    pos = open;  // the inserted value may hold references of its own
    ++count;
  }
  return count;
}

}  // namespace crossad
