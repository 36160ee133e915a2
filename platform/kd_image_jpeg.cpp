// Baseline JPEG (sequential DCT, Huffman coding, 8-bit samples, one or three
// components). The probe decodes every scan. A scan that codes every
// component (as nearly every file has it) becomes pixels a band of MCU rows
// at a time, while the band's samples are still in the cache, so no plane of
// the whole image is ever held; components coded in scans of their own are
// decoded into whole planes, which decode enlarges and converts. Each image
// owns its own context, so any number of decoded JPEGs may be alive at once.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"
#include "standin/vector_level.h"

// The hot loops are plain C++ built for each vector level: AVX-512 (twice the
// vector registers), AVX2, SSSE3 to SSE4.2 and the plain x86-64 set. Without
// SSSE3 the three-byte pixel stores do not vectorise. The file is built
// without fused multiply-adds, so every level gives the same pixels.

namespace {

constexpr KDuint8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Coefficients are kept transposed (column-major), so the transform's first
// pass runs along the block's rows.
constexpr std::array<KDuint8, 64> kZigzagTransposed = [] {
  std::array<KDuint8, 64> table{};
  for (int k = 0; k < 64; ++k) table[k] = static_cast<KDuint8>((kZigzag[k] & 7) * 8 + (kZigzag[k] >> 3));
  return table;
}();

// The inverse transform's scale for coefficient row or column k:
// sqrt(2) cos(k pi / 16), and 1 for k = 0.
constexpr float kTransformScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                      1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

constexpr int kLookupBits = 10;
constexpr KDint32 kFastEndOfBlock = 0x80;
// The bits used sit in the six bits a 64-bit shift reads of its count, so the shift that consumes
// them needs no mask of its own.
constexpr KDint32 kFastBitsMask = 0x3F;
constexpr int kMaxComponents = 3;
constexpr int kMaxBlocksPerMcu = 10;
constexpr int kMaxDcCategory = 11;
constexpr int kMaxAcCategory = 10;
// A coded block takes at least two bits, so a file cannot honestly describe
// more blocks than this many per byte (with room to spare).
constexpr KDuint64 kMaxBlocksPerByte = 8;
constexpr KDuint64 kBlockSlack = 4096;

// The Adobe segment: "Adobe", version, two flag words, then the transform byte.
constexpr KDsize kAdobeLength = 12;

// Markers.
constexpr KDuint8 kSOF0 = 0xC0, kDHT = 0xC4, kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB, kDRI = 0xDD,
                  kRST0 = 0xD0, kRST7 = 0xD7, kAPP0 = 0xE0, kAPP14 = 0xEE, kAPP15 = 0xEF, kCOM = 0xFE,
                  kTEM = 0x01;

struct HuffmanTable {
  bool defined;
  KDuint8 fastLength[1 << kLookupBits];  // 0: code longer than the lookup
  KDuint8 fastSymbol[1 << kLookupBits];
  // A whole coefficient (code and magnitude bits) that fits in the lookup,
  // as value << 16 | run << 8 | bits used, or an AC table's end of block as
  // kFastEndOfBlock | bits used; 0 when it does not fit. AC tables leave out
  // the run of sixteen zeros.
  KDint32 fastCoefficient[1 << kLookupBits];
  KDint32 maxCode[18];  // per length, -1 when none
  KDint32 valueOffset[17];
  KDuint8 symbols[256];
};

struct Component {
  KDuint8 id;
  int h, v;
  int quantTable;
  int dcTable, acTable;
  // The AC table's whole coefficients, set as a scan starts: a pointer of its own, so the lookup of
  // each coefficient is one load from it.
  const KDint32* fastAc;
  int planeWidth, planeHeight;  // padded to whole MCUs
  int width, height;            // the component's real size
  int shiftX, shiftY;           // how many times the image's sampling halves this component's
  // The decoded samples: the whole plane, or while the component streams, one band of MCU rows
  // whose first row is that of block row firstBlockRow.
  KDuint8* plane;
  int firstBlockRow;
  KDint32 dcPredictor;
  bool decoded;
};

struct JpegContext {
  float scaledQuant[4][64];  // transposed, with the transform's scale factors
  bool quantDefined[4];
  HuffmanTable dc[4];
  HuffmanTable ac[4];
  int width, height;
  int componentCount;
  Component components[kMaxComponents];
  int hMax, vMax;
  int mcusX, mcusY;
  int restartInterval;
  bool frameSeen;
  bool jfifSeen;
  bool adobeSeen;
  KDuint8 adobeTransform;
  bool scanSeen;
  bool streamed;   // the pixels were made while the scan was decoded
  KDuint8* output;
  KDint16* chroma;  // the colour conversion's line buffers
};

struct BitReader {
  const KDuint8* data;
  KDsize size;
  KDsize position;
  KDuint64 bits;  // left-aligned
  int count;      // bits held
  int padding;    // zero bits appended once the data ended; always the last ones held
};

// Most bits one coefficient takes: the longest code and the largest magnitude.
constexpr int kMaxBitsPerCoefficient = 16 + kMaxDcCategory;

// --- segments --------------------------------------------------------------

KDuint16 read16(const KDuint8* p) {
  return readBigEndian16(p);
}

KDint parseQuantTables(JpegContext* jpeg, const KDuint8* p, KDsize length) {
  while (length > 0) {
    int precision = p[0] >> 4, id = p[0] & 15;
    KDsize tableSize = precision ? 128 : 64;
    if (id > 3 || precision > 1 || length < 1 + tableSize) return KD_EIO;
    for (int i = 0; i < 64; ++i) {
      const int step = precision ? read16(p + 1 + 2 * i) : p[1 + i];
      const int column = kZigzag[i] & 7, row = kZigzag[i] >> 3;
      jpeg->scaledQuant[id][kZigzagTransposed[i]] =
          static_cast<float>(step) * kTransformScale[row] * kTransformScale[column] * 0.125f;
    }
    jpeg->quantDefined[id] = true;
    p += 1 + tableSize;
    length -= 1 + tableSize;
  }
  return 0;
}

KDint buildHuffman(HuffmanTable* table, const KDuint8* counts, const KDuint8* symbols, int total) {
  std::memset(table, 0, sizeof *table);
  std::memcpy(table->symbols, symbols, static_cast<KDsize>(total));
  KDint32 code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    int n = counts[length - 1];
    table->valueOffset[length] = index - code;
    table->maxCode[length] = n ? code + n - 1 : -1;
    for (int i = 0; i < n; ++i, ++index, ++code) {
      if (code >= (1 << length)) return KD_EIO;  // more codes than this length can hold
      if (length <= kLookupBits) {
        int shift = kLookupBits - length;
        for (int fill = 0; fill < (1 << shift); ++fill) {
          table->fastLength[(code << shift) | fill] = static_cast<KDuint8>(length);
          table->fastSymbol[(code << shift) | fill] = symbols[index];
        }
      }
    }
    code <<= 1;
  }
  table->maxCode[17] = INT32_MAX;
  table->defined = true;
  return 0;
}

