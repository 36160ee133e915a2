// The game's content values: a document read as "Settings.xml", every start
// tag also read as an "Anima" element scaled to the screen, and every
// attribute text through the number and list readers.
#include <cstddef>
#include <cstdint>

#include "framework/xml_parser.h"
#include "game/app/anima_info.h"
#include "game/app/attr_values.h"
#include "game/app/settings.h"
#include "platform/kd_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameSettings settings;
  {
    XMLParser parser;
    if (!parser.OpenMemory("Settings.xml", data, size)) return 0;
    ReadSettings(parser, settings, nullptr);
  }
  XMLParser parser;
  if (!parser.OpenMemory("board.xml", data, size)) return 0;
  XMLElement element;
  while (parser.NextElement(element)) {
    if (element.kind != XMLElement::kStart) continue;
    AnimaInfo info;
    info.Read(element, true, "res/");
    for (const auto& [name, text] : element.attributes) {
      int ints[4] = {};
      float floats[4] = {};
      ParseIntList(text, ints, 4);
      ParseFloatList(text, floats, 4);
      ParseFloat(text, floats);
      ParseIntOr(text, 0);
      ParseColor(text);
    }
  }
  return 0;
}
