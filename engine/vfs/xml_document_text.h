// Text as the XML library must be given it. Reading an encoding that was
// declared UTF-8, the library steps over a whole multi-byte character from
// its lead byte without looking at the bytes it steps over: a document whose
// last bytes begin a character that never ends is read past its terminating
// zero. Every text handed to the library is therefore followed by enough zero
// bytes that any such step still lands on one.
#pragma once

#include <cstddef>
#include <string>

namespace VFS {

// A lead byte claims at most four bytes, so a step from the last byte of the
// text ends at most three bytes past the terminator.
constexpr size_t kXmlTextPadding = 8;

// The bytes followed by kXmlTextPadding zero bytes (counted in the size), for
// the library to read from data().
std::string XmlDocumentText(std::string bytes);

}  // namespace VFS
