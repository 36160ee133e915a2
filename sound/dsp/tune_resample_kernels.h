// The two resampling kernels shared by the wavetable, resampler and codec units: point sampling and
// linear interpolation from interleaved source data of any PCM format into float frames. Positions
// and steps are 32.32 fixed point (integer frame in the high word, fraction in the low word), so a
// rate ratio is exact to 2^-32 of a frame and the position never drifts.
#pragma once

#include <cstdint>

namespace TUNE {

// Source formats the kernels read: 8-bit signed, 16-bit, 24-bit (three bytes, little-endian),
// 32-bit, float. Any other format leaves the output and the position untouched.
enum ResampleFormat : int {
  kResampleFormatPCM8 = 1,
  kResampleFormatPCM16 = 2,
  kResampleFormatPCM24 = 3,
  kResampleFormatPCM32 = 4,
  kResampleFormatFloat = 5,
};

// Resampling methods of the system setting: 0 point sampling, any other value linear.
enum ResampleMethod : int {
  kResampleMethodNone = 0,
  kResampleMethodLinear = 1,
};

constexpr uint64_t kResampleOne = uint64_t{1} << 32;  // 1.0 in 32.32

// Writes `frames` frames of `channels` floats to `out`, reading the source frame at the integer part
// of *position (and, for the linear kernel, the frame after it) and adding `step` once per frame.
typedef void (*TUNE_RESAMPLEFUNC)(float* out, unsigned frames, const void* source, int format,
                                  uint64_t* position, uint64_t step, int channels);

void TUNE_Resampler_NoInterp(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                             uint64_t step, int channels);
void TUNE_Resampler_Linear(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                           uint64_t step, int channels);

// Moves *position on as either kernel would over `frames` frames, and writes nothing: for a block
// that nothing will hear.
void resampleSkip(float* out, unsigned frames, const void* source, int format, uint64_t* position,
                  uint64_t step, int channels);

// The plain per-frame, per-channel loop of a method, without the fixed mono and stereo paths the
// kernels take; the fast paths must give exactly its results.
void resamplePerFrame(int method, float* out, unsigned frames, const void* source, int format,
                      uint64_t* position, uint64_t step, int channels);

// The kernel of a resampling method.
TUNE_RESAMPLEFUNC resampleKernel(int method);

// A 32.32 step of frequency / rate, computed in single precision as the units do (24 bits of
// precision). 0 for a rate of 0 or less.
uint64_t resampleStep(float frequency, int rate);

}  // namespace TUNE