KDint32 extend(KDuint32 value, int n);

void buildFastCoefficients(HuffmanTable* table, bool ac) {
  for (int peek = 0; peek < (1 << kLookupBits); ++peek) {
    table->fastCoefficient[peek] = 0;
    const int length = table->fastLength[peek];
    if (!length) continue;
    const int run = table->fastSymbol[peek] >> 4, size = table->fastSymbol[peek] & 15;
    if (ac && table->fastSymbol[peek] == 0) {
      table->fastCoefficient[peek] = kFastEndOfBlock | length;
      continue;
    }
    if ((ac && size == 0) || (!ac && run != 0) || length + size > kLookupBits) continue;
    const auto bits = static_cast<KDuint32>(peek >> (kLookupBits - length - size)) & ((1u << size) - 1);
    const KDint32 value = extend(bits, size);
    table->fastCoefficient[peek] =
        static_cast<KDint32>(static_cast<KDuint32>(value) << 16) | (run << 8) | (length + size);
  }
}

KDint parseHuffmanTables(JpegContext* jpeg, const KDuint8* p, KDsize length) {
  while (length > 0) {
    if (length < 17) return KD_EIO;
    int tableClass = p[0] >> 4, id = p[0] & 15;
    if (tableClass > 1 || id > 3) return KD_EIO;
    int total = 0;
    for (int i = 0; i < 16; ++i) total += p[1 + i];
    if (total > 256 || length < 17 + static_cast<KDsize>(total)) return KD_EIO;
    HuffmanTable* table = tableClass ? &jpeg->ac[id] : &jpeg->dc[id];
    KDint result = buildHuffman(table, p + 1, p + 17, total);
    if (result) return result;
    buildFastCoefficients(table, tableClass != 0);
    p += 17 + total;
    length -= 17 + static_cast<KDsize>(total);
  }
  return 0;
}

KDsize pixelBytes(const JpegContext* jpeg) {
  return static_cast<KDsize>(jpeg->componentCount) * static_cast<KDsize>(jpeg->width) *
         static_cast<KDsize>(jpeg->height);
}

// How many times a plane's sampling must be doubled to reach the image's;
// -1 when doubling can never make the two match.
int doublings(int maxFactor, int factor) {
  if (maxFactor % factor != 0) return -1;
  int ratio = maxFactor / factor;
  if ((ratio & (ratio - 1)) != 0) return -1;
  int count = 0;
  while (ratio > 1) {
    ratio >>= 1;
    ++count;
  }
  return count;
}

KDint parseFrame(JpegContext* jpeg, const KDuint8* p, KDsize length, KDsize fileSize) {
  if (jpeg->frameSeen || length < 6) return KD_EIO;
  if (p[0] != 8) return KD_EINVAL;  // other sample precisions
  jpeg->height = read16(p + 1);
  jpeg->width = read16(p + 3);
  jpeg->componentCount = p[5];
  if (jpeg->height == 0) return KD_EINVAL;  // height given later by a DNL marker
  if (jpeg->width == 0) return KD_EIO;
  if (jpeg->componentCount != 1 && jpeg->componentCount != 3) return KD_EINVAL;
  if (length != 6 + 3 * static_cast<KDsize>(jpeg->componentCount)) return KD_EIO;
  jpeg->hMax = jpeg->vMax = 1;
  int blocksPerMcu = 0;
  for (int i = 0; i < jpeg->componentCount; ++i) {
    Component& c = jpeg->components[i];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 15;
    c.quantTable = p[8 + 3 * i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quantTable > 3) return KD_EIO;
    for (int j = 0; j < i; ++j)
      if (jpeg->components[j].id == c.id) return KD_EIO;
    if (c.h > jpeg->hMax) jpeg->hMax = c.h;
    if (c.v > jpeg->vMax) jpeg->vMax = c.v;
    blocksPerMcu += c.h * c.v;
  }
  if (jpeg->componentCount > 1 && blocksPerMcu > kMaxBlocksPerMcu) return KD_EIO;
  jpeg->mcusX = (jpeg->width + 8 * jpeg->hMax - 1) / (8 * jpeg->hMax);
  jpeg->mcusY = (jpeg->height + 8 * jpeg->vMax - 1) / (8 * jpeg->vMax);
  KDuint64 blocks = KDuint64(jpeg->mcusX) * KDuint64(jpeg->mcusY) * KDuint64(blocksPerMcu);
  if (blocks > KDuint64{fileSize} * kMaxBlocksPerByte + kBlockSlack) return KD_EIO;
  for (int i = 0; i < jpeg->componentCount; ++i) {
    Component& c = jpeg->components[i];
    c.planeWidth = jpeg->mcusX * c.h * 8;
    c.planeHeight = jpeg->mcusY * c.v * 8;
    c.width = (jpeg->width * c.h + jpeg->hMax - 1) / jpeg->hMax;
    c.height = (jpeg->height * c.v + jpeg->vMax - 1) / jpeg->vMax;
    // A single component is the image, whatever its factors say.
    c.shiftX = jpeg->componentCount == 1 ? 0 : doublings(jpeg->hMax, c.h);
    c.shiftY = jpeg->componentCount == 1 ? 0 : doublings(jpeg->vMax, c.v);
    if (c.shiftX < 0 || c.shiftY < 0) return KD_EOVERFLOW;
  }
  jpeg->frameSeen = true;
  return 0;
}

// --- entropy-coded data ----------------------------------------------------

// Appends the byte at the position when it is 0xFF: a stuffed 0xFF is data,
// anything else is a marker, which ends the data as the end of the file does.
void fillSpecial(BitReader& r) {
  KDuint8 byte = 0;
  if (r.position + 1 < r.size && r.data[r.position] == 0xFF && r.data[r.position + 1] == 0x00) {
    byte = 0xFF;
    r.position += 2;
  } else {
    r.padding += 8;  // the position stays on the marker
  }
  r.bits |= KDuint64{byte} << (56 - r.count);
  r.count += 8;
}

