// "TUNE TSB Codec": the game's ".tsb" sound banks (magic "TSB4"). A bank holds any number of
// samples, each exposed as a subsound with its own name, format, length, loop points, defaults and
// sync points. PCM data is read directly, IMA ADPCM is decoded here (or kept compressed for the
// ADPCM codec units), MPEG data goes through an embedded MPEG codec. The headers of banks that carry
// an identifier are parsed once and shared by every open instance of the same bank
// (tune_codec_tsb_headers.h).
//
// Every size, count and offset of the headers is checked against the header block and the file
// before use: a bank that lies about them gives 19.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_tsb_headers.h"

namespace TUNE {

class CodecMpeg;
class CodecWav;

class CodecTsb : public Codec {
 public:
  static constexpr int kPriority = 300;
  // Flag word bits of a bank codec (2 always; the MPEG padding bits are handed to the MPEG codec).
  static constexpr uint32_t kFlagBank = 2;

  static const CodecDescription* getDescription();

  // The exposed subsound `index`, or null.
  const TsbSample* sample(int index) const;
  // Fills the wave format of an exposed subsound. 37 for an index out of range, 25 for data this
  // reader cannot deliver.
  TUNE_RESULT describe(int index, CodecWaveFormat* wave) const;
  // Channels a read delivers for a subsound: the bank's largest count for decoded PCM, the
  // subsound's own for data kept compressed.
  int deliveredChannels(const TsbSample& sample) const;
  bool keepsCompressed(const TsbSample& sample) const;

  TsbMainHeader mHeader{};
  TsbHeaderSet* mHeaders = nullptr;  // shared through the cache, or owned
  int* mIncluded = nullptr;          // exposed subsound -> sample index, when a list applies
  int mNumExposed = 0;
  int mLargestChannels = 0;
  uint32_t mOpenMode = 0;
  uint32_t mSpeakerFlags = 0;  // 0x400, 0x800 or 0x10000 from the creation info's speaker map
  bool mTwoD = false;          // the mode asked for 2-D: 3-D flags read as 2-D
  bool mADPCMCompressed = false;
  bool mHardwareOnly = false;
  bool mCounted = false;
  CodecWav* mWav = nullptr;
  CodecMpeg* mMpeg = nullptr;
  unsigned char* mADPCMBlock = nullptr;  // one compressed block of every channel
};

}  // namespace TUNE
