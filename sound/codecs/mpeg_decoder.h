// One MPEG audio decoder: the state that carries from frame to frame (bit
// reservoir, filterbank histories, last header) and the entry that turns one
// whole frame into interleaved signed 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/codecs/mpeg_bitreader.h"
#include "sound/codecs/mpeg_header.h"
#include "sound/core/tune_result.h"

namespace TUNE {

// Layer III main data may start up to this many bytes before its frame.
constexpr int kMpegReservoirBytes = 511;
// PCM bytes one decoded frame yields at most (1152 samples, 2 channels).
constexpr int kMpegMaxFramePcmBytes = 1152 * 2 * 2;

// The polyphase synthesis history per channel, laid out for the kernel of
// the vector level the program runs at (which stays the same while it runs):
// - eight lanes and more: a ring of 16 blocks of 64 values, synthesisOffset
//   its phase, each block stored twice (at b and b + 16), so that the 16
//   newest from any phase lie one after another;
// - four lanes: the cosine transforms of the last kMpegSynthesisKept slots,
//   each of the 32 outputs a series of its own over the slots (oldest
//   first), followed by the slots of the pass at hand: at most
//   kMpegSynthesisRun of them, and room for a vector's lanes past them.
constexpr int kMpegSynthesisKept = 16;
constexpr int kMpegSynthesisRun = 18;
constexpr int kMpegSynthesisSpan = 40;
constexpr int kMpegSynthesisFloats = 2 * 16 * 64;
static_assert(kMpegSynthesisFloats >= 32 * kMpegSynthesisSpan);

// On a cache line: the synthesis reads its history in whole lines (at the
// widest level a load of 64 bytes), and a load across two lines costs twice.
struct alignas(64) MpegDecoder {
  float synthesis[2][kMpegSynthesisFloats];
  // Layer III IMDCT overlap per channel: 18 time slots of 32 sub-bands.
  float overlap[2][576];
  // Layer III main data: the reservoir (main data of earlier frames) followed
  // by the current frame's main data, with a few zero bytes of slack.
  uint8_t mainData[kMpegReservoirBytes + kMpegFrameBufferBytes + 8];
  int reservoirBytes;
  // The current frame after its header, and 8 bytes that the bit reader may
  // read past it.
  uint8_t frameData[kMpegFrameBufferBytes + 8];

  MpegFrameHeader header;
  MpegHeaderContext context;
  MpegBitReader bits;
  int synthesisOffset;  // 0..15, the ring phase of the synthesis history
  // Size of the frame about to be decoded; 0 when its header still has to be
  // checked.
  int pendingFrameSize;
  // Interleave stride of the output: 0 uses the frame's channel count.
  int outputStride;
};

// Builds every decoding table. Safe to call from any thread any number of
// times; the tables are built once.
void mpegSetupTables();

// Clears the decoder for a new stream position but keeps the owner's header
// context settings (flags, wave channels, channel slots).
void mpegResetDecoder(MpegDecoder& decoder);

// Decodes one whole frame (header first, frameBytes long) into out, which
// points at this decoder's first channel in an interleaved buffer with
// outSamples 16-bit slots from there on. bytesOut receives the PCM bytes
// produced for this decoder's channels. A header that fails returns 25; a
// frame shorter than its header says returns 19 and produces nothing; room
// for less than the whole frame returns 37 and writes nothing.
TUNE_RESULT mpegDecodeFrame(MpegDecoder& decoder, const uint8_t* frame, size_t frameBytes, int16_t* out,
                            size_t outSamples, uint32_t* bytesOut);

// Internal steps shared by the layer decoders.
// out[m] = sum of in[k] cos(m (2k + 1) pi / 64) for m = 0..31.
void mpegDct32(const float* in, float* out);
// Synthesises `slots` consecutive time slots of 32 sub-band samples per
// channel (slot t, channel c at subbandSamples + 64 t + 32 c) into 32 output
// samples each, the slots one after another in out.
void mpegSynthesise(MpegDecoder& decoder, const float* subbandSamples, int slots, int channels, int16_t* out);
int mpegOutputStride(const MpegDecoder& decoder);
TUNE_RESULT mpegDecodeLayer2(MpegDecoder& decoder, int16_t* out, uint32_t* bytesOut);
TUNE_RESULT mpegDecodeLayer3(MpegDecoder& decoder, int16_t* out, uint32_t* bytesOut);

}  // namespace TUNE
