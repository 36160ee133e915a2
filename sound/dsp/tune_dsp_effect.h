// What every built-in effect unit shares: its state kept in the unit's own allocation behind the
// filter base, the channel-mask rules, the anti-denormal offset, value texts and the description
// record builder.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace TUNE::effect {

constexpr uint32_t kVersion = 0x00010100;
// Per-channel state (filter history, mask bits) exists for this many channels.
constexpr int kMaxChannels = 16;
// Bytes of the text buffer a getparameter callback writes.
constexpr int kValueTextBytes = 32;

// The factory allocates the description's size, zeroed, and constructs only the filter base; the
// unit's create callback constructs the state in the bytes behind it.
template <typename State>
constexpr size_t stateOffset() {
  return (sizeof(DSPFilter) + alignof(State) - 1) / alignof(State) * alignof(State);
}

template <typename State>
constexpr int32_t unitSize() {
  return static_cast<int32_t>(stateOffset<State>() + sizeof(State));
}

template <typename State>
State* stateOf(TUNE_DSP_STATE* state) {
  auto* unit = static_cast<DSPFilter*>(state->instance);
  return std::launder(reinterpret_cast<State*>(reinterpret_cast<char*>(unit) + stateOffset<State>()));
}

template <typename State>
State* constructState(TUNE_DSP_STATE* state) {
  static_assert(std::is_trivially_destructible_v<State>,
                "units are freed without running the state's destructor");
  auto* unit = static_cast<DSPFilter*>(state->instance);
  return new (reinterpret_cast<char*>(unit) + stateOffset<State>()) State();
}

inline DSPGraph* graphOf(TUNE_DSP_STATE* state) {
  return state->instance->mSystem;
}

int outputRate(TUNE_DSP_STATE* state);

// Channel c is processed when its bit of the low 16 mask bits is set; channels past 16 have none.
inline bool selected(uint32_t mask, int channel) {
  return channel < kMaxChannels && (mask >> channel & 1u) != 0;
}
bool anySelected(uint32_t mask, int channels);
// Every one of `channels` (at most 16) is selected.
bool allSelected(uint32_t mask, int channels);

void copyBlock(const float* in, float* out, unsigned length, int channels);
// Copies the block through when the mask selects none of its channels; true when it did.
bool passWhenNoneSelected(const float* in, float* out, unsigned length, int channels, uint32_t mask);
void clearBlock(float* out, unsigned length, int channels);

// Truncates toward zero; a NaN gives 0 and values beyond the int range its ends (converting those
// is undefined), so a non-finite sample cannot make a unit's arithmetic undefined.
inline int truncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

// Saturates to 16 bits the way the delay lines store samples: truncated, clamped; a NaN stores 0.
inline int16_t toLineSample(float value) {
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  if (std::isnan(value)) return 0;
  return static_cast<int16_t>(value);
}

// printf-style value text into a getparameter buffer (null: nothing written).
void valueText(char* text, const char* format, double value);
void valueTextInt(char* text, int value);
void valueTextString(char* text, const char* value);

