// What a social-network answer parses into: text, lists and dictionaries, and
// null for an element that held nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace social {

struct SNValue {
  enum class Kind { kNull, kString, kArray, kDictionary };

  Kind kind = Kind::kNull;
  std::string text;
  std::vector<SNValue> items;
  std::map<std::string, SNValue> entries;

  static SNValue string(std::string value) {
    SNValue result;
    result.kind = Kind::kString;
    result.text = std::move(value);
    return result;
  }
  static SNValue array() {
    SNValue result;
    result.kind = Kind::kArray;
    return result;
  }
  static SNValue dictionary() {
    SNValue result;
    result.kind = Kind::kDictionary;
    return result;
  }
  bool isNull() const { return kind == Kind::kNull; }
  bool isString() const { return kind == Kind::kString; }
  bool isArray() const { return kind == Kind::kArray; }
  bool isDictionary() const { return kind == Kind::kDictionary; }
  // The entry under `key` of a dictionary, or null.
  const SNValue* find(const std::string& key) const {
    if (!isDictionary()) return nullptr;
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
  }
  // The text under `key`, or "" when there is none.
  std::string textOf(const std::string& key) const {
    const SNValue* value = find(key);
    return value && value->isString() ? value->text : std::string();
  }
};

// An error as the delegates hear it: a domain, a code and a description; the
// network's error answers also carry the request's arguments.
struct SNError {
  std::string domain;
  long code = 0;
  std::string description;
  SNValue requestArgs;
};

}  // namespace social
