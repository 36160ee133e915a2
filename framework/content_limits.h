// What a content file of text (an XML document, a font descriptor, a list of
// the tiles atlas) may hold. The largest the game reads are a few hundred
// kilobytes; a file past this is damaged, and is refused without being read
// whole, whatever its size.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxContentTextBytes = size_t{16} << 20;
// How a reader names that fault.
inline constexpr char kContentTextTooLarge[] = "File Larger Than 16 MiB";
// How a reader of XML names a document with an element or attribute name
// that holds bytes that are no UTF-8: no reader would know the name, and
// would read on without the element or attribute.
inline constexpr char kContentNameNotUtf8[] = "Name Not UTF-8";
