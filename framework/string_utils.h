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
// The text with every byte that would not print as itself written as
// "\xNN": control characters (but for line feeds and carriage returns when
// keepLineBreaks), and bytes of 0x80 and above that are not part of a
// well-formed UTF-8 character. For names read from damaged files that go
// into messages.
std::string EscapeUnprintable(const std::string& text, bool keepLineBreaks = false);
// Logs "error: <message>" through the platform log.
void LogException(const std::exception& error);

}  // namespace Stage
