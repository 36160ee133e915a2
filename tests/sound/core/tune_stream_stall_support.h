// Shared by the tests of streams whose reads stall: a network reply that holds its connection after
// the start of a WAV; the thread that runs one call is in tune_test_helper.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_helper.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace tunetest {

// The rate of the streams these tests write.
constexpr int kStallRate = 24000;

// A server's reply that sends the start of a long WAV (a second and a quarter of it) and then holds
// the connection until the test releases it.
inline TestHttpServer::Reply heldWavReply() {
  const std::vector<uint8_t> wav = pcm16Wav(numberedFrames(10 * kStallRate), 2, kStallRate);
  constexpr size_t kSent = 44 + 120000;
  return {"HTTP/1.1 200 OK\r\n\r\n" + std::string(wav.begin(), wav.begin() + kSent), false, true, {}};
}

}  // namespace tunetest
