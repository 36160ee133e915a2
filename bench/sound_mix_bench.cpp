// CPU time to mix 60 s of 48 kHz stereo from 32 and 128 looping 44.1 kHz mono voices with linear
// resampling: this sound system (its non-real-time silent output mixes one block per update on
// the calling thread) beside a peer library's loopback device rendering the same voices in the
// same process. The ratio of the two times is the figure of interest.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"

namespace {

constexpr int kOutputRate = 48000;
constexpr int kVoiceRate = 44100;
constexpr int kBlock = 1024;
constexpr int kSeconds = 60;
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
  auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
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

void BM_TuneMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  TUNE::System* handle = nullptr;
  TUNE::SystemI* system = nullptr;
  TUNE_System_Create(&handle);
  TUNE::System::validate(handle, &system);
  system->mOutputRate = kOutputRate;
  system->mMaxSoftwareChannels = voices;
  if (TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT) != TUNE_OK ||
      TUNE_System_Init(handle, voices, TUNE_INIT_NORMAL, nullptr) != TUNE_OK) {
    state.SkipWithError("the sound system did not start");
    TUNE_System_Release(handle);
    return;
  }
  system->mResampleMethod = 1;  // linear
  const std::vector<uint8_t> wav = toneWav();
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(wav.size());
  TUNE::Sound* sound = nullptr;
  if (TUNE_System_CreateSound(handle, reinterpret_cast<const char*>(wav.data()),
                              TUNE_OPENFROMMEMORY | TUNE_LOOP_NORMAL, &info, &sound) != TUNE_OK) {
    state.SkipWithError("the tone did not load");
    TUNE_System_Release(handle);
    return;
  }
  for (int v = 0; v < voices; ++v) {
    TUNE::Channel* channel = nullptr;
    TUNE_System_PlaySound(handle, -1, sound, 1, &channel);
    TUNE_Channel_SetVolume(channel, kVoiceVolume);
    TUNE_Channel_SetPaused(channel, 0);
  }
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(TUNE_System_Update(handle));
  }
  state.counters["voice_frames_per_s"] = benchmark::Counter(
      static_cast<double>(voices) * kBlocks * kBlock * state.iterations(), benchmark::Counter::kIsRate);
  TUNE_System_Release(handle);
}

// The same work on the peer library's loopback device.
void BM_PeerLoopbackMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) {
    state.SkipWithError("no loopback device");
    return;
  }
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               kOutputRate,
                               ALC_MONO_SOURCES,
                               voices,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) {
    state.SkipWithError("no loopback context");
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  ALint linear = -1;
  const ALint resamplers = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  for (ALint i = 0; i < resamplers; ++i) {
    const std::string name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
    if (name.find("inear") != std::string::npos) linear = i;
  }
  const std::vector<int16_t> samples = toneSamples();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2),
               kVoiceRate);
  std::vector<ALuint> sources(static_cast<size_t>(voices));
  alGenSources(voices, sources.data());
  for (ALuint source : sources) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_GAIN, kVoiceVolume);
    if (linear >= 0) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, linear);
  }
  alSourcePlayv(voices, sources.data());
  if (alGetError() != AL_NO_ERROR || linear < 0) state.SkipWithError("the peer's voices did not start");
  std::vector<int16_t> out(static_cast<size_t>(kBlock) * 2);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      alcRenderSamplesSOFT(device, out.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["voice_frames_per_s"] = benchmark::Counter(
      static_cast<double>(voices) * kBlocks * kBlock * state.iterations(), benchmark::Counter::kIsRate);
  alSourceStopv(voices, sources.data());
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

BENCHMARK(BM_TuneMix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerLoopbackMix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