// Whether any of the eight bytes is 0xFF.
bool holdsFF(KDuint64 word) {
  const KDuint64 inverted = ~word;
  return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

// The rest of a refill, byte by byte: stuffed bytes and markers. Out of line
// and by value, so the caller's reader can live in registers.
[[gnu::noinline]] BitReader filledByteByByte(BitReader r) {
  while (r.count <= 56) {
    if (r.position < r.size && r.data[r.position] != 0xFF) {
      r.bits |= KDuint64{r.data[r.position++]} << (56 - r.count);
      r.count += 8;
    } else {
      fillSpecial(r);
    }
  }
  return r;
}

// Tops the held bits up to at least 57: whole bytes from one load when none
// of the next eight is 0xFF, byte by byte otherwise.
inline void fillBits(BitReader& r) {
  if (r.count <= 48 && r.position + 8 <= r.size) {
    const KDuint64 word =
        (KDuint64{readBigEndian32(r.data + r.position)} << 32) | readBigEndian32(r.data + r.position + 4);
    if (!holdsFF(word)) {
      const int bytes = (63 - r.count) >> 3;
      r.bits |= (word & (~KDuint64{0} << (64 - 8 * bytes))) >> r.count;
      r.position += static_cast<KDsize>(bytes);
      r.count += 8 * bytes;
      return;
    }
  }
  r = filledByteByByte(r);
}

void consumeBits(BitReader& r, int n) {
  r.bits <<= n;
  r.count -= n;
}

// Padding was consumed: the data is truncated.
bool overrun(const BitReader& r) {
  return r.count < r.padding;
}

// The next n bits (the caller made sure they are held).
KDuint32 takeBits(BitReader& r, int n) {
  if (n == 0) return 0;
  auto value = static_cast<KDuint32>(r.bits >> (64 - n));
  consumeBits(r, n);
  return value;
}

// The signed value of an n-bit magnitude category.
KDint32 extend(KDuint32 value, int n) {
  if (n == 0) return 0;
  return value < (1u << (n - 1)) ? static_cast<KDint32>(value) - (1 << n) + 1 : static_cast<KDint32>(value);
}

// The next symbol (the caller made sure 16 bits are held), or -1.
int decodeSymbol(BitReader& r, const HuffmanTable& table) {
  auto peek = static_cast<KDuint32>(r.bits >> (64 - kLookupBits));
  if (int length = table.fastLength[peek]) {
    consumeBits(r, length);
    return table.fastSymbol[peek];
  }
  for (int length = kLookupBits + 1; length <= 16; ++length) {
    auto code = static_cast<KDint32>(r.bits >> (64 - length));
    if (code <= table.maxCode[length]) {
      int index = table.valueOffset[length] + code;
      if (index < 0 || index > 255) return -1;
      consumeBits(r, length);
      return table.symbols[index];
    }
  }
  return -1;
}

// A block's coefficients, decoded, waiting for the transform that writes its
// samples into its component's plane. Each is a 16-bit value held in 32 bits,
// so that the transform converts rows to floats straight from memory.
struct DecodedBlock {
  alignas(64) KDint32 coefficients[64];
  const float* quant;
  KDuint8* out;
  KDsize stride;
  bool acSeen;
};

// Separable inverse DCT in single-precision floats, factored as Arai, Agui
// and Nakajima did: the coefficients are scaled ahead (with the quantisation
// steps), leaving five multiplications per eight samples. Floats keep
// coefficients from a damaged file from overflowing. A block is eight rows of
// eight lanes, and each pass transforms all eight columns at once; two blocks
// side by side fill sixteen lanes, which processors with wide vectors take in
// one instruction.
using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));

struct OneBlock {
  using Floats = Floats8;
  static constexpr int kBlocks = 1;
};

struct TwoBlocks {
  using Floats = Floats16;
  static constexpr int kBlocks = 2;
};

constexpr float kSqrt2 = 1.414213562f;

// One 8-point transform down each column: row k of in holds coefficient k
// (scaled); row x of out holds sample x.
template <typename Floats>
[[gnu::always_inline]] inline void inverseDctColumns(const Floats* in, Floats* out) {
  const Floats a0 = in[0], a2 = in[2], a4 = in[4], a6 = in[6];
  const Floats sum04 = a0 + a4, difference04 = a0 - a4;
  const Floats sum26 = a2 + a6, difference26 = (a2 - a6) * kSqrt2 - sum26;
  const Floats even0 = sum04 + sum26, even3 = sum04 - sum26;
  const Floats even1 = difference04 + difference26, even2 = difference04 - difference26;
  const Floats a1 = in[1], a3 = in[3], a5 = in[5], a7 = in[7];
  const Floats sum53 = a5 + a3, difference53 = a5 - a3, sum17 = a1 + a7, difference17 = a1 - a7;
  const Floats odd7 = sum17 + sum53;
  const Floats rotated = (difference53 + difference17) * 1.847759065f;  // 2 cos(2 pi / 16)
  const Floats odd6 = rotated - difference53 * 2.613125930f - odd7;     // 2 (cos(2 pi/16) + cos(6 pi/16))
  const Floats odd5 = (sum17 - sum53) * kSqrt2 - odd6;
  const Floats odd4 = rotated - difference17 * 1.082392200f - odd5;  // 2 (cos(2 pi/16) - cos(6 pi/16))
  out[0] = even0 + odd7;
  out[7] = even0 - odd7;
  out[1] = even1 + odd6;
  out[6] = even1 - odd6;
  out[2] = even2 + odd5;
  out[5] = even2 - odd5;
  out[3] = even3 + odd4;
  out[4] = even3 - odd4;
}

