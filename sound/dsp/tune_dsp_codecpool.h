// The system's pools of DSP codec units (tune_dsp_codec.h): one pool per codec kind (MPEG, IMA
// ADPCM, raw PCM), each filled once with a fixed number of units that channels take while they
// play a compressed sample and that return to the pool when the sound has finished.
#pragma once

#include <cstdint>

namespace TUNE {

class DSPCodec;
class SystemI;

class DSPCodecPool {
 public:
  static constexpr int kMaxUnits = 255;
  static constexpr int kDefaultUnits = 32;
  static constexpr int kRawBlockLength = 256;

  // The pool of a codec kind (1 MPEG, 2 ADPCM, 5 raw) of a system, made on first use; null when
  // the kind has no pool or memory runs out.
  static DSPCodecPool* forKind(SystemI* system, int kind);
  // Makes sure the pool of a kind holds its units: the system's configured count (32 when 0),
  // decoding 1152 frames at a time for MPEG, 64 for ADPCM. What a codec that keeps its samples
  // compressed calls when it opens one.
  static int ensure(SystemI* system, int kind);
  // Closes and frees every pool of the system (system close).
  static void closeAll(SystemI* system);

  // Fills the pool with `count` units of `kind` decoding `blockLength` frames at a time. 51 when the
  // software engine is off, 37 for a count above 255, 25 for an unknown kind; 0 when it already
  // holds that many units, 33 when it holds another count.
  int init(SystemI* system, int kind, int blockLength, int count);
  // 0 when some unit is free and finished, else 10.
  int areAnyFree() const;
  // The first free unit that has finished, marked in use; 10 when none.
  int alloc(DSPCodec** unit);
  // Gives a unit back (its channel stopped with it).
  void free(DSPCodec* unit);
  int close();

  SystemI* mSystem = nullptr;
  int mNumUnits = 0;
  DSPCodec** mUnits = nullptr;
  unsigned char mInUse[kMaxUnits + 1] = {};
  int mKind = 0;
};

}  // namespace TUNE
