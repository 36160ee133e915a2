/*
 * Turns command texts into callback calls through a tree of name prefixes. Binding a name walks
 * the tree as far as its labels match and stores the unmatched tail as a new child entry; a
 * broadcast command takes the same walk, and the text left over becomes the callback's argument.
 * Entries are only appended and are linked by index, so ids stay valid as the table grows.
 */
#include "engine/game_cpu.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game_events.h"
#include "engine/generator.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace Orix {

namespace {

// child values from here on name a callback, below it a child entry.
constexpr int kCommandBase = 256;
constexpr char kRootLabel[] = "cm:";

// The text comes from a key binding or a button of the content.
void LogUnknown(const char* text) {
  kdLogMessagefKHR("GameCPU::unknownCB(%s)\n", standin::logSafe(text ? text : "").c_str());
}

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// label holds just the part of a name below its parent's prefix. sibling and child are indices
// into the entry table, where 0 means none.
struct Entry {
  std::string label;
  int16_t length = 0;
  int16_t sibling = 0;
  int16_t child = 0;
};

struct WalkResult {
  bool success = false;
  int matched = 0;
  const char* rest = nullptr;
};

}  // namespace

class GameCPU::Impl : public Subscriber<Game::Command> {
 public:
  Impl() {
    entries_.reserve(32);
    callbacks_.reserve(32);
    entries_.push_back({"", 0, 0, 1});
    entries_.push_back({kRootLabel, 3, 0, 0});
    noPrefixFallback_ = LogUnknown;
    unknownFallback_ = LogUnknown;
    Generator<Game::Command>::Instance().Subscribe(this);
  }

  void OnEvent(Game::Command& event) override { Dispatch(event.text.c_str()); }

  bool Bind(const char* name, Callback callback) {
    if (name == nullptr) {
      unknownFallback_ = std::move(callback);
      return true;
    }
    if (*name == '\0') {
      noPrefixFallback_ = std::move(callback);
      return true;
    }
    int id = Intern(name);
    if (id < 0) return false;
    Entry& entry = entries_[id];
    if (entry.child >= kCommandBase) {
      callbacks_[entry.child - kCommandBase] = std::move(callback);
    } else {
      callbacks_.push_back(std::move(callback));
      // Intern returns no entry that has child entries, so no subtree is lost here. The third
      // callback sits in slot 2 and is stored as 258.
      entry.child = static_cast<int16_t>(kCommandBase + callbacks_.size() - 1);
    }
    return true;
  }

  int Intern(const char* name) {
    WalkResult walk = Walk(name);
    if (walk.success && (entries_[walk.matched].child >= kCommandBase || *walk.rest == '\0')) {
      return walk.matched;
    }
    // Checked after the walk, so known names still resolve in a full table. The limit keeps entry
    // indices at 255 or less, below kCommandBase.
    if (entries_.size() >= static_cast<size_t>(kMaxEntries)) return -1;
    std::string label(walk.rest);
    if (label.size() > INT16_MAX) return -1;
    int index = static_cast<int>(entries_.size());
    Entry entry;
    entry.label = label;
    entry.length = static_cast<int16_t>(label.size());
    entry.sibling = entries_[walk.matched].child;
    entries_.push_back(std::move(entry));
    entries_[walk.matched].child = static_cast<int16_t>(index);
    return index;
  }

 private:
  // Walks the prefix table from "cm:", label by label, newest child first.
  WalkResult Walk(const char* text) const {
    WalkResult result;
    result.rest = text;
    int index = 1;
    while (index != 0) {
      const Entry& entry = entries_[index];
      if (!LabelMatches(entry, result.rest)) {
        index = entry.sibling;
        continue;
      }
      result.rest += entry.length;
      result.matched = index;
      if (entry.child == 0 || entry.child >= kCommandBase) {
        result.success = true;
        return result;
      }
      // The walk never returns to an earlier level: if no child matches, matched and rest keep the
      // deepest prefix reached.
      index = entry.child;
    }
    return result;
  }

  static bool LabelMatches(const Entry& entry, const char* text) {
    for (int i = 0; i < entry.length; ++i) {
      // The terminator test comes first, so a text shorter than the label is not read past its
      // end.
      if (text[i] == '\0' || FoldCase(text[i]) != FoldCase(entry.label[i])) return false;
    }
    return true;
  }

  void Dispatch(const char* text) {
    // With only "cm:level" bound, "cm:level 3" matches "cm:", then "level", and " 3" goes to the
    // callback.
    WalkResult walk = Walk(text);
    if (walk.success && entries_[walk.matched].child >= kCommandBase) {
      const Callback& callback = callbacks_[entries_[walk.matched].child - kCommandBase];
      if (callback) {
        // A copy: the callback may rebind itself while it runs.
        Callback call = callback;
        call(walk.rest);
      } else {
        LogUnknown(text);
      }
      return;
    }
    // An unmoved rest means that no label matched. A name interned but never bound also ends here,
    // with rest moved.
    const Callback& fallback = walk.rest == text ? noPrefixFallback_ : unknownFallback_;
    if (fallback) {
      Callback call = fallback;
      call(text);
    } else {
      LogUnknown(text);
    }
  }

  Callback noPrefixFallback_;
  Callback unknownFallback_;
  std::vector<Entry> entries_;
  std::vector<Callback> callbacks_;
};

GameCPU::GameCPU() : impl_(std::make_unique<Impl>()) {}

GameCPU::~GameCPU() = default;

bool GameCPU::Bind(const char* name, Callback callback) {
  return impl_->Bind(name, std::move(callback));
}

bool GameCPU::BindVoid(const char* name, VoidCallback callback) {
  // Wrapping an empty function would hide its emptiness from Dispatch, and calling it would throw.
  if (!callback) return Bind(name, Callback());
  return Bind(name, [function = std::move(callback)](const char*) { function(); });
}

int GameCPU::GetCommandId(const char* name) {
  if (name == nullptr) return -1;
  return impl_->Intern(name);
}

}  // namespace Orix
