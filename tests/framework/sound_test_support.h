// Shared by the sound and music manager tests: a mounted application folder
// to write sound files into, the program's sound system started on SDL's
// "dummy" device, and a bounded wait that runs the sound system's update.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/tune_sound_manager.h"
#include "sound/core/tune.h"
#include "standin/audio_session.h"
#include "tests/platform/file_test_support.h"

namespace soundtest {

// A mono PCM WAV file: a 44-byte header, then the data (`bits` 8 or 16 per sample).
inline std::string MonoWav(const std::string& data, uint16_t bits, uint32_t rate) {
  const uint16_t bytes = bits / 8;
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "RIFF";
  u32(static_cast<uint32_t>(data.size()) + 36);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * bytes);
  u16(bytes);
  u16(bits);
  out += "data";
  u32(static_cast<uint32_t>(data.size()));
  return out + data;
}

// An 8-bit mono WAV file of exactly `fileBytes` bytes: a 44-byte header and a square wave.
inline std::string Wav8(size_t fileBytes, uint32_t rate = 22050) {
  std::string data;
  for (size_t i = 0; i + 44 < fileBytes; ++i) data.push_back(static_cast<char>((i / 25) % 2 ? 0xC0 : 0x40));
  return MonoWav(data, 8, rate);
}

// A 16-bit mono WAV file of the samples.
inline std::string Wav16(const std::vector<int16_t>& samples, uint32_t rate) {
  std::string data;
  for (int16_t sample : samples) {
    data.push_back(static_cast<char>(sample & 0xFF));
    data.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  return MonoWav(data, 16, rate);
}

class SoundSystemTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    mountApp();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    standin::audioSessionReset();
    manager = std::make_unique<Stage::TuneSoundManager>();
    ASSERT_TRUE(manager->Initialized());
  }
  void TearDown() override {
    manager.reset();
    EXPECT_EQ(Stage::TuneSystem(), nullptr);
    MountedFolders::TearDown();
  }
  void WriteSound(const std::string& name, const std::string& bytes) {
    testsupport::writeHostFile(app / name, bytes);
  }

  // Runs the sound system's update until the condition holds (false after 20 s of real time).
  static bool UpdateUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      TUNE_System_Update(Stage::TuneSystem());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<Stage::TuneSoundManager> manager;
};

}  // namespace soundtest
