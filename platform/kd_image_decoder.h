// The interface between the image record and the individual decoders.
#pragma once

#include "platform/kd_base.h"

// What a decoder fills in while probing and decoding one buffer.
struct ImageState {
  void* context;  // decoder-specific
  KDint width;
  KDint height;
  KDint format;
  KDint stride;
  KDint bitsPerPixel;
  KDint levels;
  KDsize dataSize;
  KDint alpha;
  const KDuint8* data;  // the whole file
  KDsize size;
};

// One entry of the decoder table. probe returns 0 to accept the data or a KD
// error code; decode returns 0 or a KD error code.
struct ImageDecoder {
  const char* name;
  KDint (*probe)(ImageState* state, const KDuint8* data, KDsize size);
  void (*release)(ImageState* state, void* pixels);
  KDint (*decode)(ImageState* state, void** pixels);
};

extern const ImageDecoder pvrImageDecoder;
extern const ImageDecoder jpegImageDecoder;
extern const ImageDecoder pngImageDecoder;
extern const ImageDecoder tgaImageDecoder;

// Decodes a buffer that stays owned by the caller (and must outlive the
// image). Null with the KD error set on failure.
struct ImageRecord* imageDecodeBuffer(const void* data, KDsize size);

// Runs one decoder alone over a buffer: probe, decode, release. Returns 0 or
// the KD error code. For fuzzing and tests of a single format.
KDint imageDecodeWith(const ImageDecoder& decoder, const void* data, KDsize size);

// Reads big- and little-endian words; callers check the bounds first.
inline KDuint32 readBigEndian32(const KDuint8* p) {
  return (KDuint32{p[0]} << 24) | (KDuint32{p[1]} << 16) | (KDuint32{p[2]} << 8) | KDuint32{p[3]};
}
inline KDuint32 readLittleEndian32(const KDuint8* p) {
  return (KDuint32{p[3]} << 24) | (KDuint32{p[2]} << 16) | (KDuint32{p[1]} << 8) | KDuint32{p[0]};
}
inline KDuint16 readLittleEndian16(const KDuint8* p) {
  return static_cast<KDuint16>(p[0] | (p[1] << 8));
}
inline KDuint16 readBigEndian16(const KDuint8* p) {
  return static_cast<KDuint16>((p[0] << 8) | p[1]);
}
