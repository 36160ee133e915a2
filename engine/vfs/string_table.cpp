/*
 * Reads a table of strings from XML and finds them by key or by position. Load collects the texts
 * in file order and, beside them, pairs of key and index, which it sorts once the closing tag is
 * reached. Find turns a key into an index by binary search, and Get turns that index, or one of
 * the two negative results, into a text.
 */
#include "engine/vfs/string_table.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/ascii.h"
#include "framework/listed_names.h"
#include "framework/xml_parser.h"

namespace {

std::string AttributeOr(const XMLElement& element, const char* name) {
  auto found = element.attributes.find(name);
  return found != element.attributes.end() ? found->second : std::string();
}

bool KeyBelow(const std::pair<std::string, int32_t>& pair, const char* key) {
  return Orix::CompareNoCase(pair.first, key) < 0;
}

}  // namespace

bool StringTable::Load(XMLParser& parser, std::string* fault) {
  // Gives every fault after the table's start the same form, with the parser's current line, and
  // returns false so callers can return its result.
  const auto fail = [&](const std::string& why) {
    if (fault != nullptr) *fault = why + " on line " + std::to_string(parser.GetLineNumber());
    return false;
  };
  XMLElement element;
  for (;;) {
    if (!parser.NextElement(element)) {
      if (parser.HasFailed()) return fail(parser.GetErrorText());
      if (fault != nullptr) *fault = "holds no StringTable element";
      return false;
    }
    if (element.kind == XMLElement::kStart && element.value == "StringTable") break;
  }
  notFoundText_ = AttributeOr(element, "NotFoundString");
  emptyText_ = AttributeOr(element, "EmptyString");

  std::string key;
  std::string text;
  // Keys are looked up without regard to case: one that comes again (in any
  // case) would never be found, and is told.
  ListedNames keys(parser.GetFileName(), "key", true);
  while (parser.NextElement(element)) {
    if (element.kind == XMLElement::kStart && element.value == "String") {
      key = AttributeOr(element, "id");
      text = AttributeOr(element, "text");
    } else if (element.kind == XMLElement::kText) {
      // Content replaces the text attribute: both go to the same variable, and nothing is stored
      // until the closing tag.
      text = element.value;
    } else if (element.kind == XMLElement::kEnd && element.value == "String") {
      // A string without a key, or with a repeated one, is stored all the same, so "#n" counts
      // every String element from 0.
      strings_.push_back(text);
      if (!key.empty() && keys.First(key)) AddKey(key, static_cast<int32_t>(strings_.size() - 1));
    } else if (element.kind == XMLElement::kEnd && element.value == "StringTable") {
      SortKeys();
      keys_.shrink_to_fit();
      return true;
    } else {
      const bool tag = element.kind == XMLElement::kStart || element.kind == XMLElement::kEnd;
      return fail(tag ? "unexpected element " + element.value : std::string("unexpected content"));
    }
  }
  return fail(parser.HasFailed() ? parser.GetErrorText() : XMLParser::kUnexpectedEndOfFile);
}

void StringTable::AddKey(const std::string& key, int32_t index) {
  keys_.emplace_back(key, index);
}

void StringTable::SortKeys() {
  // Uses the same order as KeyBelow, which the binary search in Find depends on; stable sorting
  // leaves the earliest of equal keys in front.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const auto& a, const auto& b) { return Orix::CompareNoCase(a.first, b.first) < 0; });
  sortedCount_ = keys_.size();
}

int32_t StringTable::Find(const char* key) const {
  if (key == nullptr || *key == '\0') return kEmptyKey;
  // "#12" and "#12ab" both give 12, while "#a" is looked up as an ordinary key. The index is not
  // compared with the count here; Get does that.
  if (key[0] == '#' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    int64_t index = 0;
    for (const char* p = key + 1; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
      index = index * 10 + (*p - '0');
      // Past every possible string: not found, without overflowing.
      if (index > std::numeric_limits<int32_t>::max()) return kNotFound;
    }
    return static_cast<int32_t>(index);
  }
  auto sortedEnd = keys_.begin() + static_cast<std::ptrdiff_t>(sortedCount_);
  auto found = std::lower_bound(keys_.begin(), sortedEnd, key, KeyBelow);
  // lower_bound stops at the first key not below the wanted one, which may be a different key, so
  // equality is still to be checked.
  if (found != sortedEnd && Orix::EqualsNoCase(found->first, key)) return found->second;
  for (auto tail = sortedEnd; tail != keys_.end(); ++tail) {
    if (Orix::EqualsNoCase(tail->first, key)) return tail->second;
  }
  return kNotFound;
}

const std::string& StringTable::Get(int32_t index) const {
  if (index == kEmptyKey) return emptyText_;
  if (index < 0 || index >= GetCount()) return notFoundText_;
  return strings_[static_cast<size_t>(index)];
}
