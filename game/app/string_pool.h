// Names, ids and paths read from the game's content files are stored once in
// one process-wide pool and passed around as handles: two handles of equal
// texts point at the same stored string, so they compare by address.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

class StringPool {
 public:
  StringPool() = default;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // The one pool of the game, made on first use and kept until exit.
  static StringPool& Global();

  // The stored copy of the text and whether it was added now. Entries are
  // never removed, so the pointer stays valid as long as the pool.
  std::pair<const std::string*, bool> Insert(std::string_view text);
  size_t Size() const { return strings_.size(); }

 private:
  // Ordered by plain byte comparison.
  std::set<std::string, std::less<>> strings_;
};

class PooledString {
 public:
  // The pooled empty text.
  PooledString();
  // Implicit: a pooled name stands wherever its text would.
  PooledString(std::string_view text);
  PooledString(const char* text) : PooledString(std::string_view(text ? text : "")) {}
  PooledString(const std::string& text) : PooledString(std::string_view(text)) {}

  const std::string& str() const { return *text_; }
  const char* c_str() const { return text_->c_str(); }
  bool empty() const { return text_->empty(); }
  // The stored copy: equal texts give the same pointer.
  const std::string* get() const { return text_; }

  // Handles compare by identity, which is equality of the texts.
  bool operator==(const PooledString& other) const { return text_ == other.text_; }
  // Text comparisons, spelled out so a literal does not first get pooled.
  bool operator==(std::string_view text) const { return *text_ == text; }
  bool operator==(const std::string& text) const { return *text_ == text; }
  bool operator==(const char* text) const { return *text_ == std::string_view(text ? text : ""); }
  template <class Text>
  bool operator!=(const Text& text) const {
    return !(*this == text);
  }

 private:
  const std::string* text_;
};
