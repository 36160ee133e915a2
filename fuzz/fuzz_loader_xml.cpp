// libFuzzer target: the engine's XML loader over arbitrary bytes, walking
// the whole tree and reading every attribute and text as each value type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/any_properties.h"
#include "engine/vfs/loader_xml.h"
#include "platform/kd_platform.h"

namespace {

// The bounds 0 and 3 given to kInfo match the four entries here, so a name added or removed must
// change both.
const char* const kNames[] = {"None", "Linear", "Smooth", "Step"};
const VFS::TheEnumInfo kInfo(0, 3, kNames);
const char* const kAttributes[] = {"a", "b", "v", "pos", "id", "name", "text", "float", "int", "bool"};

// Runs each value reader over whatever attribute or text the caller has selected. The values are
// dropped, as only the reading matters.
void ReadValues(VFS::IOArchive& archive) {
  VFS::ValueIOStream& values = archive.GetValueStream();
  Color color;
  Stage::TRect<int> rect;
  Vector3 v3;
  int32_t number = 0;
  uint16_t word = 0;
  uint32_t unsignedNumber = 0;
  int32_t enumValue = 1;
  bool flag = false;
  std::string text;
  // Each reader starts from the same text, as a content reader would.
  VFS::SerializeValue(values, color);
  VFS::SerializeValue(values, rect);
  VFS::SerializeValue(values, v3);
  VFS::SerializeValue(values, number);
  VFS::SerializeValue(values, word);
  VFS::SerializeValue(values, unsignedNumber);
  VFS::SerializeValue(values, flag);
  VFS::SerializeValue(values, enumValue, kInfo);
  // A small buffer with its real size passed along, so a token longer than it can hold meets the
  // bound.
  char token[8];
  VFS::SerializeToken(values, token, sizeof token);
  VFS::SerializeLiteral(values, " ( , ) d ");
  VFS::SerializeValue(values, text);
}

void Walk(VFS::LoaderXml& xml, int depth) {
  for (const char* name : kAttributes) {
    if (xml.EnterAttribute(name)) ReadValues(xml);
  }
  uint32_t u = 0;
  Vector2 v2;
  std::string s;
  xml.SerializeUInt("id", u, 3);
  xml.SerializeVector2("pos", v2, Vector2());
  xml.SerializeBool("bool", false);
  xml.SerializeTristate("visible", 2);
  xml.ReadString("name", s);
  if (xml.SelectText()) ReadValues(xml);
  // Ends the recursion: a node at depth 41 still has its attributes and text read, but its
  // children are not entered.
  if (depth > 40) return;
  int children = 0;
  // At most 999 passes for a node. Passes 3, 6, 9 and so on step by item name, the others enter
  // the next child and recurse.
  while (!xml.AtEnd() && ++children < 1000) {
    if (children % 3 == 0) {
      xml.NextItem("item");
      ReadValues(xml);
      continue;
    }
    bool entered = xml.EnterNextNode();
    if (entered) Walk(xml, depth + 1);
    xml.LeaveNode();
    if (!entered) break;
  }
  // The loop has moved through the children, so the node is rewound before "a" is looked up by
  // name.
  if (xml.Rewind() && xml.EnterNode("a")) {
    Orix::AnyProperties props;
    props.Load(xml);
  }
  xml.LeaveNode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loader gets a raw pointer, so the stream is declared first and outlives it.
  VFS::IStreamPtr stream(new VFS::MemoryStream(data, size));
  VFS::LoaderXml xml(stream.get(), "res/fuzz.xml");
  Walk(xml, 0);
  return 0;
}
