// The configuration file every cross-promotion site carries: "key=value"
// lines, optionally grouped in locale sections ("[de]", "[]").
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace crossad {

// Ordered by byte-wise key comparison. Looking a key up with operator[] adds
// it with an empty value, so a missing key reads as empty text.
typedef std::map<std::string, std::string> ConfigMap;

// Clears the map and sets the preset keys "site", "udid" and "os".
void PresetConfig(ConfigMap& map);

// The most a configuration file may hold: a few hundred bytes are usual.
inline constexpr size_t kMaxConfigBytes = size_t{1} << 20;

// Applies the file at `path` (local or "http...") to the map. False, with the
// map unchanged and a line in the log, when the file cannot be opened or read
// or holds more than kMaxConfigBytes (not read past that, whatever its size).
bool ReadConfig(const char* path, ConfigMap& map);

// True when a section of this name applies to the current locale.
bool LocaleMatches(const char* name);

// Replaces every "${NAME}" whose NAME the map holds by its value; returns the
// number of replacements. Names the map lacks stay as they are.
int ExpandVariables(std::string& text, const ConfigMap& map);

}  // namespace crossad
