// Recording into sounds: the output keeps one record per recording; inside every mix the recording
// update reads what the device recorded since the last mix and writes it into the sound, wrapping
// at the sound's end when looping and finishing otherwise; a device recording at another rate than
// the sound's goes through a resampler unit of its own. The system's update stops finished
// recordings. The record operations are never called with the recording lock held: a device may
// have to stop the mixer (which takes that lock) to start or stop its input.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_record.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_soundcard.h"

namespace TUNE {

namespace {

RecordingInfo* recordingOf(LinkedListNode* node) {
  return static_cast<RecordingInfo*>(node->mNodeData);
}

constexpr char kResamplerUnitName[] = "TUNE Resampler Unit";
// A recording's resampler pulls blocks of an eighth of the device's record buffer (at most a mix
// block): the three blocks the update waits for then fit in the buffer with room to spare.
constexpr uint32_t kResamplerBlocksPerRecordBuffer = 8;

void freeRecording(RecordingInfo* recording) {
  if (recording->resampler) recording->resampler->release(false);
  if (recording->temp) TUNE_MEMORY_FREE(recording->temp);
  recording->~RecordingInfo();
  TUNE_MEMORY_FREE(recording);
}

// A format neither side can be read in ends the recording; other failures are tried again at the
// next mix.
TUNE_RESULT stopOnFormatError(RecordingInfo* recording, TUNE_RESULT result) {
  if (result == TUNE_ERR_FORMAT) recording->finished = true;
  return result;
}

// Converts `samples` samples; the formats are the sound system's format codes.
void convert(void* destination, const void* source, int destinationFormat, int sourceFormat, uint32_t samples) {
  DSPSoundCard::convertFormat(destination, source, destinationFormat, sourceFormat, samples, 1, 1, 1.0f);
}

}  // namespace

TUNE_RESULT RecordResampler::create(Output* output, RecordingInfo* recording, int soundRate,
                                    RecordResampler** out) {
  *out = nullptr;
  SystemI* system = output->mSystem;
  if (!system) return TUNE_ERR_UNINITIALIZED;
  if (recording->channels > system->largestChannelCount()) return TUNE_ERR_TOOMANYCHANNELS;
  void* memory = TUNE_DSP_CALLOC(sizeof(RecordResampler), kMemoryKindUnits);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* unit = new (memory) RecordResampler();
  unit->mSource = output;
  unit->mRecording = recording;
  // The ring takes the channel count of what it pulls: the recording's.
  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription(kResamplerUnitName, kDSPCategoryResampler);
  description.mSize = static_cast<int32_t>(sizeof(RecordResampler));
  description.mBlockFrames =
      static_cast<int32_t>(std::max<uint32_t>(recording->bufferLength / kResamplerBlocksPerRecordBuffer, 1));
  DSPI* made = unit;
  const TUNE_RESULT result = system->createDSP(&description, &made, false);
  if (result != TUNE_OK) {
    unit->destroy();  // the factory frees only units it made
    return result;
  }
  // Outside the mix graph the unit's block is the recording's temporary buffer, which the update
  // writes into the sound; its step runs from the device's rate to the sound's.
  unit->mBuffer = recording->temp;
  unit->mOutputRate = soundRate;
  unit->setFrequency(static_cast<float>(recording->rate));
  unit->setFinished(false, false);
  *out = unit;
  return TUNE_OK;
}

TUNE_RESULT RecordResampler::produce(uint32_t frames, float** out) {
  unsigned length = frames;
  int channels = 0;
  const int result = read(out, &channels, &length, 0, mRecording->channels, ++mReads);
  return static_cast<TUNE_RESULT>(result);
}

int RecordResampler::fillBlock(void* ringSlot, int* channels, int, int, unsigned) {
  // The ring of this unit is float, the format the recording is read in.
  auto* slot = static_cast<float*>(ringSlot);
  *channels = mRecording->channels;
  const TUNE_RESULT result = mSource->readRecorded(mRecording, static_cast<uint32_t>(mBlockLength), slot);
  if (result != TUNE_OK) {
    std::memset(slot, 0, sizeof(float) * static_cast<size_t>(mBlockLength) * static_cast<size_t>(*channels));
  }
  return result;
}

TUNE_RESULT Output::recordStart(SoundI* sound, bool loop) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  if (!mDescription.record_start || !mDescription.record_getposition || !mDescription.record_lock) {
    return TUNE_ERR_UNSUPPORTED;
  }
  uint32_t length = 0;
  int format = 0, channels = 0;
  sound->getFormat(nullptr, &format, &channels, nullptr);
  if (sound->getLength(&length, TUNE_TIMEUNIT_PCM) != TUNE_OK || length == 0 || channels < 1) {
    return TUNE_ERR_INVALID_PARAM;
  }
  if (!mRecordCrit) {
    TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&mRecordCrit, false);
    if (result != TUNE_OK) {
      mRecordCrit = nullptr;
      return result;
    }
  }
  recordStop(sound);

  void* memory = TUNE_MEMORY_CALLOC(sizeof(RecordingInfo), kMemoryKindNormal);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* recording = new (memory) RecordingInfo();
  recording->node.mNodeData = recording;
  recording->sound = sound;
  recording->loop = loop;
  recording->channels = channels;
  recording->temp = static_cast<float*>(
      TUNE_MEMORY_CALLOC(sizeof(float) * RecordingInfo::kTempFrames * static_cast<size_t>(channels), kMemoryKindNormal));
  if (!recording->temp) {
    freeRecording(recording);
    return TUNE_ERR_MEMORY;
  }
  TUNE_RESULT result = mDescription.record_start(&mState, recording, sound, loop ? 1 : 0);
  if (result == TUNE_OK) result = prepareResampling(recording);
  if (result != TUNE_OK) {
    freeRecording(recording);
    return result;
  }
  DSPLockGuard lock(mRecordCrit);
  recording->node.addBefore(&mRecordHead);
  ++mRecordNumActive;
  return TUNE_OK;
}

