// JSON text the client sends: feed stories, uploaded string lists.
#pragma once

#include <string>

namespace social {

// The text as a quoted JSON string: quotes and backslashes escaped, a line
// feed as "\n", other control bytes as "\u00XX"; every other byte (UTF-8
// included) as it is.
std::string SNJsonString(const std::string& text);

}  // namespace social
