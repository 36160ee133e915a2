// Text from outside the program as it may stand inside one line of the log.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// What a server answered, a page or a file held, a file was named or a
// player typed, made fit for a log line: control characters (C0, DEL and C1),
// the line and paragraph separators, the characters that set the direction
// of the text after them (marks, embeddings, overrides, isolates) and bytes
// that are no UTF-8 become "\xNN" a byte and a backslash "\\", so that no
// such text ends its line, starts a forged one, drives the terminal that
// shows it or reorders the rest of its line; UTF-8 text stays as it is.
// A value the program holds as a secret stands masked (held_secrets.h).
std::string logSafe(std::string_view text);

// True when the text is well-formed UTF-8 throughout (no byte of a character
// cut short, overlong, a surrogate or past U+10FFFF).
bool isUtf8(std::string_view text);

}  // namespace standin
