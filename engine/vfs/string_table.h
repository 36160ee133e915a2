// The texts of one string-table file, looked up by key (letter case
// ignored) or by "#<index>". Each table has its own texts for an empty key
// and for a key it does not know.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class XMLParser;

class StringTable {
 public:
  static constexpr int32_t kEmptyKey = -2;
  static constexpr int32_t kNotFound = -1;

  // Reads "StringTable" with its "String" entries from an open parser. On a
  // malformed file the strings read before the fault stay and false is
  // returned, with why in `fault` when one is given: the parser's error, no
  // "StringTable" element, an element a table does not hold, or the end of
  // the file before the table's end, each with its line. A key given a
  // second time (in any case) is told, naming the parser's file; the first
  // keeps it.
  bool Load(XMLParser& parser, std::string* fault = nullptr);
  // -2 for an empty key, n for "#n", else the key's index or -1.
  int32_t Find(const char* key) const;
  // -2 gives the empty text, an index out of range the not-found text.
  const std::string& Get(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(strings_.size()); }

 private:
  void AddKey(const std::string& key, int32_t index);
  void SortKeys();

  std::string emptyText_;
  std::string notFoundText_;
  std::vector<std::string> strings_;
  // Sorted by key (case ignored) up to sortedCount_; a tail added since the
  // last sort is searched one by one.
  std::vector<std::pair<std::string, int32_t>> keys_;
  size_t sortedCount_ = 0;
};
