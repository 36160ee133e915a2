// The desktop keyboard's keys as the platform numbers them: the letters by
// their capitals ('A'-'Z'), the digits by themselves ('0'-'9'), the other
// keys by the numbers of the framework's key names ("F1" 112, "LEFT" 37,
// "NUMPAD0" 96 ...), the sign keys by what their names give ("~" 192,
// ";" 59, "[" 219 ...).
#pragma once

namespace standin {

inline constexpr int kKeyCodeBackspace = 8;
inline constexpr int kKeyCodeReturn = 13;

// The code of an SDL key, from its key code (the letter it gives in the
// keyboard's layout) and its scan code (its place); 0 for a key the
// numbering has no code for (media keys and the like).
int keyCodeOf(int sdlKeycode, int sdlScancode);

// Whether pressing the key, with these SDL modifiers held, types text.
bool keyTypes(int sdlKeycode, unsigned modifiers);

}  // namespace standin
