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

#include "framework/tune_sound_manager.h"
#include "sound/core/tune.h"
#include "standin/audio_session.h"
#include "tests/platform/file_test_support.h"

namespace soundtest {

// An 8-bit mono WAV file of exactly `fileBytes` bytes: a 44-byte header and a square wave.
inline std::string Wav8(size_t fileBytes, uint32_t rate = 22050) {
  const uint32_t data = static_cast<uint32_t>(fileBytes - 44);
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "RIFF";
  u32(data + 36);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate);
  u16(1);
  u16(8);
  out += "data";
  u32(data);
  for (uint32_t i = 0; i < data; ++i) out.push_back(static_cast<char>((i / 25) % 2 ? 0xC0 : 0x40));
  return out;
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
