/*
 * Delays interleaved audio per channel through a ring of frames. The parameter setter only stores
 * values; the read callback compares them with the in-use copies, rebuilds the ring if its width
 * or largest delay changed, moves the read positions and then runs the samples through. The ring
 * is one frame longer than the largest delay, so that delay and a delay of zero get different read
 * positions. The create callback builds the first ring and the release callback frees it.
 */
#include "sound/dsp/tune_dsp_delay.h"

#include <cstdio>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPDelayState;

constexpr int kKind = 20;
constexpr int kMaxDelayIndex = 16;
constexpr int kNumParameters = 17;

// The rows point into `descriptions`, so the table must stay where it was built; parameters()
// holds it in a static.
struct ParameterTable {
  TUNE_DSP_PARAMETERDESC rows[kNumParameters];
  char descriptions[kNumParameters][64];

  ParameterTable() : rows{} {
    for (int i = 0; i < kMaxDelayIndex; ++i) {
      std::snprintf(descriptions[i], sizeof(descriptions[i]),
                    "Channel #%d delay in ms.  0  to 10000.  Default = 0.", i);
      // Assigning the row clears its name, so the name has to be printed afterwards.
      rows[i] = {0.0f, 10000.0f, 0.0f, "", "ms", descriptions[i]};
      std::snprintf(rows[i].name, sizeof(rows[i].name), "Delay ch%d", i);
    }
    rows[kMaxDelayIndex] = {1.0f, 10000.0f, 10.0f, "Max delay", "ms",
                            "Maximum delay in ms.  1  to 10000.  Default = 10."};
  }
};

const TUNE_DSP_PARAMETERDESC* parameters() {
  static const ParameterTable table;
  return table.rows;
}

// Rounds to the nearest frame: 10 ms at 48000 Hz gives 480.
int32_t samplesFor(float ms, int rate) {
  return static_cast<int32_t>(ms * static_cast<float>(rate) / 1000.0f + 0.5f);
}

// Same rounding plus one frame: 10 ms at 48000 Hz gives 481, which leaves a 480-frame delay a read
// position of its own, one ahead of the write position.
int32_t lengthFor(float ms, int rate) {
  return static_cast<int32_t>(static_cast<float>(rate) * ms / 1000.0f + 0.5f) + 1;
}

int delayReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  s->mWritePos = 0;
  for (int c = 0; c < State::kChannels; ++c) {
    // With the write position at 0, a delay of 480 in a ring of 481 starts reading at 1. Zero is
    // handled apart because the full length would lie outside the ring.
    s->mReadPos[c] = s->mDelaySamples[c] == 0 ? 0 : s->mBufferLength - s->mDelaySamples[c];
  }
  if (s->mBuffer) std::memset(s->mBuffer, 0, static_cast<size_t>(s->mBufferBytes));
  return TUNE_OK;
}

void freeRing(State* s) {
  effect::freeLine(s->mBufferMemory);
  s->mBufferMemory = nullptr;
  s->mBuffer = nullptr;
}

// Builds the ring for mMaxDelayInUse and mChannels; the old one is freed first.
int buildRing(State* s, int rate) {
  s->mBufferLength = lengthFor(s->mMaxDelayInUse, rate);
  freeRing(s);
  s->mBufferBytes = s->mChannels * s->mBufferLength * static_cast<int32_t>(sizeof(float));
  s->mBufferMemory = effect::allocLine(static_cast<size_t>(s->mBufferBytes) + 16);
  // mBuffer is still null here, which makes delayRead() copy blocks through.
  if (!s->mBufferMemory) {
    s->mBufferBytes = 0;
    return TUNE_ERR_MEMORY;
  }
  s->mBuffer = static_cast<float*>(effect::alignLine(s->mBufferMemory));
  return TUNE_OK;
}

int delaySetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  // An index outside 0 to 16 changes nothing and still returns TUNE_OK.
  if (index == kMaxDelayIndex) {
    s->mMaxDelay = value;
  } else if (index >= 0 && index < kMaxDelayIndex) {
    s->mDelay[index] = value;
  }
  return TUNE_OK;
}

int delayGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  if (index == kMaxDelayIndex) return effect::reportValue(&s->mMaxDelay, 1, 0, value, text);
  return effect::reportValue(s->mDelay, kMaxDelayIndex, index, value, text);
}

int delayCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mOldSpeakerMask = 0xFFFF;
  s->mChannels = 0;
  int result = effect::setDefaults(state, parameters(), kNumParameters);
  if (result != TUNE_OK) return result;
  s->mMaxDelayInUse = s->mMaxDelay;
  const int rate = effect::outputRate(state);
  DSPGraph* graph = effect::graphOf(state);
  // Only a starting width: delayRead() rebuilds the ring when a block arrives with another channel
  // count. Without a graph it is 0, and the allocation is just the 16 alignment bytes.
  s->mChannels = graph ? graph->mMaxInputChannels : 0;
  for (int c = 0; c < State::kChannels; ++c) {
    s->mDelayInUse[c] = s->mDelay[c] < s->mMaxDelayInUse ? s->mDelay[c] : s->mMaxDelayInUse;
    s->mDelaySamples[c] = samplesFor(s->mDelayInUse[c], rate);
  }
  result = buildRing(s, rate);
  if (result != TUNE_OK) return result;
  return delayReset(state);
}

int delayRelease(TUNE_DSP_STATE* state) {
  freeRing(stateOf<State>(state));
  return TUNE_OK;
}

int delayMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  if (s->mBufferMemory) dspTrackMemory(tracker, kMemoryKindUnits, static_cast<size_t>(s->mBufferBytes) + 16u);
  return TUNE_OK;
}

int delayRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  // The per-channel state holds 16 channels; wider blocks go through untouched.
  if (channels > State::kChannels) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  State* s = stateOf<State>(state);
  const int rate = effect::outputRate(state);
  bool rebuild = false;
  if (s->mChannels != channels) {
    s->mChannels = channels;
    rebuild = true;
  }
  if (s->mMaxDelayInUse != s->mMaxDelay) {
    s->mMaxDelayInUse = s->mMaxDelay;
    rebuild = true;
  }
  if (rebuild && buildRing(s, rate) != TUNE_OK) {
    // Without a ring the block passes through rather than leaving the output unwritten.
    effect::copyBlock(in, out, length, channels);
    return TUNE_ERR_MEMORY;
  }
  if (rebuild) {
    // A smaller ring holds no delay longer than it: every channel running a longer one, changed
    // or not, is cut to the new largest delay, or its read position would fall outside the ring.
    for (int c = 0; c < State::kChannels; ++c) {
      if (s->mDelay[c] > s->mMaxDelayInUse) s->mDelay[c] = s->mMaxDelayInUse;
      if (s->mDelayInUse[c] > s->mMaxDelayInUse) {
        s->mDelayInUse[c] = s->mMaxDelayInUse;
        s->mDelaySamples[c] = samplesFor(s->mDelayInUse[c], rate);
      }
    }
  }
  for (int c = 0; c < channels; ++c) {
    if (s->mDelay[c] == s->mDelayInUse[c]) continue;
    if (s->mDelay[c] > s->mMaxDelayInUse) s->mDelay[c] = s->mMaxDelayInUse;
    s->mDelayInUse[c] = s->mDelay[c];
    s->mDelaySamples[c] = samplesFor(s->mDelayInUse[c], rate);
    // Without a rebuild the ring keeps its audio and only the read position jumps: write position
    // 100 and a 480-frame delay give -380, which wraps to 101 in a ring of 481.
    s->mReadPos[c] = s->mWritePos - s->mDelaySamples[c];
    if (s->mReadPos[c] < 0) s->mReadPos[c] += s->mBufferLength;
  }
  // Must follow the loops above, since it derives the read positions from mDelaySamples. It also
  // returns the write position to 0, as the old one may lie beyond a smaller ring.
  if (rebuild) delayReset(state);

  const uint16_t mask = static_cast<uint16_t>(state->speakermask & 0xFFFFu);
  if (mask != s->mOldSpeakerMask) {
    // Each channel whose speaker bit flipped has its column cleared through the whole ring, so
    // audio stored before the change is not heard after it.
    const uint16_t changed = mask ^ s->mOldSpeakerMask;
    for (int c = 0; s->mBuffer && c < channels; ++c) {
      if (!(changed >> c & 1u)) continue;
      for (int32_t f = 0; f < s->mBufferLength; ++f) s->mBuffer[static_cast<size_t>(f) * channels + c] = 0.0f;
    }
    s->mOldSpeakerMask = mask;
  }
  // On this path the ring is neither written nor advanced.
  if (!s->mBuffer || !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }

  // Runs stop where the write position or a read position reaches the ring's end, so the inner
  // loop needs no wrap test.
  unsigned done = 0;
  while (done < length) {
    int32_t run = static_cast<int32_t>(length - done);
    // Positions stay below mBufferLength, so a run is at least 1 frame. With length 481, write
    // 400, read 401 and a block of 512, the runs are 80, 1 and 431.
    if (run > s->mBufferLength - s->mWritePos) run = s->mBufferLength - s->mWritePos;
    for (int c = 0; c < channels; ++c) {
      if (run > s->mBufferLength - s->mReadPos[c]) run = s->mBufferLength - s->mReadPos[c];
    }
    const float* x = in + static_cast<size_t>(done) * channels;
    float* y = out + static_cast<size_t>(done) * channels;
    float* w = s->mBuffer + static_cast<size_t>(s->mWritePos) * channels;
    // The frame loop must stay outermost, with the store before the read: a zero delay reads the
    // frame just stored, and a delay shorter than the run reads frames stored earlier in the same
    // run.
    for (int32_t f = 0; f < run; ++f) {
      for (int c = 0; c < channels; ++c) w[static_cast<size_t>(f) * channels + c] = x[static_cast<size_t>(f) * channels + c];
      for (int c = 0; c < channels; ++c) {
        y[static_cast<size_t>(f) * channels + c] =
            s->mBuffer[static_cast<size_t>(s->mReadPos[c] + f) * channels + c];
      }
    }
    for (int c = 0; c < channels; ++c) {
      s->mReadPos[c] += run;
      if (s->mReadPos[c] >= s->mBufferLength) s->mReadPos[c] = 0;
    }
    s->mWritePos += run;
    if (s->mWritePos >= s->mBufferLength) s->mWritePos = 0;
    done += static_cast<unsigned>(run);
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPDelayDescription() {
  // Built at the first call and shared by later ones, so the returned pointer stays valid.
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Delay", kKind, effect::unitSize<State>(), 0, parameters(), kNumParameters,
                              {.create = delayCreate,
                               .release = delayRelease,
                               .reset = delayReset,
                               .read = delayRead,
                               .setparameter = delaySetParameter,
                               .getparameter = delayGetParameter,
                               .getmemoryused = delayMemoryUsed});
  return &description;
}

}  // namespace TUNE
