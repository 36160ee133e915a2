// The tables of a DLS Level 1 instrument collection: instruments with their regions and
// articulation, and the wave pool's formats and data offsets. Read by walking the RIFF chunks
// through a file's read and seek hooks; the collection codec exposes the waves as subsounds and
// the MIDI player turns notes into regions with it.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

// 12 bytes as in the file.
struct DlsConnection {
  uint16_t source;
  uint16_t control;
  uint16_t destination;
  uint16_t transform;
  int32_t scale;
};

// 36 bytes as in the file: the header and its first loop.
struct DlsSampleInfo {
  uint32_t size;
  uint16_t unityNote;
  int16_t fineTune;
  int32_t gain;
  uint32_t options;
  uint32_t loopCount;
  uint32_t loopSize;
  uint32_t loopType;
  uint32_t loopStart;
  uint32_t loopLength;
};

struct DlsWaveLink {
  uint16_t options;
  uint16_t phaseGroup;
  uint32_t channel;
  uint32_t tableIndex;  // the wave's number in the pool
};

struct DlsRegion {
  uint16_t keyLow, keyHigh, velocityLow, velocityHigh, options, keyGroup;
  DlsSampleInfo sample;  // size 0: the wave's own information applies
  DlsWaveLink link;
  uint32_t connectionCount;
  DlsConnection* connections;
};

struct DlsInstrument {
  static constexpr uint32_t kDrumBank = 0x80000000u;
  char name[CodecWaveFormat::kNameSize];
  uint32_t regionCount;
  uint32_t bank;
  uint32_t program;
  DlsRegion* regions;
  uint32_t connectionCount;
  DlsConnection* connections;
};

struct DlsWave {
  char name[CodecWaveFormat::kNameSize];
  uint32_t dataOffset;
  DlsSampleInfo sample;
};

// Where the walk reads from: the hooks of a codec state, or any other source with the same shape.
struct DlsSource {
  void* handle;
  CodecFileReadCallback read;
  CodecFileSeekCallback seek;
  uint32_t size;  // file bytes; bounds the tables a file may ask for
};

class DlsCollection {
 public:
  // Limits on what a file may ask for; the walk ignores chunks past the declared counts.
  static constexpr uint32_t kMaxInstruments = 4096;
  static constexpr uint32_t kMaxRegions = 1024;
  static constexpr uint32_t kMaxWaves = 16384;
  static constexpr uint32_t kMaxConnections = 256;
  static constexpr int kMaxListDepth = 8;

  DlsCollection() = default;
  ~DlsCollection() { release(); }
  DlsCollection(const DlsCollection&) = delete;
  DlsCollection& operator=(const DlsCollection&) = delete;

  // 25 when the source is not a RIFF "DLS " form or declares no instrument; 44 without memory;
  // read errors pass through. What was built is kept for release() on failure too.
  TUNE_RESULT read(const DlsSource& source);
  void release();

  // Byte offset of a PCM position inside a wave's data; false for formats with no such offset.
  static bool byteOffset(const CodecWaveFormat& format, uint32_t position, uint64_t* offset);

  uint32_t mInstrumentCount = 0;
  DlsInstrument* mInstruments = nullptr;
  uint32_t mWaveCount = 0;
  CodecWaveFormat* mWaveFormats = nullptr;
  DlsWave* mWaves = nullptr;

 private:
  struct Context;
  TUNE_RESULT walk(Context& context, uint32_t bodyOffset, uint32_t listSize, const char type[4], int depth);
  // The chunks of one list, each bounded by the lists around it.
  TUNE_RESULT walkBody(Context& context, uint32_t bodyOffset, uint32_t listSize, const char type[4], int depth);
  TUNE_RESULT chunk(Context& context, const char id[4], uint32_t offset, uint32_t size, const char type[4],
                    int depth);
  TUNE_RESULT readConnections(Context& context, uint32_t size, bool inRegion);
  DlsInstrument* currentInstrument();
  DlsRegion* currentRegion();

  uint32_t mInstrumentIndex = 0;
  uint32_t mRegionIndex = 0;
  uint32_t mWaveIndex = 0;
};

}  // namespace TUNE
