// Small text helpers shared by the cross-promotion library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace crossad {

// Removes leading and trailing bytes that occur in `characters`.
void Trim(std::string& text, const char* characters);

// Percent-encodes every byte that is not an ASCII letter or digit into a
// buffer of `size` bytes. Output stops where the next letter or whole escape
// would pass size - 1 bytes (never inside an escape) and is always terminated
// when size is not 0.
void UrlEncode(char* out, const char* text, size_t size);

// Percent-encodes (upper-case hexadecimal) every byte `keep` refuses.
std::string PercentEscape(const std::string& text, bool (*keep)(unsigned char));

// A relative name ("a/b c.html") as it stands in an address: every byte but
// ASCII letters, digits, "-", ".", "_", "~" and the "/" between its steps is
// escaped, so that the name reaches the server as itself ("#", "?" and "%"
// included) and nothing in it is taken for a step of the address.
std::string EscapeUrlName(const std::string& name);

// The image name for a screen scale: unchanged below 2, else "name@<scale>x.ext".
// The result lives in one static buffer that the next call overwrites.
const char* ScaledImageName(const char* name, int scale);

// Appends every longest run of non-delimiter bytes of `text` to `list`.
void SplitTokens(std::vector<std::string>& list, const std::string& text, const char* delimiters);

}  // namespace crossad
