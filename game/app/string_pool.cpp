/*
 * Keeps one stored copy of each distinct text, which handles point at and compare by address.
 */
#include "game/app/string_pool.h"

StringPool& StringPool::Global() {
  // Made on first use, so handles built during static initialisation in other files already find a
  // pool.
  static StringPool pool;
  return pool;
}

std::pair<const std::string*, bool> StringPool::Insert(std::string_view text) {
  // The set compares views directly, so a text already stored is found without building a string.
  auto found = strings_.find(text);
  if (found != strings_.end()) return {&*found, false};
  auto inserted = strings_.emplace(text);
  return {&*inserted.first, true};
}

PooledString::PooledString() : PooledString(std::string_view()) {}

PooledString::PooledString(std::string_view text) : text_(StringPool::Global().Insert(text).first) {}
