// Keyboard shortcuts: actions bound to a key with modifiers and/or to a typed
// key sequence. Bindings read from property files send their command text to
// the command registry. One object is the application's key-binding object.
#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The application's developer mode: while set, bindings of the developer
// category may run. False at start.
extern bool DeveloperMode;

namespace Tarn {

// Upper-cases the string in place, byte by byte (ASCII letters).
void ToUpper(std::string& text);

class KbdBinds {
 public:
  enum Modifier : uint32_t { kUp = 1, kShift = 2, kAlt = 4, kControl = 8, kMeta = 16 };
  // Bindings of this category run only in developer mode, by key and by
  // sequence.
  static constexpr int kDeveloperCategory = 31;
  static constexpr uint32_t kDeveloperBit = 1u << kDeveloperCategory;
  // The low byte of a key press's code: the order of a binding of priority 0.
  static constexpr uint32_t kDefaultOrder = 100;
  static constexpr int kMaxTyped = 8;

  struct Action {
    std::string id;
    std::string info;
    uint32_t mask = 0;  // the category bit
    int32_t order = kDefaultOrder;
    boost::function<void()> callback;
  };
  using ActionPtr = std::shared_ptr<Action>;

  // Becomes the application's key-binding object.
  KbdBinds();
  // Forgets itself as the application's object.
  ~KbdBinds();
  KbdBinds(const KbdBinds&) = delete;
  KbdBinds& operator=(const KbdBinds&) = delete;

  // The application's key-binding object, or null.
  static KbdBinds* Get();

  // Stores the action under the code (when not 0) and the sequence (when not
  // empty); an entry of the same id (or an empty one) is replaced.
  void Add(const ActionPtr& action, uint32_t code, const std::string& sequence);
  // Runs the bindings of the key press whose category is active, then those
  // of the typed sequence, whatever their category (developer bindings only
  // in developer mode).
  void OnKeyDown(uint32_t key, uint32_t modifiers);
  // key << 16 | modifiers << 8 for a key description such as "CTRL SHIFT F";
  // 0 when it names no key.
  static uint32_t ParseKey(const std::string& text);

 private:
  template <class Map, class Key>
  static void AddTo(Map& map, const Key& key, const ActionPtr& action);
  // The mask of categories that may run now.
  uint32_t EffectiveMask();
  void RunTypedSequences();

  char typed_[kMaxTyped + 1] = {};
  int typedCount_ = 0;
  uint32_t activeCategories_ = 0;
  std::multimap<uint32_t, ActionPtr> keyActions_;
  std::multimap<std::string, ActionPtr> sequenceActions_;
};

}  // namespace Tarn
