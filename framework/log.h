// The framework's messages go to the platform's log function.
#pragma once

namespace Stage {

// printf-style; at most 1023 characters of a message are kept, and a message
// cut there still ends its line.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Stage
