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
};

}  // namespace TUNE
