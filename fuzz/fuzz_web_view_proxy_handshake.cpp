// The web views' proxy's handshake: any bytes a client on the machine sends,
// in any pieces, are taken or refused, never read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/web_view_proxy_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte cuts the rest into pieces of that length (0: whole).
  if (size == 0) return 0;
  const size_t piece = data[0] == 0 ? size : data[0];
  const std::vector<uint8_t> input(data + 1, data + size);
  standin::SocksHandshake handshake;
  std::vector<uint8_t> unread;
  std::vector<uint8_t> reply;
  for (size_t at = 0; at < input.size(); at += piece) {
    const size_t end = at + piece < input.size() ? at + piece : input.size();
    unread.insert(unread.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                  input.begin() + static_cast<std::ptrdiff_t>(end));
    for (;;) {
      // A heap copy of its own, so that a read past what was given is seen.
      const std::vector<uint8_t> given(unread);
      const size_t taken =
          standin::takeSocksMessage(handshake, given.data(), given.size(), "name", "password", reply);
      if (taken == 0) break;
      if (taken > given.size()) __builtin_trap();
      unread.erase(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(taken));
    }
  }
  return 0;
}