// The offset added to every input sample of the recursive filters so that their state never turns
// denormal; one value per unit kind, negated as samples pass, carried from block to block.
class DenormalOffset {
 public:
  float load() const { return mValue.load(std::memory_order_relaxed); }
  void store(float value) { mValue.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<float> mValue{1e-20f};
};

// Runs `kernel(channel, x)` (x with the offset added; returns the output sample) over `count`
// frames from `first`. With every channel selected the offset flips once per frame; otherwise it
// flips after every processed sample and unselected channels are copied. `channels` is at most 16.
// A kernel of cascaded sections takes the offset as a third argument, to add it again between
// them: a section can cancel it (the lowpass's zero at half the rate removes a flipping one).
template <typename Kernel>
void filterFrames(const float* in, float* out, unsigned first, unsigned count, int channels, uint32_t mask,
                  DenormalOffset& offset, Kernel&& kernel) {
  auto run = [&kernel](int c, float x, float e) {
    if constexpr (std::is_invocable_v<Kernel&, int, float, float>) {
      return kernel(c, x + e, e);
    } else {
      return kernel(c, x + e);
    }
  };
  float e = offset.load();
  const size_t begin = static_cast<size_t>(first) * channels;
  const size_t end = static_cast<size_t>(first + count) * channels;
  if (allSelected(mask, channels)) {
    for (size_t frame = begin; frame < end; frame += channels) {
      for (int c = 0; c < channels; ++c) out[frame + c] = run(c, in[frame + c], e);
      e = -e;
    }
  } else {
    for (size_t frame = begin; frame < end; frame += channels) {
      for (int c = 0; c < channels; ++c) {
        if (selected(mask, c)) {
          out[frame + c] = run(c, in[frame + c], e);
          e = -e;
        } else {
          out[frame + c] = in[frame + c];
        }
      }
    }
  }
  offset.store(e);
}

// Sample-by-sample gain driven by the peak of the selected channels: `frameGain(framePeak)` gets the
// largest magnitude of the frame's selected samples and returns the frame's gain; unselected
// channels are copied.
template <typename FrameGain>
void peakGainFrames(const float* in, float* out, unsigned length, int channels, uint32_t mask,
                    FrameGain&& frameGain) {
  bool processed[kMaxChannels] = {};
  const int stated = channels < kMaxChannels ? channels : kMaxChannels;
  for (int c = 0; c < stated; ++c) processed[c] = selected(mask, c);
  for (unsigned f = 0; f < length; ++f) {
    const float* x = in + static_cast<size_t>(f) * channels;
    float* y = out + static_cast<size_t>(f) * channels;
    float framePeak = 0.0f;
    for (int c = 0; c < stated; ++c) {
      if (processed[c] && std::fabs(x[c]) > framePeak) framePeak = std::fabs(x[c]);
    }
    const float gain = frameGain(framePeak);
    for (int c = 0; c < stated; ++c) y[c] = processed[c] ? x[c] * gain : x[c];
    for (int c = stated; c < channels; ++c) y[c] = x[c];
  }
}

// The getparameter answer of a unit whose values are plain floats shown with "%.02f".
int reportValue(const float* values, int count, int index, float* value, char* text);

// Callbacks of units with nothing to do there.
int doNothing(TUNE_DSP_STATE* state);
int countNothing(TUNE_DSP_STATE* state, MemoryTracker* tracker);

struct EffectCallbacks {
  TUNE_DSP_CREATECALLBACK create = nullptr;
  TUNE_DSP_RELEASECALLBACK release = nullptr;
  TUNE_DSP_RESETCALLBACK reset = nullptr;
  TUNE_DSP_READCALLBACK read = nullptr;
  TUNE_DSP_SETPARAMCALLBACK setparameter = nullptr;
  TUNE_DSP_GETPARAMCALLBACK getparameter = nullptr;
  TUNE_DSP_MEMORYUSEDCALLBACK getmemoryused = nullptr;
  TUNE_DSP_UPDATECALLBACK update = nullptr;
};

// A category-0 description of version 0x10100.
TUNE_DSP_DESCRIPTION_EX makeDescription(const char* name, int kind, int32_t size, int channels,
                                        const TUNE_DSP_PARAMETERDESC* parameters, int numParameters,
                                        const EffectCallbacks& callbacks);

// Runs the unit's own (clamping) setParameter with every default in index order; the first error.
int setDefaults(TUNE_DSP_STATE* state, const TUNE_DSP_PARAMETERDESC* parameters, int count);

// Allocation of a delay line in the unit kind's memory, cleared.
void* allocLine(size_t bytes);
void freeLine(void* block);
// `memory` moved up to the next 16-byte boundary.
void* alignLine(void* memory);

}  // namespace TUNE::effect
