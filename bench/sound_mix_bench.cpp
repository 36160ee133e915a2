// CPU time to mix 10 s of 48 kHz 16-bit stereo from 32 and 128 looping 44.1 kHz mono voices with
// linear resampling: this sound system (its non-real-time silent output mixes one block per update
// on the calling thread) beside a peer library's loopback device rendering the same voices in the
// same process, alternately; "ratio" is ours over the peer's. Neither dithers its 16-bit output.
// Capped at the baseline (AL_VECTOR_LEVEL), the peer leaves out its SSE3 and SSE4.1 code.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/path_label.h"
#include "bench/peer_ratio.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"

namespace {

constexpr int kOutputRate = 48000;
constexpr int kVoiceRate = 44100;
constexpr int kBlock = 1024;
constexpr int kSeconds = 10;
constexpr int kBlocks = (kOutputRate * kSeconds + kBlock - 1) / kBlock;
constexpr float kVoiceVolume = 0.05f;

// One second of a 440 Hz tone, 16-bit mono.
std::vector<int16_t> toneSamples() {
  std::vector<int16_t> samples(kVoiceRate);
  for (int n = 0; n < kVoiceRate; ++n) {
    samples[n] = static_cast<int16_t>(
        std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * n / kVoiceRate)));
  }
  return samples;
}

std::vector<uint8_t> toneWav() {
  const std::vector<int16_t> samples = toneSamples();
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Byte by byte: GCC 12 at -O3 takes a range insert here for an overflow.
  auto text = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  text("RIFF");
  u32(36 + bytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u32(0x00010001);  // PCM, mono
  u32(kVoiceRate);
  u32(kVoiceRate * 2);
  u32(0x00100002);  // block 2, 16 bits
  text("data");
  u32(bytes);
  const auto* raw = reinterpret_cast<const uint8_t*>(samples.data());
  b.insert(b.end(), raw, raw + bytes);
  return b;
}

// This sound system mixing the voices, one block per update.
class TuneMixer {
 public:
  explicit TuneMixer(int voices) {
    TUNE_System_Create(&handle_);
    TUNE::System::validate(handle_, &system_);
    system_->mOutputRate = kOutputRate;
    system_->mMaxSoftwareChannels = voices;
    if (TUNE_System_SetOutput(handle_, TUNE_OUTPUTTYPE_NOSOUND_NRT) != TUNE_OK ||
        TUNE_System_Init(handle_, voices, TUNE_INIT_NORMAL, nullptr) != TUNE_OK)
      return;
    system_->mResampleMethod = 1;  // linear
    const std::vector<uint8_t> wav = toneWav();
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(wav.size());
    if (TUNE_System_CreateSound(handle_, reinterpret_cast<const char*>(wav.data()),
                                TUNE_OPENFROMMEMORY | TUNE_LOOP_NORMAL, &info, &sound_) != TUNE_OK)
      return;
    for (int v = 0; v < voices; ++v) {
      TUNE::Channel* channel = nullptr;
      if (TUNE_System_PlaySound(handle_, -1, sound_, 1, &channel) != TUNE_OK) return;
      TUNE_Channel_SetVolume(channel, kVoiceVolume);
      TUNE_Channel_SetPaused(channel, 0);
    }
    ok_ = true;
  }
  ~TuneMixer() { TUNE_System_Release(handle_); }

  bool ok() const { return ok_; }
  void mix() {
    for (int b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(TUNE_System_Update(handle_));
  }

 private:
  TUNE::System* handle_ = nullptr;
  TUNE::SystemI* system_ = nullptr;
  TUNE::Sound* sound_ = nullptr;
  bool ok_ = false;
};

// The peer library reads its settings once, at its first device: a file of
// them that turns its dither off, named to it; empty when none was written.
// Capped at the baseline, it leaves out the instructions past SSE2 that it
// would otherwise use (its vector code goes no further than SSE4.1).
std::string peerSettings() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/sound_mix_bench.XXXXXX";
  const int file = mkstemp(name.data());
  if (file < 0) return std::string();
  std::string settings = "dither = false\n";
  if (standin::vectorLevel() == standin::VectorLevel::kBaseline)
    settings += "disable-cpu-exts = sse3, sse4.1\n";
  const bool written = write(file, settings.data(), settings.size()) == static_cast<ssize_t>(settings.size());
  close(file);
  if (written) setenv("ALSOFT_CONF", name.c_str(), 1);
  return name;
}

// The peer library's loopback device rendering the same voices: 16-bit
// stereo at the same rate, linear resampling, no HRTF, its output limiter
// off and no dither (this system has neither).
class PeerMixer {
 public:
  explicit PeerMixer(int voices) : sources_(static_cast<size_t>(voices)), out_(size_t{kBlock} * 2) {
    static const std::string settings = peerSettings();
    device_ = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!settings.empty()) unlink(settings.c_str());  // read by now
    if (!device_) return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, kOutputRate, ALC_MONO_SOURCES, voices, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    context_ = alcCreateContext(device_, attributes);
    if (!context_ || !alcMakeContextCurrent(context_)) return;
    ALCint limiter = -1;
    alcGetIntegerv(device_, ALC_OUTPUT_LIMITER_SOFT, 1, &limiter);
    ALint linear = -1;
    const ALint resamplers = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < resamplers; ++i) {
      const std::string name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
      if (name.find("inear") != std::string::npos) linear = i;
    }
    const std::vector<int16_t> samples = toneSamples();
    alGenBuffers(1, &buffer_);
    alBufferData(buffer_, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), kVoiceRate);
    alGenSources(voices, sources_.data());
    for (ALuint source : sources_) {
      alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer_));
      alSourcei(source, AL_LOOPING, AL_TRUE);
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(source, AL_GAIN, kVoiceVolume);
      if (linear >= 0) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, linear);
    }
    // Silence stays exact zeros only without dither.
    alListenerf(AL_GAIN, 0.0f);
    alcRenderSamplesSOFT(device_, out_.data(), kBlock);
    const bool undithered = std::all_of(out_.begin(), out_.end(), [](int16_t v) { return v == 0; });
    alListenerf(AL_GAIN, 1.0f);
    alSourcePlayv(voices, sources_.data());
    ok_ = alGetError() == AL_NO_ERROR && linear >= 0 && limiter == ALC_FALSE && undithered;
  }
  ~PeerMixer() {
    if (context_) {
      alSourceStopv(static_cast<ALsizei>(sources_.size()), sources_.data());
      alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
      alDeleteBuffers(1, &buffer_);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
  }

  bool ok() const { return ok_; }
  void mix() {
    for (int b = 0; b < kBlocks; ++b) {
      alcRenderSamplesSOFT(device_, out_.data(), kBlock);
      benchmark::DoNotOptimize(out_.data());
    }
  }

 private:
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  ALuint buffer_ = 0;
  std::vector<ALuint> sources_;
  std::vector<int16_t> out_;
  bool ok_ = false;
};

void BM_MixBesidePeer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  TuneMixer ours(voices);
  PeerMixer peer(voices);
  if (!ours.ok() || !peer.ok()) {
    state.SkipWithError(ours.ok() ? "the peer's voices did not start (or its limiter or dither stayed on)"
                                  : "the sound system did not start");
    return;
  }
  benchpeer::runBesidePeer(state, [&] { ours.mix(); }, [&] { peer.mix(); });
  state.counters["voice_frames"] = static_cast<double>(voices) * kBlocks * kBlock;
  state.SetLabel(benchpeer::pathLabel());
}

BENCHMARK(BM_MixBesidePeer)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
