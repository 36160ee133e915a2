// How the game's content readers turn attribute texts into values: numbers,
// comma-separated lists, presence flags and colours. An absent attribute
// reads as the empty text. Every conversion is bounded: integers saturate at
// the int range and floats at the float range, whatever the text.
#pragma once

#include <string>

#include "framework/color.h"

struct XMLElement;

// The attribute's text, or "" when the element has none of that name.
const std::string& AttrText(const XMLElement& element, const std::string& name);
// Presence flag: true when the attribute exists, whatever its text.
bool HasAttr(const XMLElement& element, const std::string& name);

// Up to n values separated by ","; the first is read from the start of the
// text, each further one from just after the next ",". Each value is read
// like the C library's atoi/atof (leading blanks, sign, exponent; a value that
// is no number reads 0), saturated. Values not given keep what out held. The
// result is the number of values stored; "" stores nothing.
int ParseIntList(const std::string& text, int* out, int n);
int ParseFloatList(const std::string& text, float* out, int n);

// The whole text must be an optional "-", digits, and optionally one "." and
// digits. False with out unchanged otherwise ("" included).
bool ParseFloat(const std::string& text, float* out);
// The whole text must be an optional "-" and decimal digits, or "0x"/"0X" and
// hexadecimal digits. False with out unchanged otherwise ("" included).
bool ParseInt(const std::string& text, int* out);
// ParseInt's value, or fallback when the text is no number.
int ParseIntOr(const std::string& text, int fallback);

// Red, green, blue and alpha as up to four integers; channels the text does
// not give are 0.
Color ParseColor(const std::string& text);
