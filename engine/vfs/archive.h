// The archive interface every engine and game content reader is written
// against: a pull reader that walks the elements of a document forward, one
// level at a time, and hands the text of an attribute, element or list item
// to a value stream. Only loading archives exist.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/vector.h"
#include "engine/vfs/enum_info.h"
#include "engine/vfs/value_stream.h"
#include "framework/color.h"
#include "framework/stage_rect.h"

namespace VFS {

class IOArchiveBase {
 public:
  // With isFile set the directory is that of the file name (ending in '/'
  // or empty); otherwise the name is kept as the directory.
  IOArchiveBase(const std::string& name, bool isFile);
  IOArchiveBase(const IOArchiveBase&) = delete;
  IOArchiveBase& operator=(const IOArchiveBase&) = delete;
  virtual ~IOArchiveBase() = default;

  virtual bool IsLoading() const = 0;
  bool IsStoring() const { return !IsLoading(); }
  virtual bool IsBinary() const = 0;
  bool IsText() const { return !IsBinary(); }

  virtual const char* GetNodeName() const = 0;
  virtual bool AtEnd() const = 0;
  virtual bool EnterNextNode() = 0;
  virtual bool EnterNode(const char* name) = 0;
  virtual void LeaveNode() = 0;
  virtual bool EnterAttribute(const char* name) = 0;
  virtual bool SelectText() = 0;
  virtual bool Rewind() = 0;
  virtual bool NextItem() = 0;

  // The directory relative paths of this archive are resolved against.
  const std::string& GetDirectory() const { return directory_; }

 private:
  std::string directory_;
};

class IOArchive : public IOArchiveBase {
 public:
  using IOArchiveBase::IOArchiveBase;
  using IOArchiveBase::NextItem;

  virtual bool NextItem(const char* name) = 0;
  virtual ValueIOStream& GetValueStream() = 0;

  // Default readers of attributes. The first four say whether the value was
  // read from the file; an absent attribute assigns the default (ReadString
  // leaves the string as it is).
  bool SerializeUInt(const char* name, uint32_t& value, uint32_t defaultValue);
  bool SerializeString(const char* name, std::string& value, const std::string& defaultValue);
  bool ReadString(const char* name, std::string& value);
  bool SerializeVector2(const char* name, Vector2& value, const Vector2& defaultValue);
  // A present attribute reads true unless its text says "0" or "false".
  bool SerializeBool(const char* name, bool defaultValue);
  // 0 off, 1 on, 2 unset: "0" gives 0, "1" or an empty text 1, any other
  // text 2; an absent attribute gives the default, itself limited to 2.
  uint8_t SerializeTristate(const char* name, uint8_t defaultValue);
};

// Value primitives; each is true when the full count was taken.
bool SerializeValue(ValueIOStream& stream, bool& value);
bool SerializeValue(ValueIOStream& stream, Color& value);
bool SerializeValue(ValueIOStream& stream, Stage::TPoint<int>& value);
bool SerializeValue(ValueIOStream& stream, Stage::TRect<int>& value);
bool SerializeValue(ValueIOStream& stream, Vector2& value);
bool SerializeValue(ValueIOStream& stream, Vector3& value);
// The whole remaining text.
bool SerializeValue(ValueIOStream& stream, std::string& value);
// One byte, unconverted.
bool SerializeValue(ValueIOStream& stream, uint8_t& value);
bool SerializeValue(ValueIOStream& stream, uint16_t& value);
bool SerializeValue(ValueIOStream& stream, int32_t& value);
bool SerializeValue(ValueIOStream& stream, uint32_t& value);
bool SerializeValue(ValueIOStream& stream, float& value);
// An enumeration by name (text) or number (binary), kept inside the table's
// range; an unknown name gives the first value.
bool SerializeValue(ValueIOStream& stream, int32_t& value, const EnumInfo& info);
// A literal pattern (every literal optional).
bool SerializeLiteral(ValueIOStream& stream, const char* pattern);
bool SerializeToken(ValueIOStream& stream, char* buffer, size_t capacity);

template <class E>
requires std::is_enum_v<E>
bool SerializeValue(ValueIOStream& stream, E& value, const EnumInfo& info) {
  int32_t number = static_cast<int32_t>(value);
  bool read = SerializeValue(stream, number, info);
  value = static_cast<E>(number);
  return read;
}

// Enters an element for the length of a scope. A null name enters nothing
// and counts as success.
class NodeScope {
 public:
  NodeScope(IOArchive& archive, const char* name);
  ~NodeScope() { Leave(); }
  NodeScope(const NodeScope&) = delete;
  NodeScope& operator=(const NodeScope&) = delete;

  // Leaves the element entered (if any) and enters the next one.
  bool Next();
  // Ends the scope early.
  void Leave();
  bool Succeeded() const { return success_; }
  explicit operator bool() const { return success_; }

 private:
  IOArchive& archive_;
  bool entered_ = false;
  bool success_ = false;
};

// True when the current node's name is the given one (exact case, '\\' and
// '/' equal).
bool IsNode(const IOArchiveBase& archive, const char* name);

}  // namespace VFS
