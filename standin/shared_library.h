// Big libraries few sessions need (the web engine, the media decoders) are
// opened on first use instead of at start-up, so a game that never shows a web
// page or plays such a file never maps them. Their users call them through a
// table of function pointers filled here.
#pragma once

#include <initializer_list>

namespace standin {

class SharedLibraries {
 public:
  // Opens each library (kept open for the rest of the process); a missing one
  // leaves the set incomplete.
  explicit SharedLibraries(std::initializer_list<const char*> names);

  // The function's address from the first library that has it; null, and
  // the set incomplete, when none has.
  void* find(const char* name);
  // Every library opened and every function asked for found.
  bool complete() const { return complete_; }

 private:
  static constexpr int kMaxLibraries = 4;
  void* handles_[kMaxLibraries] = {};
  int count_ = 0;
  bool complete_ = true;
};

// Fills `table` once by `fill(table, libraries)` and hands it out while every
// entry was found; null for good when something is missing.
template <typename Table, typename Fill>
const Table* loadFunctionTable(std::initializer_list<const char*> names, Fill fill) {
  static const Table* loaded = [&]() -> const Table* {
    SharedLibraries libraries(names);
    static Table table;
    fill(table, libraries);
    return libraries.complete() ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace standin
