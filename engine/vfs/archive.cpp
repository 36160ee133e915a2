/*
 * Reads typed values out of an archive. The attribute readers enter a named attribute and hand its
 * value stream to the SerializeValue overload for the type, falling back to a default when the
 * attribute is absent. Overloads for compound types move their components through a local array in
 * a fixed order. NodeScope pairs entering an element with leaving it, so the archive's level is
 * restored when the scope ends.
 */
#include "engine/vfs/archive.h"

#include <cstring>

#include "engine/math_utils.h"
#include "engine/vfs/paths.h"

namespace VFS {

namespace {

// The string reader's chunk: bytes are moved this many at a time.
constexpr size_t kStringChunk = 2047;
// The enum reader's word buffer: 31 characters and the NUL.
constexpr size_t kEnumTokenSize = 32;

}  // namespace

IOArchiveBase::IOArchiveBase(const std::string& name, bool isFile)
    : directory_(isFile ? VFS::GetDirectory(name) : name) {}

// The default is assigned only for an absent attribute. A present one that fails to parse also
// returns false, but the default is not applied then.
bool IOArchive::SerializeUInt(const char* name, uint32_t& value, uint32_t defaultValue) {
  if (!EnterAttribute(name)) {
    value = defaultValue;
    return false;
  }
  return SerializeValue(GetValueStream(), value);
}

// Once the attribute is present the result is true, even for an empty text.
bool IOArchive::SerializeString(const char* name, std::string& value, const std::string& defaultValue) {
  if (!EnterAttribute(name)) {
    value = defaultValue;
    return false;
  }
  return SerializeValue(GetValueStream(), value);
}

bool IOArchive::ReadString(const char* name, std::string& value) {
  if (!EnterAttribute(name)) return false;
  return SerializeValue(GetValueStream(), value);
}

bool IOArchive::SerializeVector2(const char* name, Vector2& value, const Vector2& defaultValue) {
  if (!EnterAttribute(name)) {
    value = defaultValue;
    return false;
  }
  return SerializeValue(GetValueStream(), value);
}

bool IOArchive::SerializeBool(const char* name, bool defaultValue) {
  if (!EnterAttribute(name)) return defaultValue;
  bool value = defaultValue;
  SerializeValue(GetValueStream(), value);
  return value;
}

// Only the first byte of the text decides: "10" gives 1 and "true" gives 2.
uint8_t IOArchive::SerializeTristate(const char* name, uint8_t defaultValue) {
  if (defaultValue > 2) defaultValue = 2;
  if (!EnterAttribute(name)) return defaultValue;
  uint8_t first = 0;
  if (!SerializeValue(GetValueStream(), first)) return 1;  // present but empty
  switch (first) {
    case '0':
      return 0;
    case '1':
      return 1;
    default:
      return 2;
  }
}

bool SerializeValue(ValueIOStream& stream, bool& value) {
  // Set before the read so that a value Bools leaves untouched counts as true. The default held by
  // SerializeBool therefore has no effect once the attribute is present.
  if (stream.IsLoading()) value = true;
  stream.Bools(&value, 1);
  return true;
}

bool SerializeValue(ValueIOStream& stream, Color& value) {
  // Starts from the current channels, so those the stream does not write keep their old value
  // although the result is false.
  int32_t channels[4] = {value.r, value.g, value.b, value.a};
  bool read = stream.Ints(channels, 4) == 4;
  value = Color(channels[0], channels[1], channels[2], channels[3]);
  return read;
}

bool SerializeValue(ValueIOStream& stream, Stage::TPoint<int>& value) {
  int32_t items[2] = {value.x, value.y};
  bool read = stream.Ints(items, 2) == 2;
  value = {items[0], items[1]};
  return read;
}

bool SerializeValue(ValueIOStream& stream, Stage::TRect<int>& value) {
  int32_t items[4] = {value.x, value.y, value.width, value.height};
  bool read = stream.Ints(items, 4) == 4;
  value = {items[0], items[1], items[2], items[3]};
  return read;
}

bool SerializeValue(ValueIOStream& stream, Vector2& value) {
  float items[2] = {value.x, value.y};
  bool read = stream.Floats(items, 2) == 2;
  value = {items[0], items[1]};
  return read;
}

bool SerializeValue(ValueIOStream& stream, Vector3& value) {
  float items[3] = {value.x, value.y, value.z};
  bool read = stream.Floats(items, 3) == 3;
  value = {items[0], items[1], items[2]};
  return read;
}

// Reads until a chunk comes back short: 5000 bytes arrive as 2047, 2047 and 906. A length that is
// an exact multiple of the chunk takes one more read, which returns 0 bytes. Each chunk is
// appended up to its first NUL.
bool SerializeValue(ValueIOStream& stream, std::string& value) {
  value.clear();
  char chunk[kStringChunk];
  for (;;) {
    size_t count = stream.Raw(chunk, kStringChunk);
    value.append(chunk, strnlen(chunk, count));
    if (count < kStringChunk) break;
  }
  return true;
}

bool SerializeValue(ValueIOStream& stream, uint8_t& value) {
  return stream.Raw(&value, 1) == 1;
}

bool SerializeValue(ValueIOStream& stream, uint16_t& value) {
  return stream.UInt16s(&value, 1) == 1;
}

bool SerializeValue(ValueIOStream& stream, int32_t& value) {
  return stream.Ints(&value, 1) == 1;
}

bool SerializeValue(ValueIOStream& stream, uint32_t& value) {
  return stream.UInt32s(&value, 1) == 1;
}

bool SerializeValue(ValueIOStream& stream, float& value) {
  return stream.Floats(&value, 1) == 1;
}

// Limits the value before and after reading. With a table from 0 to 3, an old value of 9 becomes 3
// even when nothing is read, and a binary 7 becomes 3 as well.
bool SerializeValue(ValueIOStream& stream, int32_t& value, const EnumInfo& info) {
  value = Orix::MedianI(info.GetMin(), value, info.GetMax());
  bool read = false;
  if (stream.IsText()) {
    char token[kEnumTokenSize] = {};
    if (stream.Token(token, sizeof token)) {
      value = info.FindValue(token);
      read = true;
    }
  } else {
    read = stream.Ints(&value, 1) == 1;
  }
  value = Orix::MedianI(info.GetMin(), value, info.GetMax());
  return read;
}

bool SerializeLiteral(ValueIOStream& stream, const char* pattern) {
  return stream.Match(pattern);
}

bool SerializeToken(ValueIOStream& stream, char* buffer, size_t capacity) {
  return stream.Token(buffer, capacity);
}

// With a null name entered_ stays false, so the scope's end leaves nothing.
NodeScope::NodeScope(IOArchive& archive, const char* name) : archive_(archive) {
  if (name == nullptr) {
    success_ = true;
    return;
  }
  success_ = archive_.EnterNode(name);
  entered_ = true;  // a frame was pushed even when the element was missing
}

// The current element is left first, so the next one is entered from the parent's level and not
// from inside the current one. A failed entry still has to be left, hence entered_ is set either
// way.
bool NodeScope::Next() {
  Leave();
  success_ = archive_.EnterNextNode();
  entered_ = true;
  return success_;
}

// Clearing the flag makes a second call harmless, so the destructor may follow an early Leave. The
// success flag is not touched and still tells how the last entry went.
void NodeScope::Leave() {
  if (entered_) archive_.LeaveNode();
  entered_ = false;
}

bool IsNode(const IOArchiveBase& archive, const char* name) {
  return name != nullptr && PathCompare(archive.GetNodeName(), name) == 0;
}

}  // namespace VFS
