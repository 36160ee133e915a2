// libFuzzer target: the framework's XML pull reader over arbitrary bytes,
// with and without comments, and a string table read through it.
#include <cstddef>
#include <cstdint>

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "platform/kd_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool comments : {false, true}) {
    XMLParser parser;
    parser.SetAllowComments(comments);
    if (!parser.OpenMemory("fuzz.xml", data, size)) return 0;
    XMLElement element;
    size_t count = 0;
    while (parser.NextElement(element) && ++count < 100000) {
      // The shared section compares as the text it joins to.
      if (!(element.section == element.section.str())) __builtin_trap();
    }
    (void)parser.GetErrorText().size();
  }
  XMLParser parser;
  parser.OpenMemory("fuzz.xml", data, size);
  StringTable table;
  table.Load(parser);
  for (const char* key : {"", "#0", "#3", "key", "KEY", "#99999999999"})
    (void)table.Get(table.Find(key)).size();
  return 0;
}
