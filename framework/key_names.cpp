/*
 * Looks a key name up without regard to case. A single character is first turned straight into a
 * code by its range, and other names are searched for in a fixed table. The result 0 stands both
 * for a failed lookup and for the name "UNKNOWN", so callers cannot tell the two apart.
 */
#include "framework/key_names.h"

#include <cstring>

#include "platform/kd_string.h"

namespace Stage {

namespace {
struct KeyName {
  char name[12];
  uint32_t code;
};

// Several names may share a code, as KANA, HANGEUL and HANGUL do with 21. The names must be in
// upper case, because the input is raised before the exact comparison.
constexpr KeyName kKeyNames[] = {
    {"UNKNOWN", 0},     {"LBUTTON", 1},   {"RBUTTON", 2},     {"CANCEL", 3},      {"MBUTTON", 4},
    {"BACK", 8},        {"TAB", 9},       {"CLEAR", 12},      {"RETURN", 13},     {"SHIFT", 16},
    {"CONTROL", 17},    {"MENU", 18},     {"PAUSE", 19},      {"CAPITAL", 20},    {"KANA", 21},
    {"HANGEUL", 21},    {"HANGUL", 21},   {"JUNJA", 23},      {"FINAL", 24},      {"HANJA", 25},
    {"KANJI", 25},      {"ESCAPE", 27},   {"CONVERT", 28},    {"NONCONVERT", 29}, {"ACCEPT", 30},
    {"MODECHANGE", 31}, {"SPACE", 32},    {"PRIOR", 33},      {"NEXT", 34},       {"END", 35},
    {"HOME", 36},       {"LEFT", 37},     {"UP", 38},         {"RIGHT", 39},      {"DOWN", 40},
    {"SELECT", 41},     {"PRINT", 42},    {"EXECUTE", 43},    {"SNAPSHOT", 44},   {"INSERT", 45},
    {"DELETE", 46},     {"HELP", 47},     {"LWIN", 91},       {"RWIN", 92},       {"APPS", 93},
    {"NUMPAD0", 96},    {"NUMPAD1", 97},  {"NUMPAD2", 98},    {"NUMPAD3", 99},    {"NUMPAD4", 100},
    {"NUMPAD5", 101},   {"NUMPAD6", 102}, {"NUMPAD7", 103},   {"NUMPAD8", 104},   {"NUMPAD9", 105},
    {"MULTIPLY", 106},  {"ADD", 107},     {"SEPARATOR", 108}, {"SUBTRACT", 109},  {"DECIMAL", 110},
    {"DIVIDE", 111},    {"F1", 112},      {"F2", 113},        {"F3", 114},        {"F4", 115},
    {"F5", 116},        {"F6", 117},      {"F7", 118},        {"F8", 119},        {"F9", 120},
    {"F10", 121},       {"F11", 122},     {"F12", 123},       {"F13", 124},       {"F14", 125},
    {"F15", 126},       {"F16", 127},     {"F17", 128},       {"F18", 129},       {"F19", 130},
    {"F20", 131},       {"F21", 132},     {"F22", 133},       {"F23", 134},       {"F24", 135},
    {"NUMLOCK", 144},   {"SCROLL", 145},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 87, "the key-name table has 87 records");

// The longest table names, such as NONCONVERT, have 10 characters. The limit also keeps the copy
// within its 12 bytes with a terminating zero left over.
constexpr size_t kMaxKeyNameLength = 10;
}  // namespace

uint32_t GetKeyCodeFromName(const char* name) {
  const size_t length = std::strlen(name);
  if (length > kMaxKeyNameLength) return 0;
  char upper[12] = {};
  for (size_t i = 0; i < length; ++i) {
    upper[i] = static_cast<char>(charToUpper(static_cast<unsigned char>(name[i])));
  }
  if (length == 1) {
    const unsigned char c = static_cast<unsigned char>(upper[0]);
    // "a" becomes 'A' and gives 65. The range also takes in the signs between '9' and 'A', while
    // '[' (91) moves up to 219.
    if (c >= '0' && c <= 'Z') return c;
    if (c >= '[' && c <= '`') return c + 128u;
  }
  for (const KeyName& key : kKeyNames) {
    if (std::strcmp(key.name, upper) == 0) return key.code;
  }
  return 0;
}

}  // namespace Stage
