// Text helpers shared by the framework, engine and game: case, trimming,
// bounded formatting and strict number parsing.
#pragma once

#include <exception>
#include <string>

namespace Stage {

std::string StringToUpper(const std::string& text);
// Without leading and trailing white space; an all-blank text gives "".
std::string Trim(const std::string& text);
// printf-style; the result holds at most 1023 characters, longer output is cut.
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Decimal with an optional leading '-', or hexadecimal after a leading "0x"/"0X".
// Any other character fails with 0; an empty text fails with 0.
bool StringToInt(const std::string& text, int* out);
// Optional leading '-', digits, at most one '.' followed by digits.
bool StringToDouble(const std::string& text, double* out);
// Logs "error: <message>" through the platform log, the message made fit
// for its line (it may name files).
void LogException(const std::exception& error);

}  // namespace Stage
