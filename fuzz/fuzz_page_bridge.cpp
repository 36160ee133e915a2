// libFuzzer target: the more-games pages' side of the page bridge. A page
// address is read as a command, and any text is escaped for a script string:
// the escaped text must never hold a line end or a quote or backslash that
// is not escaped, whatever the page or the server sent; made safe for the
// log, it holds no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crossad/page_bridge.h"
#include "standin/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  crossad::PageCommand command;
  crossad::ParsePageCommand(text, &command);
  crossad::IsWebAddress(text);

  const std::string escaped = crossad::EscapeScriptString(text);
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c == '\n' || c == '\r') std::abort();
    if (c == '\\') {
      ++i;  // an escape: the next byte belongs to it
      continue;
    }
    if (c == '"' || c == '\'') std::abort();
  }
  crossad::ConfigPushScript({{text, text}});
  // What goes to the log holds no control byte.
  for (const char c : standin::logSafe(text))
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  return 0;
}
