// What a content file of text (an XML document, a font descriptor, a list of
// the tiles atlas) may hold. The largest the game reads are a few hundred
// kilobytes; a file past this is damaged, and is refused without being read
// whole, whatever its size.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxContentTextBytes = size_t{16} << 20;
// How a reader names that fault.
inline constexpr char kContentTextTooLarge[] = "File Larger Than 16 MiB";
