// libFuzzer target: a stream server's answer (status line, redirect target, headers with station
// tags, chunked framing and in-stream title blocks) read by the network file from a local socket
// pair. Redirects are parsed but never followed, so nothing connects anywhere.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "sound/core/tune_file_net.h"
#include "sound/core/tune_net_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole answer must fit the socket's buffer, as nothing reads while it is written.
  if (size > 65536) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  const int buffer = 1 << 18;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t put = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<size_t>(put);
  }
  close(ends[1]);

  TUNE::NetUrl url;
  TUNE::parseUrl("http://127.0.0.1/live.mp3", &url);
  TUNE::NetFile file;
  file.init(nullptr, 0, 0);
  file.mSocket = ends[0];
  TUNE::NetFile::Answer answer;
  TUNE::NetUrl location;
  uint32_t length = TUNE::File::kOpenEnded;
  if (file.readAnswer(url, &answer, &location, &length) == TUNE_OK && answer == TUNE::NetFile::Answer::kReady) {
    char bytes[1000];
    for (int i = 0; i < 1000; ++i) {
      uint32_t got = 0;
      if (file.reallyRead(bytes, sizeof bytes, &got) != TUNE_OK) break;
    }
    TUNE::TagList* tags = nullptr;
    file.getMetadata(&tags);
  }
  file.reallyClose();  // closes ends[0]
  return 0;
}
