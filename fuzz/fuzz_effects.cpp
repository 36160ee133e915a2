// libFuzzer target: every built-in effect unit made by kind, given values (any float, out of range,
// NaN or infinite) for any of its parameters (and for indices just outside its table), reset, and
// fed blocks of any length, channel count and channel mask, all read from the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/dsp/tune_dspi.h"

namespace {

// Oscillator, lowpass, IT lowpass, highpass, echo, flange, distortion, normalize, parametric EQ,
// pitch shifter, chorus, reverb, IT echo, compressor, SFX reverb, simple lowpass, delay, tremolo.
constexpr int kKinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
constexpr int kMaxChannels = 20;
constexpr unsigned kMaxFrames = 4096;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool empty() const { return mAt >= mSize; }
  uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
  float real() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(byte()) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mAt = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Reader in(data, size);
  TUNE::SystemI* system = fuzzsound::system();
  TUNE::DSPI* unit = nullptr;
  if (system->createDSPByType(kKinds[in.byte() % (sizeof kKinds / sizeof kKinds[0])], &unit) != TUNE_OK)
    return 0;
  std::vector<float> input, output;
  while (!in.empty()) {
    const uint8_t command = in.byte();
    if (command & 1) {
      // Every index of the table, and one on either side of it.
      const int index = in.byte() % (unit->mDescription.numparameters + 2) - 1;
      unit->setParameter(index, in.real());
      // The echo and the SFX reverb apply their settings in the graph's request flush.
      system->flushDSPConnectionRequests(true);
      continue;
    }
    if (command & 2) unit->reset();
    const int channels = 1 + in.byte() % kMaxChannels;
    const unsigned frames = in.word() % (kMaxFrames + 1);
    unit->mState.speakermask = in.word() | (command & 4 ? 0xFFFF0000u : 0u);
    // Each block in its own exactly sized allocation, so any overrun is caught (a vector assigned
    // a smaller size keeps its larger block). Samples past the input's end stay silent: filling
    // them one by one was a fifth of the run.
    input = std::vector<float>(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < input.size() && !in.empty(); ++i) input[i] = in.real();
    output = std::vector<float>(input.size());
    unit->mState.instance = unit;
    unit->mDescription.read(&unit->mState, input.data(), output.data(), frames, channels, channels);
  }
  unit->release(false);
  return 0;
}