// The 8x8 transpose (of each block) in three rounds of two-vector shuffles,
// each of which stays within or swaps whole 4-lane groups: lanes of two rows
// interleaved, then pairs of lanes, then halves; with two blocks, the same in
// each eight lanes.
template <typename Layout>
[[gnu::always_inline]] inline void transpose8x8(const typename Layout::Floats* in, typename Layout::Floats* out) {
  typename Layout::Floats t[8], u[8];
  if constexpr (Layout::kBlocks == 1) {
    for (int i = 0; i < 8; i += 2) {
      t[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      t[i + 1] = __builtin_shufflevector(in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
      for (int j = 0; j < 2; ++j) {
        u[i + 2 * j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 2 * j + 1] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
      }
    }
    for (int i = 0; i < 4; ++i) {
      out[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
      out[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
  } else {
    for (int i = 0; i < 8; i += 2) {
      t[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
      t[i + 1] =
          __builtin_shufflevector(in[i], in[i + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    }
    for (int i = 0; i < 8; i += 4) {
      for (int j = 0; j < 2; ++j) {
        u[i + 2 * j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25,
                                               12, 13, 28, 29);
        u[i + 2 * j + 1] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11,
                                                   26, 27, 14, 15, 30, 31);
      }
    }
    for (int i = 0; i < 4; ++i) {
      out[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
      out[i + 4] =
          __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    }
  }
}

// Eight samples, four in each half, to 16-bit words: clamped, then packed (with saturation that
// the clamp makes exact), ready for the pack to bytes.
[[gnu::always_inline]] inline __m128i samplesToWords(__m128 low, __m128 high) {
  const __m128 bottom = _mm_setzero_ps(), ceiling = _mm_set1_ps(255.0f);
  low = _mm_min_ps(_mm_max_ps(low, bottom), ceiling);
  high = _mm_min_ps(_mm_max_ps(high, bottom), ceiling);
  return _mm_packs_epi32(_mm_cvttps_epi32(low), _mm_cvttps_epi32(high));
}

// The same for a row of eight lanes, clamped and converted in one register of eight. Taken by
// reference: a vector this wide passed by value changes the calling convention on the levels
// without AVX, which the compiler warns of even where the call is inlined.
[[gnu::always_inline]] inline __m128i samplesToWords(const Floats8& samples) {
  // In the forms of the processor's max and min.
  const Floats8 zero = {}, top = zero + 255.0f;
  Floats8 row = samples > zero ? samples : zero;
  row = row < top ? row : top;
  const auto ints = __builtin_convertvector(row, standin::Lanes<int, 8>);
  __m128i low, high;
  std::memcpy(&low, &ints, sizeof low);
  std::memcpy(&high, reinterpret_cast<const int*>(&ints) + 4, sizeof high);
  return _mm_packs_epi32(low, high);
}

// Two rows of samples, as words, packed to bytes and stored as rows y and y + 1.
[[gnu::always_inline]] inline void storeRowPair(__m128i first, __m128i second, KDuint8* out, KDsize stride,
                                                int y) {
  const __m128i bytes = _mm_packus_epi16(first, second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<KDsize>(y) * stride), bytes);
  _mm_storeh_pi(reinterpret_cast<__m64*>(out + static_cast<KDsize>(y + 1) * stride), _mm_castsi128_ps(bytes));
}

// Transposed coefficients to 8x8 samples, for each block of the layout: the first pass transforms
// the rows, the second the columns, leaving the samples in their natural order. The level shift
// and rounding ride on the DC coefficient. The block stays in registers from the coefficients to
// the bytes: each row is read, scaled and converted where it lies, and each row of samples is
// packed to bytes and stored in its place in the plane.
template <typename Layout>
[[gnu::always_inline]] inline void inverseDctBlocks(DecodedBlock* const* blocks) {
  using Floats = typename Layout::Floats;
  constexpr int kLanes = 8 * Layout::kBlocks;
  using Ints = standin::Lanes<int, kLanes>;
  using Ints8 = standin::Lanes<int, 8>;
  Floats block[8], rows[8], transposed[8];
  for (int row = 0; row < 8; ++row) {
    Ints8 first;
    Floats8 firstQuant;
    std::memcpy(&first, blocks[0]->coefficients + 8 * row, sizeof first);
    std::memcpy(&firstQuant, blocks[0]->quant + 8 * row, sizeof firstQuant);
    Ints coefficients;
    Floats quant;
    if constexpr (Layout::kBlocks == 1) {
      coefficients = first;
      quant = firstQuant;
    } else {
      Ints8 second;
      Floats8 secondQuant;
      std::memcpy(&second, blocks[1]->coefficients + 8 * row, sizeof second);
      std::memcpy(&secondQuant, blocks[1]->quant + 8 * row, sizeof secondQuant);
      coefficients =
          __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      quant = __builtin_shufflevector(firstQuant, secondQuant, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                      14, 15);
    }
    block[row] = __builtin_convertvector(coefficients, Floats) * quant;
    // Zero again, ready for the next block: row by row, as a whole-block memset of this size
    // becomes a string instruction that costs more than the stores.
    const Ints8 zero = {};
    for (int b = 0; b < Layout::kBlocks; ++b)
      std::memcpy(blocks[b]->coefficients + 8 * row, &zero, sizeof zero);
  }
  Floats dcShift = {};
  for (int b = 0; b < Layout::kBlocks; ++b) dcShift[8 * b] = 128.5f;
  block[0] += dcShift;
  inverseDctColumns(block, rows);
  transpose8x8<Layout>(rows, transposed);
  inverseDctColumns(transposed, block);
  // Locals: the byte stores below could otherwise change them.
  KDuint8* out[Layout::kBlocks];
  KDsize stride[Layout::kBlocks];
  for (int b = 0; b < Layout::kBlocks; ++b) {
    out[b] = blocks[b]->out;
    stride[b] = blocks[b]->stride;
  }
  if constexpr (Layout::kBlocks == 1) {
    for (int y = 0; y < 8; y += 2)
      storeRowPair(samplesToWords(block[y]), samplesToWords(block[y + 1]), out[0], stride[0], y);
  } else {
    const Floats zero = {}, top = zero + 255.0f;
    for (int y = 0; y < 8; ++y) {
      Floats row = block[y] < zero ? zero : block[y];
      row = top < row ? top : row;
      using Bytes = standin::Lanes<KDuint8, kLanes>;
      const Bytes bytes =
          __builtin_convertvector(__builtin_convertvector(row, standin::Lanes<int, kLanes>), Bytes);
      for (int b = 0; b < Layout::kBlocks; ++b) {
        std::memcpy(out[b] + static_cast<KDsize>(y) * stride[b],
                    reinterpret_cast<const KDuint8*>(&bytes) + 8 * b, 8);
      }
    }
  }
}

[[gnu::always_inline]] inline void transpose4x4(__m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128* out) {
  const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3);
  const __m128 t2 = _mm_unpackhi_ps(r0, r1), t3 = _mm_unpackhi_ps(r2, r3);
  out[0] = _mm_movelh_ps(t0, t1);
  out[1] = _mm_movehl_ps(t1, t0);
  out[2] = _mm_movelh_ps(t2, t3);
  out[3] = _mm_movehl_ps(t3, t2);
}

// The same transform for registers of four floats: each row as its left and right halves, the
// 8x8 transpose as four 4x4 ones.
[[gnu::always_inline]] inline void inverseDctHalves(DecodedBlock& block) {
  __m128 left[8], right[8], leftRows[8], rightRows[8];
  for (int row = 0; row < 8; ++row) {
    auto coefficients = [&](int column) {
      const KDint32* four = block.coefficients + 8 * row + column;
      return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(four)));
    };
    left[row] = coefficients(0) * _mm_loadu_ps(block.quant + 8 * row);
    right[row] = coefficients(4) * _mm_loadu_ps(block.quant + 8 * row + 4);
    for (int column = 0; column < 8; column += 4)  // ready for the next block, as above
      _mm_store_si128(reinterpret_cast<__m128i*>(block.coefficients + 8 * row + column), _mm_setzero_si128());
  }
  left[0] += _mm_setr_ps(128.5f, 0.0f, 0.0f, 0.0f);
  inverseDctColumns(left, leftRows);
  inverseDctColumns(right, rightRows);
  transpose4x4(leftRows[0], leftRows[1], leftRows[2], leftRows[3], left);
  transpose4x4(leftRows[4], leftRows[5], leftRows[6], leftRows[7], right);
  transpose4x4(rightRows[0], rightRows[1], rightRows[2], rightRows[3], left + 4);
  transpose4x4(rightRows[4], rightRows[5], rightRows[6], rightRows[7], right + 4);
  inverseDctColumns(left, leftRows);
  inverseDctColumns(right, rightRows);
  KDuint8* const out = block.out;
  const KDsize stride = block.stride;
  for (int y = 0; y < 8; y += 2) {
    storeRowPair(samplesToWords(leftRows[y], rightRows[y]), samplesToWords(leftRows[y + 1], rightRows[y + 1]),
                 out, stride, y);
  }
}

// Each block takes a pass over eight lanes where a vector register holds eight floats, and over
// four elsewhere.
template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void inverseDctAt(DecodedBlock& block) {
  if constexpr (standin::registerLanes(kLevel) >= 8) {
    DecodedBlock* blocks[] = {&block};
    inverseDctBlocks<OneBlock>(blocks);
  } else {
    inverseDctHalves(block);
  }
}

VECTOR_LEVEL_BUILDS(inverseDct, (DecodedBlock & block), inverseDctAt, (block))

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void inverseDctPairAt(DecodedBlock& first, DecodedBlock& second) {
  if constexpr (standin::registerLanes(kLevel) >= 16) {
    DecodedBlock* blocks[] = {&first, &second};
    inverseDctBlocks<TwoBlocks>(blocks);
  } else {
    inverseDctAt<kLevel>(first);
    inverseDctAt<kLevel>(second);
  }
}

VECTOR_LEVEL_BUILDS(inverseDctPair, (DecodedBlock & first, DecodedBlock& second), inverseDctPairAt,
                    (first, second))

// A block with no AC coefficients is one flat value.
void fillBlock(KDint32 dc, float scaledQuant, KDuint8* out, KDsize stride) {
  const float v = std::min(std::max(static_cast<float>(dc) * scaledQuant + 128.5f, 0.0f), 255.0f);
  for (int y = 0; y < 8; ++y) std::memset(out + static_cast<KDsize>(y) * stride, static_cast<KDuint8>(v), 8);
}

// Decoded blocks wait here for their transforms, which run while the next
// MCU is decoded (by when the stores of the coefficients have long
// completed), two blocks at a time; an odd block waits for a partner from the
// next MCU, and no longer. Three MCUs' worth of room: the one being decoded,
// the one being transformed and the one holding a waiting odd block. The transforms leave
// the coefficients at zero, as decoding expects them.
class TransformQueue {
 public:
  DecodedBlock* batch() { return slots_[current_]; }

  // The current batch holds count decoded blocks; transforms the one before.
  void next(int count) {
    const int previous = (current_ + 2) % 3;
    transform(slots_[previous], counts_[previous]);
    counts_[previous] = 0;
    counts_[current_] = count;
    current_ = (current_ + 1) % 3;
  }

  // Transforms whatever still waits.
  void finish() {
    next(0);
    if (unpaired_) inverseDct(*unpaired_);
    unpaired_ = nullptr;
  }

 private:
  void transform(DecodedBlock* blocks, int count) {
    // An odd block from the batch before this one waits no longer: its slot
    // is decoded into next.
    DecodedBlock* const older = unpaired_;
    for (int b = 0; b < count; ++b) {
      DecodedBlock& block = blocks[b];
      if (!block.acSeen) {
        fillBlock(block.coefficients[0], block.quant[0], block.out, block.stride);
        block.coefficients[0] = 0;
      } else if (unpaired_) {
        inverseDctPair(*unpaired_, block);
        unpaired_ = nullptr;
      } else {
        unpaired_ = &block;
      }
    }
    if (unpaired_ && unpaired_ == older) {
      inverseDct(*unpaired_);
      unpaired_ = nullptr;
    }
  }

  DecodedBlock slots_[3][kMaxBlocksPerMcu] = {};
  int counts_[3] = {};
  int current_ = 0;
  DecodedBlock* unpaired_ = nullptr;
};

// --- colour conversion -----------------------------------------------------

// Three components hold R, G and B themselves (no colour transform) when an
// Adobe segment says transform 0, or, without JFIF or Adobe segments, when the
// component ids are 'R', 'G' and 'B'. Everything else is YCbCr.
bool codedAsRgb(const JpegContext* jpeg) {
  if (jpeg->componentCount != 3 || jpeg->jfifSeen) return false;
  if (jpeg->adobeSeen) return jpeg->adobeTransform == 0;
  const Component* c = jpeg->components;
  return c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B';
}

// A line of a plane sampled 2^shift times more coarsely than the image,
// enlarged to width samples by repeating each one. wide holds width + 1.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void widenLineAt(const KDuint8* __restrict line, int shift, KDsize width,
                                               KDuint8* __restrict wide) {
  if (shift == 1) {
    for (KDsize x = 0; x < (width + 1) / 2; ++x) {
      wide[2 * x] = line[x];
      wide[2 * x + 1] = line[x];
    }
    return;
  }
  for (KDsize x = 0; x < width; ++x) wide[x] = line[x >> shift];
}

VECTOR_LEVEL_BUILDS(widenLine,
                    (const KDuint8* __restrict line, int shift, KDsize width, KDuint8* __restrict wide),
                    widenLineAt, (line, shift, width, wide))

// Sixteen pixels' red, green and blue bytes as 48 bytes of RGB triples, with SSE2 alone (the wider
// levels' byte shuffles make the plain loops fast; SSE2 has none): each pixel as a 32-bit word with
// a zero top byte, then four words at a time shifted together to twelve bytes.
[[gnu::always_inline]] inline void storeSixteenPixels(__m128i r, __m128i g, __m128i b, KDuint8* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowWord = _mm_set_epi32(0, -1, 0, -1);
  const __m128i lowSix = _mm_set_epi32(0, 0, 0xFFFF, -1);
  const __m128i redGreen[2] = {_mm_unpacklo_epi8(r, g), _mm_unpackhi_epi8(r, g)};
  const __m128i blue[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
  for (int half = 0; half < 2; ++half) {
    const __m128i fours[2] = {_mm_unpacklo_epi16(redGreen[half], blue[half]),
                              _mm_unpackhi_epi16(redGreen[half], blue[half])};
    for (const __m128i& pixels : fours) {
      // Two pixels of six bytes in each 64-bit half, then the upper six after the lower.
      const __m128i pairs =
          _mm_or_si128(_mm_and_si128(pixels, lowWord), _mm_slli_epi64(_mm_srli_epi64(pixels, 32), 24));
      const __m128i twelve =
          _mm_or_si128(_mm_and_si128(pairs, lowSix), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), twelve);
      const int last = _mm_cvtsi128_si32(_mm_srli_si128(twelve, 8));
      std::memcpy(out + 8, &last, sizeof last);
      out += 12;
    }
  }
}

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void interleaveAt(const KDuint8* __restrict r, const KDuint8* __restrict g,
                                                const KDuint8* __restrict b, KDsize width,
                                                KDuint8* __restrict out) {
  KDsize x = 0;
  if constexpr (kLevel == standin::VectorLevel::kBaseline) {
    auto load = [](const KDuint8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; x + 16 <= width; x += 16) storeSixteenPixels(load(r + x), load(g + x), load(b + x), out + 3 * x);
  }
  for (; x < width; ++x) {
    out[3 * x] = r[x];
    out[3 * x + 1] = g[x];
    out[3 * x + 2] = b[x];
  }
}

VECTOR_LEVEL_BUILDS(interleave,
                    (const KDuint8* __restrict r, const KDuint8* __restrict g, const KDuint8* __restrict b,
                     KDsize width, KDuint8* __restrict out),
                    interleaveAt, (r, g, b, width, out))

// Sixteen bits hold a sample plus a chroma term, and keep vector lanes narrow.
KDuint8 clampSample(KDint16 v) {
  return static_cast<KDuint8>(std::min<KDint16>(std::max<KDint16>(v, 0), 255));
}

// What a line of colour differences adds to each of R, G and B, in fixed
// point with 8 fraction bits: R = Y + red, and so on.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void chromaTermsAt(const KDuint8* __restrict blueDifference,
                                                 const KDuint8* __restrict redDifference, KDsize width,
                                                 KDint16* __restrict red, KDint16* __restrict green,
                                                 KDint16* __restrict blue) {
  // (128 + 359 cr) >> 8 and the others, each with the multiple of 256 in its factor taken out of
  // the shift: the same values, but every step fits sixteen bits, so the lanes stay narrow.
  for (KDsize x = 0; x < width; ++x) {
    const int cb = blueDifference[x] - 128, cr = redDifference[x] - 128;
    red[x] = static_cast<KDint16>(cr + ((128 + 103 * cr) >> 8));
    green[x] = static_cast<KDint16>(-cr + ((128 - 88 * cb + 73 * cr) >> 8));
    blue[x] = static_cast<KDint16>(2 * cb + ((128 - 58 * cb) >> 8));
  }
}

VECTOR_LEVEL_BUILDS(chromaTerms,
                    (const KDuint8* __restrict blueDifference, const KDuint8* __restrict redDifference,
                     KDsize width, KDint16* __restrict red, KDint16* __restrict green,
                     KDint16* __restrict blue),
                    chromaTermsAt, (blueDifference, redDifference, width, red, green, blue))

template <standin::VectorLevel kLevel>
[[gnu::always_inline]] inline void convertYCbCrAt(const KDuint8* __restrict luma,
                                                  const KDint16* __restrict red,
                                                  const KDint16* __restrict green,
                                                  const KDint16* __restrict blue, KDsize width,
                                                  KDuint8* __restrict out) {
  KDsize x = 0;
  if constexpr (kLevel == standin::VectorLevel::kBaseline) {
    // Sixteen pixels at a time; the saturating pack clamps as clampSample does.
    const __m128i zero = _mm_setzero_si128();
    auto terms = [](const KDint16* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; x + 16 <= width; x += 16) {
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
      const __m128i low = _mm_unpacklo_epi8(y, zero), high = _mm_unpackhi_epi8(y, zero);
      auto channel = [&](const KDint16* term) {
        return _mm_packus_epi16(_mm_add_epi16(low, terms(term + x)),
                                _mm_add_epi16(high, terms(term + x + 8)));
      };
      storeSixteenPixels(channel(red), channel(green), channel(blue), out + 3 * x);
    }
  }
  for (; x < width; ++x) {
    const KDint16 y = luma[x];
    out[3 * x] = clampSample(static_cast<KDint16>(y + red[x]));
    out[3 * x + 1] = clampSample(static_cast<KDint16>(y + green[x]));
    out[3 * x + 2] = clampSample(static_cast<KDint16>(y + blue[x]));
  }
}

VECTOR_LEVEL_BUILDS(convertYCbCr,
                    (const KDuint8* __restrict luma, const KDint16* __restrict red,
                     const KDint16* __restrict green, const KDint16* __restrict blue, KDsize width,
                     KDuint8* __restrict out),
                    convertYCbCrAt, (luma, red, green, blue, width, out))

// The samples of a component's row (in its own sampling).
const KDuint8* sampleRow(const Component& c, KDsize row) {
  return c.plane + (row - 8 * static_cast<KDsize>(c.firstBlockRow)) * static_cast<KDsize>(c.planeWidth);
}

// Image rows rowBegin..rowEnd of the planes to pixels: grey copied, three
// planes interleaved as RGB a line at a time. Each plane's line is enlarged
// only when the line it comes from changes, and so are the chroma terms, so
// 4:2:0 images compute them once per two lines.
KDint convertRows(JpegContext* jpeg, KDsize rowBegin, KDsize rowEnd) {
  const KDsize width = static_cast<KDsize>(jpeg->width);
  const Component* c = jpeg->components;
  if (jpeg->componentCount == 1) {
    for (KDsize row = rowBegin; row < rowEnd; ++row)
      std::memcpy(jpeg->output + row * width, sampleRow(c[0], row), width);
    return 0;
  }
  const KDsize wideSize = width + 1;
  // The chroma terms first, for their alignment, then the enlarged lines.
  if (!jpeg->chroma) {
    jpeg->chroma = static_cast<KDint16*>(std::malloc(kMaxComponents * (width * sizeof(KDint16) + wideSize)));
    if (!jpeg->chroma) return KD_ENOMEM;
  }
  KDint16* red = jpeg->chroma;
  KDint16* green = red + width;
  KDint16* blue = green + width;
  auto* wideLines = reinterpret_cast<KDuint8*>(blue + width);
  const bool rgb = codedAsRgb(jpeg);
  const KDuint8* lines[kMaxComponents] = {};
  KDsize sourceRow[kMaxComponents] = {};
  for (KDsize row = rowBegin; row < rowEnd; ++row) {
    bool chromaChanged = row == rowBegin;
    for (int i = 0; i < kMaxComponents; ++i) {
      const KDsize source = row >> c[i].shiftY;
      if (row > rowBegin && source == sourceRow[i]) continue;
      sourceRow[i] = source;
      const KDuint8* line = sampleRow(c[i], source);
      if (c[i].shiftX == 0) {
        lines[i] = line;
      } else {
        KDuint8* wide = wideLines + static_cast<KDsize>(i) * wideSize;
        widenLine(line, c[i].shiftX, width, wide);
        lines[i] = wide;
      }
      chromaChanged |= i > 0;
    }
    KDuint8* out = jpeg->output + row * width * 3;
    if (rgb) {
      interleave(lines[0], lines[1], lines[2], width, out);
      continue;
    }
    if (chromaChanged) chromaTerms(lines[1], lines[2], width, red, green, blue);
    convertYCbCr(lines[0], red, green, blue, width, out);
  }
  return 0;
}

// --- scans -------------------------------------------------------------------

// The reader is copied in and out, so that its state stays in registers
// through the block.
KDint decodeBlock(JpegContext* jpeg, BitReader& reader, Component& c, int blockX, int blockY,
                  DecodedBlock& block) {
  BitReader r = reader;
  const HuffmanTable& dc = jpeg->dc[c.dcTable];
  const HuffmanTable& ac = jpeg->ac[c.acTable];
  const KDint32* const fastAc = c.fastAc;
  KDint32* coefficients = block.coefficients;  // all zero (see TransformQueue)
  if (r.count < kMaxBitsPerCoefficient) fillBits(r);
  KDint32 diff;
  if (const KDint32 fast = dc.fastCoefficient[r.bits >> (64 - kLookupBits)]) {
    consumeBits(r, fast & kFastBitsMask);
    diff = fast >> 16;
  } else {
    int category = decodeSymbol(r, dc);
    if (category < 0 || category > kMaxDcCategory) return KD_EIO;
    diff = extend(takeBits(r, category), category);
  }
  c.dcPredictor = static_cast<KDint32>(static_cast<KDuint32>(c.dcPredictor) + static_cast<KDuint32>(diff));
  // A damaged file's predictor may leave the coefficients' range: it wraps.
  coefficients[0] = static_cast<KDint16>(c.dcPredictor);
  bool acSeen = false;
  for (int k = 1; k < 64;) {
    if (r.count < kMaxBitsPerCoefficient) fillBits(r);
    const KDint32 fast = fastAc[r.bits >> (64 - kLookupBits)];
    if (fast) {
      consumeBits(r, fast & kFastBitsMask);
      if (fast & kFastEndOfBlock) break;
      k += (fast >> 8) & 15;
      if (k > 63) return KD_EIO;
      coefficients[kZigzagTransposed[k]] = static_cast<KDint16>(fast >> 16);
      acSeen = true;
      ++k;
      continue;
    }
    int symbol = decodeSymbol(r, ac);
    if (symbol < 0) return KD_EIO;
    int run = symbol >> 4, size = symbol & 15;
    if (size == 0) {
      if (run != 15) break;  // end of block
      k += 16;
      continue;
    }
    if (size > kMaxAcCategory) return KD_EIO;
    k += run;
    if (k > 63) return KD_EIO;
    coefficients[kZigzagTransposed[k]] = static_cast<KDint16>(extend(takeBits(r, size), size));
    acSeen = true;
    ++k;
  }
  reader = r;
  if (overrun(r)) return KD_EIO;
  block.quant = jpeg->scaledQuant[c.quantTable];
  block.stride = static_cast<KDsize>(c.planeWidth);
  block.out = c.plane + static_cast<KDsize>(blockY - c.firstBlockRow) * 8 * block.stride +
              static_cast<KDsize>(blockX) * 8;
  block.acSeen = acSeen;
  return 0;
}

// Expects the restart marker that follows every restart interval, in order.
KDint restart(JpegContext* jpeg, BitReader& r, int& expected) {
  KDsize p = r.position;
  while (p + 1 < r.size && r.data[p] == 0xFF && r.data[p + 1] == 0xFF) ++p;
  if (p + 1 >= r.size || r.data[p] != 0xFF || r.data[p + 1] != kRST0 + expected) return KD_EIO;
  r.position = p + 2;
  r.bits = 0;
  r.count = r.padding = 0;
  expected = (expected + 1) & 7;
  for (int i = 0; i < jpeg->componentCount; ++i) jpeg->components[i].dcPredictor = 0;
  return 0;
}

KDint parseScan(JpegContext* jpeg, const KDuint8* data, KDsize size, KDsize& position, KDsize headerLength) {
  const KDuint8* p = data + position;
  if (!jpeg->frameSeen) return KD_EIO;
  if (headerLength < 1) return KD_EIO;
  int count = p[0];
  if (count < 1 || count > jpeg->componentCount || headerLength != 4 + 2 * static_cast<KDsize>(count))
    return KD_EIO;
  Component* scan[kMaxComponents];
  for (int i = 0; i < count; ++i) {
    Component* found = nullptr;
    for (int j = 0; j < jpeg->componentCount; ++j)
      if (jpeg->components[j].id == p[1 + 2 * i]) found = &jpeg->components[j];
    // A sequential image codes each component in one scan.
    if (!found || found->decoded) return KD_EIO;
    for (int j = 0; j < i; ++j)
      if (scan[j] == found) return KD_EIO;
    found->dcTable = p[2 + 2 * i] >> 4;
    found->acTable = p[2 + 2 * i] & 15;
    if (found->dcTable > 3 || found->acTable > 3 || !jpeg->dc[found->dcTable].defined ||
        !jpeg->ac[found->acTable].defined || !jpeg->quantDefined[found->quantTable])
      return KD_EIO;
    found->fastAc = jpeg->ac[found->acTable].fastCoefficient;
    found->dcPredictor = 0;
    scan[i] = found;
  }
  const KDuint8* selection = p + 1 + 2 * count;
  if (selection[0] != 0 || selection[1] != 63 || selection[2] != 0) return KD_EINVAL;  // progressive data
  BitReader r{data, size, position + headerLength, 0, 0, 0};
  int mcusX, mcusY;
  if (count == 1) {  // non-interleaved: one block per MCU over the component's own size
    mcusX = (scan[0]->width + 7) / 8;
    mcusY = (scan[0]->height + 7) / 8;
  } else {
    mcusX = jpeg->mcusX;
    mcusY = jpeg->mcusY;
  }
  // The first scan, when it codes every component, streams into the pixels.
  const bool streams = !jpeg->scanSeen && count == jpeg->componentCount;
  jpeg->scanSeen = true;
  if (!jpeg->output) {
    jpeg->output = static_cast<KDuint8*>(std::malloc(pixelBytes(jpeg)));
    if (!jpeg->output) return KD_ENOMEM;
  }
  const int bandRows = count == 1 ? 1 : jpeg->vMax;  // block rows of the image in an MCU row
  for (int i = 0; i < count; ++i) {
    Component& c = *scan[i];
    const int blockRows = count == 1 ? 1 : c.v;
    // Not cleared: a component counts only once a scan has decoded every
    // block that covers its samples.
    c.plane = static_cast<KDuint8*>(std::malloc(static_cast<KDsize>(c.planeWidth) *
                                                static_cast<KDsize>(streams ? 8 * blockRows : c.planeHeight)));
    if (!c.plane) return KD_ENOMEM;
  }
  TransformQueue transforms;
  int expectedRestart = 0;
  KDuint64 untilRestart = static_cast<KDuint64>(jpeg->restartInterval);
  for (int my = 0; my < mcusY; ++my) {
    if (streams) {
      for (int i = 0; i < count; ++i) scan[i]->firstBlockRow = count == 1 ? my : my * scan[i]->v;
    }
    for (int mx = 0; mx < mcusX; ++mx) {
      if (jpeg->restartInterval && untilRestart-- == 0) {
        KDint result = restart(jpeg, r, expectedRestart);
        if (result) return result;
        untilRestart = static_cast<KDuint64>(jpeg->restartInterval) - 1;
      }
      DecodedBlock* batch = transforms.batch();
      int decoded = 0;
      for (int i = 0; i < count; ++i) {
        Component& c = *scan[i];
        if (count == 1) {
          KDint result = decodeBlock(jpeg, r, c, mx, my, batch[decoded++]);
          if (result) return result;
          continue;
        }
        for (int by = 0; by < c.v; ++by)
          for (int bx = 0; bx < c.h; ++bx) {
            KDint result = decodeBlock(jpeg, r, c, mx * c.h + bx, my * c.v + by, batch[decoded++]);
            if (result) return result;
          }
      }
      transforms.next(decoded);
    }
    if (streams) {
      transforms.finish();
      const KDsize first = static_cast<KDsize>(my) * 8 * static_cast<KDsize>(bandRows);
      const KDsize end = std::min(first + 8 * static_cast<KDsize>(bandRows), static_cast<KDsize>(jpeg->height));
      if (KDint result = convertRows(jpeg, first, end)) return result;
    }
  }
  transforms.finish();
  for (int i = 0; i < count; ++i) {
    scan[i]->decoded = true;
    if (streams) {
      std::free(scan[i]->plane);
      scan[i]->plane = nullptr;
    }
  }
  jpeg->streamed = streams;
  position = r.position;
  return 0;
}

// Finds the next marker after entropy-coded data or stray bytes.
bool nextMarker(const KDuint8* data, KDsize size, KDsize& position, KDuint8& marker) {
  for (; position + 1 < size; ++position) {
    KDuint8 next = data[position + 1];
    if (data[position] == 0xFF && next != 0x00 && next != 0xFF && !(next >= kRST0 && next <= kRST7)) {
      marker = next;
      position += 2;
      return true;
    }
  }
  return false;
}

void freeContext(JpegContext* jpeg) {
  if (!jpeg) return;
  for (Component& c : jpeg->components) std::free(c.plane);
  std::free(jpeg->output);
  std::free(jpeg->chroma);
  std::free(jpeg);
}

// The application segments that say how three components are coded: a JFIF
// header means YCbCr; an Adobe segment carries the transform (0: none, RGB).
void noteColourMarker(JpegContext* jpeg, KDuint8 marker, const KDuint8* body, KDsize length) {
  if (marker == kAPP0 && length >= 5 && std::memcmp(body, "JFIF", 5) == 0) {
    jpeg->jfifSeen = true;
  } else if (marker == kAPP14 && length >= kAdobeLength && std::memcmp(body, "Adobe", 5) == 0) {
    jpeg->adobeSeen = true;
    jpeg->adobeTransform = body[kAdobeLength - 1];
  }
}

KDint decodeAllScans(JpegContext* jpeg, const KDuint8* data, KDsize size) {
  KDsize position = 2;
  for (;;) {
    KDuint8 marker;
    if (!nextMarker(data, size, position, marker)) break;  // no end marker: the data simply ends
    if (marker == kEOI) break;
    if (marker == kTEM) continue;
    if (marker == kSOI) return KD_EIO;
    if (position + 2 > size) return KD_EIO;
    KDsize length = read16(data + position);
    if (length < 2 || length > size - position) return KD_EIO;
    const KDuint8* body = data + position + 2;
    KDsize bodyLength = length - 2;
    KDint result = 0;
    if (marker == kSOF0) {
      result = parseFrame(jpeg, body, bodyLength, size);
    } else if (marker == kDHT) {
      result = parseHuffmanTables(jpeg, body, bodyLength);
    } else if (marker == kDQT) {
      result = parseQuantTables(jpeg, body, bodyLength);
    } else if (marker == kDRI) {
      if (bodyLength != 2) return KD_EIO;
      jpeg->restartInterval = read16(body);
    } else if (marker == kSOS) {
      KDsize scanPosition = position + 2;
      result = parseScan(jpeg, data, size, scanPosition, bodyLength);
      if (result) return result;
      position = scanPosition;
      continue;
    } else if (marker == kAPP0 || marker == kAPP14) {
      noteColourMarker(jpeg, marker, body, bodyLength);
    } else if ((marker >= kAPP0 && marker <= kAPP15) || marker == kCOM) {
      // skipped
    } else {
      return KD_EINVAL;  // progressive, lossless, arithmetic coding, hierarchical, ...
    }
    if (result) return result;
    position += length;
  }
  if (!jpeg->frameSeen) return KD_EIO;
  for (int i = 0; i < jpeg->componentCount; ++i)
    if (!jpeg->components[i].decoded) return KD_EIO;
  return 0;
}

KDint probe(ImageState* state, const KDuint8* data, KDsize size) {
  if (size < 2 || data[0] != 0xFF || data[1] != kSOI) return KD_EILSEQ;
  auto* jpeg = static_cast<JpegContext*>(std::calloc(1, sizeof(JpegContext)));
  if (!jpeg) return KD_ENOMEM;
  KDint result = decodeAllScans(jpeg, data, size);
  if (result) {
    freeContext(jpeg);
    return result;
  }
  state->context = jpeg;
  state->width = jpeg->width;
  state->height = jpeg->height;
  state->format = jpeg->componentCount == 1 ? KD_IMAGE_FORMAT_L8_ATX : KD_IMAGE_FORMAT_RGB888_ATX;
  state->bitsPerPixel = 8 * jpeg->componentCount;
  state->levels = 1;
  state->alpha = 0;
  state->dataSize = pixelBytes(jpeg);
  state->stride = static_cast<KDint>(state->dataSize / static_cast<KDsize>(jpeg->height));
  return 0;
}

KDint decode(ImageState* state, void** pixels) {
  auto* jpeg = static_cast<JpegContext*>(state->context);
  if (!jpeg->streamed) {
    if (KDint result = convertRows(jpeg, 0, static_cast<KDsize>(jpeg->height))) return result;
    // The planes are no longer needed once the pixels exist.
    for (Component& component : jpeg->components) {
      std::free(component.plane);
      component.plane = nullptr;
    }
  }
  *pixels = jpeg->output;
  return 0;
}

void release(ImageState* state, void*) {
  freeContext(static_cast<JpegContext*>(state->context));
  state->context = nullptr;
}

}  // namespace

const ImageDecoder jpegImageDecoder = {"jpg", probe, release, decode};
