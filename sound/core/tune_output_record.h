// A recording into a sound: what the output keeps per recording while the recording update moves
// frames from the device's record buffer into the sound.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"

namespace TUNE {

class SoundI;

struct RecordingInfo {
  static constexpr uint32_t kTempFrames = 1024;

  LinkedListNode node;  // in the output's recording list
  int id = 0;
  int driver = 0;
  bool finished = false;
  uint32_t offset = 0;  // write position in the sound, frames
  bool loop = false;
  int format = 0;                 // the device's record format
  uint32_t lastCursor = 0;        // the device position read last, frames
  uint32_t bufferLength = 0;      // the device's record buffer, frames
  SoundI* sound = nullptr;
  int rate = 0;                   // the device's record rate
  int channels = 0;
  float* temp = nullptr;          // kTempFrames frames of the sound's channels
  void* platformSpecific = nullptr;
  // When the device records at another rate than the sound's: device frames not yet turned into
  // sound frames (room for kTempFrames + 1), and where the next sound frame falls among them, in
  // device frames (32.32), stepping by the rate ratio.
  float* pending = nullptr;
  uint32_t pendingFrames = 0;
  uint64_t resamplePosition = 0;
  uint64_t resampleStep = 0;
};

}  // namespace TUNE