RecordingInfo* Output::takeRecording(SoundI* sound, bool finishedOnly) {
  DSPLockGuard lock(mRecordCrit);
  for (LinkedListNode* n = mRecordHead.getNext(); n != &mRecordHead; n = n->getNext()) {
    RecordingInfo* recording = recordingOf(n);
    if ((sound && recording->sound != sound) || (finishedOnly && !recording->finished)) continue;
    recording->node.removeNode();
    --mRecordNumActive;
    return recording;
  }
  return nullptr;
}

TUNE_RESULT Output::stopRecording(RecordingInfo* recording) {
  TUNE_RESULT result = mDescription.record_stop ? mDescription.record_stop(&mState, recording) : TUNE_OK;
  freeRecording(recording);
  return result;
}

TUNE_RESULT Output::recordStop(SoundI* sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  RecordingInfo* recording = takeRecording(sound, false);
  return recording ? stopRecording(recording) : TUNE_OK;
}

TUNE_RESULT Output::recordStopAll(bool finishedOnly) {
  TUNE_RESULT first = TUNE_OK;
  while (RecordingInfo* recording = takeRecording(nullptr, finishedOnly)) {
    const TUNE_RESULT result = stopRecording(recording);
    if (first == TUNE_OK) first = result;
  }
  return first;
}

bool Output::isRecording(SoundI* sound) {
  DSPLockGuard lock(mRecordCrit);
  for (LinkedListNode* n = mRecordHead.getNext(); n != &mRecordHead; n = n->getNext()) {
    if (recordingOf(n)->sound == sound && !recordingOf(n)->finished) return true;
  }
  return false;
}

void Output::recordUpdate() {
  DSPLockGuard lock(mRecordCrit);
  for (LinkedListNode* n = mRecordHead.getNext(); n != &mRecordHead; n = n->getNext()) {
    RecordingInfo* recording = recordingOf(n);
    if (recording->finished || recording->bufferLength == 0) continue;
    unsigned position = 0;
    if (mDescription.record_getposition(&mState, recording, &position) != TUNE_OK) continue;
    int64_t delta = static_cast<int64_t>(position) - recording->lastCursor;
    if (delta < 0) delta += recording->bufferLength;
    if (delta > static_cast<int64_t>(recording->bufferLength)) delta = 0;
    if (recording->resampler) {
      // The resampler reads up to two blocks ahead of what it turns out: only with three blocks
      // recorded is there something to take, and then all but one block of them.
      const int64_t block = recording->resampler->blockLength();
      delta = delta >= 3 * block ? block * (delta / block) - block : 0;
    }
    if (delta > 0) transferRecorded(recording, static_cast<uint32_t>(delta));
  }
}

TUNE_RESULT Output::prepareResampling(RecordingInfo* recording) {
  const auto soundRate = static_cast<int>(recording->sound->mDefaultFrequency + 0.5f);
  TUNE_RESULT result = TUNE_OK;
  if (recording->rate <= 0 || soundRate <= 0) {
    result = TUNE_ERR_FORMAT;
  } else if (soundRate != recording->rate) {
    result = RecordResampler::create(this, recording, soundRate, &recording->resampler);
  }
  if (result != TUNE_OK && mDescription.record_stop) mDescription.record_stop(&mState, recording);
  return result;
}

