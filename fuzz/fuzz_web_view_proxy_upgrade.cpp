// What the web views' proxy reads of a web socket's opening: any bytes a
// page's request or a server's answer begin with are judged, never read past.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/web_view_proxy_upgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of its own, so that a read past what was given is seen.
  const std::vector<uint8_t> given(data, data + size);
  standin::asksForWebSocket(given.data(), given.size());
  standin::switchesProtocols(given.data(), given.size());
  return 0;
}
