// The program's own settings (the AL_ names) come from the environment, where
// a misspelt value would otherwise run something else without a word: a value
// that a setting does not take ends the program at once, status 2, with one
// line on standard error naming the setting, the value and what it takes.
#pragma once

#include <initializer_list>
#include <optional>

namespace standin {

// The index in choices of the setting's value; nullopt when the setting is
// not set or empty.
std::optional<int> settingChoice(const char* name, std::initializer_list<const char*> choices);

// A whole number from 0 to max, written in decimal digits alone.
std::optional<unsigned long long> settingWholeNumber(const char* name, unsigned long long max);

// A number of seconds, 0 or more, decimals allowed.
std::optional<double> settingSeconds(const char* name);

}  // namespace standin