TUNE_RESULT Output::readRecorded(RecordingInfo* recording, uint32_t frames, float* out) {
  const uint32_t channels = static_cast<uint32_t>(recording->channels);
  uint64_t frameBytes = 0;
  if (getBytesFromFrames(1, recording->format, static_cast<int>(channels), &frameBytes) != TUNE_OK ||
      frameBytes == 0) {
    return TUNE_ERR_FORMAT;
  }
  // From the device's buffer, in up to two pieces, into floats.
  void* piece[2] = {};
  unsigned pieceBytes[2] = {};
  TUNE_RESULT result = mDescription.record_lock(
      &mState, recording, static_cast<unsigned>(recording->lastCursor * frameBytes),
      static_cast<unsigned>(frames * frameBytes), &piece[0], &piece[1], &pieceBytes[0], &pieceBytes[1]);
  if (result != TUNE_OK) return result;
  for (int p = 0; p < 2; ++p) {
    if (!piece[p] || pieceBytes[p] == 0) continue;
    const auto pieceFrames = static_cast<uint32_t>(pieceBytes[p] / frameBytes);
    if (recording->format == TUNE_SOUND_FORMAT_PCM8) {
      auto* bytes = static_cast<uint8_t*>(piece[p]);
      for (uint32_t i = 0; i < pieceFrames * channels; ++i) bytes[i] ^= 0x80;
    }
    convert(out, piece[p], TUNE_SOUND_FORMAT_PCMFLOAT, recording->format, pieceFrames * channels);
    out += static_cast<size_t>(pieceFrames) * channels;
  }
  if (mDescription.record_unlock) {
    mDescription.record_unlock(&mState, recording, piece[0], piece[1], pieceBytes[0], pieceBytes[1]);
  }
  recording->lastCursor = (recording->lastCursor + frames) % recording->bufferLength;
  return TUNE_OK;
}

TUNE_RESULT Output::writeRecorded(RecordingInfo* recording, const float* in, uint32_t frames) {
  SoundI* sound = recording->sound;
  uint32_t soundLength = 0;
  int soundFormat = 0;
  sound->getLength(&soundLength, TUNE_TIMEUNIT_PCM);
  sound->getFormat(nullptr, &soundFormat, nullptr, nullptr);
  const uint32_t channels = static_cast<uint32_t>(recording->channels);
  uint64_t frameBytes = 0;
  if (getBytesFromFrames(1, soundFormat, static_cast<int>(channels), &frameBytes) != TUNE_OK || frameBytes == 0) {
    return TUNE_ERR_FORMAT;
  }
  void* target[2] = {};
  uint32_t targetBytes[2] = {};
  TUNE_RESULT result = sound->lock(static_cast<uint32_t>(recording->offset * frameBytes),
                                   static_cast<uint32_t>(frames * frameBytes), &target[0], &target[1], &targetBytes[0],
                                   &targetBytes[1]);
  if (result != TUNE_OK) return result;
  for (int p = 0; p < 2; ++p) {
    if (!target[p] || targetBytes[p] == 0) continue;
    const auto targetFrames = static_cast<uint32_t>(targetBytes[p] / frameBytes);
    convert(target[p], in, soundFormat, TUNE_SOUND_FORMAT_PCMFLOAT, targetFrames * channels);
    in += static_cast<size_t>(targetFrames) * channels;
  }
  sound->unlock(target[0], target[1], targetBytes[0], targetBytes[1]);

  recording->offset += frames;
  if (recording->offset >= soundLength) {
    if (recording->loop) {
      recording->offset = 0;
    } else {
      recording->finished = true;
    }
  }
  return TUNE_OK;
}

// Sound frames still to write before the sound's end.
uint32_t Output::recordRoom(RecordingInfo* recording) {
  uint32_t soundLength = 0;
  recording->sound->getLength(&soundLength, TUNE_TIMEUNIT_PCM);
  return soundLength - std::min(recording->offset, soundLength);
}

TUNE_RESULT Output::transferRecorded(RecordingInfo* recording, uint32_t frames) {
  if (recording->resampler) return transferResampled(recording, frames);
  while (frames > 0 && !recording->finished) {
    const uint32_t chunk = std::min({frames, RecordingInfo::kTempFrames, recordRoom(recording)});
    if (chunk == 0) break;
    TUNE_RESULT result = readRecorded(recording, chunk, recording->temp);
    if (result == TUNE_OK) result = writeRecorded(recording, recording->temp, chunk);
    if (result != TUNE_OK) return stopOnFormatError(recording, result);
    frames -= chunk;
  }
  return TUNE_OK;
}

TUNE_RESULT Output::transferResampled(RecordingInfo* recording, uint32_t frames) {
  const auto soundRate = static_cast<uint64_t>(recording->sound->mDefaultFrequency + 0.5f);
  uint64_t left = static_cast<uint64_t>(frames) * soundRate / static_cast<uint64_t>(recording->rate);
  const uint32_t mixBlock = static_cast<uint32_t>(std::max(mSystem->mDSPBlockSize, 1));
  const size_t channels = static_cast<size_t>(recording->channels);
  while (left > 0 && !recording->finished) {
    const auto chunk = static_cast<uint32_t>(
        std::min<uint64_t>({left, RecordingInfo::kTempFrames, mixBlock, recordRoom(recording)}));
    if (chunk == 0) break;
    float* produced = nullptr;
    TUNE_RESULT result = recording->resampler->produce(chunk, &produced);
    if (result == TUNE_OK && !produced) result = TUNE_ERR_INTERNAL;
    if (result == TUNE_OK && produced != recording->temp) {
      std::memmove(recording->temp, produced, sizeof(float) * chunk * channels);
    }
    if (result == TUNE_OK) result = writeRecorded(recording, recording->temp, chunk);
    if (result != TUNE_OK) return stopOnFormatError(recording, result);
    left -= chunk;
  }
  return TUNE_OK;
}

}  // namespace TUNE
