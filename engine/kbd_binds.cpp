#include "engine/kbd_binds.h"

#include <cctype>
#include <vector>

#include "engine/ascii.h"
#include "framework/key_names.h"

bool DeveloperMode = false;

namespace Tarn {

namespace {

KbdBinds* gKbdBinds = nullptr;

constexpr size_t kMaxTokenLength = 9;
// Printable key codes that go into the typed sequence (upper-case letters
// among them).
constexpr uint32_t kFirstTypedKey = 33;
constexpr uint32_t kLastTypedKey = 96;
constexpr uint32_t kAlwaysActive = 0x80000001u;  // categories 0 and 31

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The words of a key description, each cut into pieces of at most nine
// characters.
std::vector<std::string> SplitTokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end]) && end - at < kMaxTokenLength) ++end;
    tokens.push_back(text.substr(at, end - at));
    at = end;
  }
  return tokens;
}

template <size_t N>
bool IsOneOf(const std::string& token, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (Orix::EqualsNoCase(token, name)) return true;
  }
  return false;
}

// Runs the callbacks after the lookup, so that an action may change the
// bindings while they run.
void RunAll(const std::vector<KbdBinds::ActionPtr>& actions) {
  for (const KbdBinds::ActionPtr& action : actions) action->callback();
}

}  // namespace

void ToUpper(std::string& text) {
  for (char& c : text) c = Orix::AsciiUpper(c);
}

KbdBinds::KbdBinds() {
  gKbdBinds = this;
}

KbdBinds::~KbdBinds() {
  if (gKbdBinds == this) gKbdBinds = nullptr;
}

KbdBinds* KbdBinds::Get() {
  return gKbdBinds;
}

template <class Map, class Key>
void KbdBinds::AddTo(Map& map, const Key& key, const ActionPtr& action) {
  auto [first, last] = map.equal_range(key);
  for (auto entry = first; entry != last; ++entry) {
    if (!entry->second || entry->second->id == action->id) {
      entry->second = action;
      return;
    }
  }
  map.emplace_hint(last, key, action);
}

void KbdBinds::Add(const ActionPtr& action, uint32_t code, const std::string& sequence) {
  if (!action) return;
  if (code != 0) AddTo(keyActions_, code | static_cast<uint32_t>(action->order), action);
  if (!sequence.empty()) {
    std::string upper = sequence;
    ToUpper(upper);
    AddTo(sequenceActions_, upper, action);
  }
}

uint32_t KbdBinds::EffectiveMask() {
  activeCategories_ |= kAlwaysActive;
  return DeveloperMode ? activeCategories_ : activeCategories_ & ~kDeveloperBit;
}

void KbdBinds::OnKeyDown(uint32_t key, uint32_t modifiers) {
  const uint32_t mask = EffectiveMask();
  // Every order of the key: bindings of a higher priority (a lower order)
  // come first, those of equal priority in the order they were added.
  const uint32_t code = key << 16 | (modifiers & 0xFF) << 8;
  std::vector<ActionPtr> pressed;
  for (auto entry = keyActions_.lower_bound(code);
       entry != keyActions_.end() && entry->first <= (code | 0xFF); ++entry) {
    const ActionPtr& action = entry->second;
    if (action && (action->mask & mask) != 0 && action->callback) pressed.push_back(action);
  }
  RunAll(pressed);

  if (key < kFirstTypedKey || key > kLastTypedKey) return;
  if (typedCount_ == kMaxTyped) {
    for (int i = 1; i < kMaxTyped; ++i) typed_[i - 1] = typed_[i];
    --typedCount_;
  }
  typed_[typedCount_++] = static_cast<char>(key);
  typed_[typedCount_] = '\0';
  if (typedCount_ >= 2) RunTypedSequences();
}

void KbdBinds::RunTypedSequences() {
  // Every ending of the typed keys is a candidate, the longest first, so a
  // sequence matches whenever its last key is typed. A sequence runs whatever
  // categories are active (one of a category no key press runs included),
  // but a developer binding stays a developer's: it runs only in developer
  // mode, by its key and by its sequence alike.
  std::vector<ActionPtr> matched;
  for (int start = 0; start + 2 <= typedCount_; ++start) {
    auto [first, last] = sequenceActions_.equal_range(std::string(typed_ + start, typedCount_ - start));
    for (auto entry = first; entry != last; ++entry) {
      const ActionPtr& action = entry->second;
      if (!action || !action->callback) continue;
      if ((action->mask & kDeveloperBit) != 0 && !DeveloperMode) continue;
      matched.push_back(action);
    }
  }
  RunAll(matched);
}

uint32_t KbdBinds::ParseKey(const std::string& text) {
  static const char* const kUpNames[] = {"UP"};
  static const char* const kAltNames[] = {"ALT", "MENU", "OPT"};
  static const char* const kShiftNames[] = {"SHIFT", "SHFT"};
  static const char* const kControlNames[] = {"CTRL", "CONTROL"};
  static const char* const kMetaNames[] = {"META", "CMD"};
  static const char* const kEnterNames[] = {"ENTER", "RETURN", "RET"};
  static const char* const kEscapeNames[] = {"ESC", "ESCAPE"};
  static const char* const kBackNames[] = {"BACK", "BACKSPACE"};
  uint32_t key = 0, modifiers = 0;
  bool named = false;
  for (const std::string& token : SplitTokens(text)) {
    if (IsOneOf(token, kUpNames)) {
      modifiers |= kUp;
      continue;
    }
    if (IsOneOf(token, kAltNames)) {
      modifiers |= kAlt;
      continue;
    }
    if (IsOneOf(token, kShiftNames)) {
      modifiers |= kShift;
      continue;
    }
    if (IsOneOf(token, kControlNames)) {
      modifiers |= kControl;
      continue;
    }
    if (IsOneOf(token, kMetaNames)) {
      modifiers |= kMeta;
      continue;
    }
    named = true;
    if (IsOneOf(token, kEnterNames)) {
      key = 13;
    } else if (token == "~") {
      key = 192;
    } else if (IsOneOf(token, kEscapeNames)) {
      key = 27;
    } else if (IsOneOf(token, kBackNames)) {
      key = 8;
    } else if (Orix::EqualsNoCase(token, "TAB")) {
      key = 9;
    } else {
      key = Stage::GetKeyCodeFromName(token.c_str());
    }
  }
  return named && key != 0 ? key << 16 | modifiers << 8 : 0;
}

}  // namespace Tarn
