// The program's own settings (the AL_ names) come from the environment, where
// a misspelt value would otherwise run something else without a word: a value
// that a setting does not take ends the program at once, status 2, with one
// line on standard error naming the setting, the value and what it takes.
// What each setting takes is described once, in environment_settings.cpp,
// and every one is read as the program starts (checkSettings), so that the
// refusal comes before anything else is done or printed, whichever layer
// reads the setting later.
#pragma once

#include <optional>

namespace standin {

// Reads every setting the program has, ending the program on the first value
// that a setting does not take.
void checkSettings();

// The index of the setting's value among its choices (in the order of the
// description); nullopt when the setting is not set or empty.
std::optional<int> settingChoice(const char* name);

// A whole number from 0 to the setting's largest, written in decimal digits alone.
std::optional<unsigned long long> settingWholeNumber(const char* name);

// A number of seconds, 0 or more, decimals allowed.
std::optional<double> settingSeconds(const char* name);

// A file's path: any text (nothing to refuse until the file is written).
const char* settingPath(const char* name);

}  // namespace standin
