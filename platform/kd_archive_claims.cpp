// The 7z header is walked once here with one rule: a count is never larger
// than the header that holds it (every item it counts takes at least a byte
// there: an entry its name, a folder its coders, a stream its size), and a
// packed stream lies inside the file. The archive reader then meets only
// claims that the archive's own bytes back. The walk takes the header's bytes
// as the reader does; where the reader parts from the format, a header is
// refused, since the reader would meet claims the check never saw.
#include "platform/kd_archive_claims.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr KDuint64 kSignatureHeaderSize = 32;
// A packed header may unpack to at most this many times its packed size.
// Headers are names, times and sizes, which pack a few times over; the bound
// keeps what a header makes the mount hold proportional to the archive.
constexpr KDuint64 kMaxHeaderExpansion = 1024;
// Coders and streams of one folder; the format's writers use a handful.
constexpr KDuint64 kMaxFolderStreams = 64;
// The header coders the check unpacks: the ones the format's writers use.
constexpr KDuint64 kCoderCopy = 0x00;
constexpr KDuint64 kCoderLzma = 0x030101;
constexpr KDuint64 kCoderLzma2 = 0x21;
// Coders whose properties or sizes make the reader allocate at once.
constexpr KDuint64 kCoderPpmd = 0x030401;
constexpr KDuint64 kCoderBcj2 = 0x0303011B;
// The reader allocates a coder's dictionary or model whole, at the size its
// properties give, and unpacks a BCJ2 folder's side streams whole, at the
// sizes the header gives, before any data backs them. A dictionary never holds
// more than its folder unpacks, and LZMA at its best unpacks some 7,000 bytes
// from one: 8,192 per packed byte of the folder bounds them all. Writers that
// do not fit the dictionary to the data use up to 16 MB however little there
// is, so that much is always allowed.
constexpr KDuint64 kMaxUnpackedPerPackedByte = 8192;
constexpr KDuint64 kSmallestMemoryBound = KDuint64{16} << 20;

enum PropertyId : KDuint64 {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEncodedHeader = 0x17,
};

// Reads a header's bytes in order. A read past the end, or a claim that does
// not fit, fails the reader for good; later reads give zeros.
class HeaderReader {
 public:
  HeaderReader(const unsigned char* data, KDsize size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  unsigned char byte() {
    if (!ok_ || at_ >= size_) {
      fail();
      return 0;
    }
    return data_[at_++];
  }

  // The format's number: the leading one bits of the first byte say how
  // many more bytes follow, lowest first; its other bits are the top ones.
  KDuint64 number() {
    unsigned char first = byte();
    KDuint64 value = 0;
    unsigned char mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
      if ((first & mask) == 0) return value | (static_cast<KDuint64>(first & (mask - 1)) << (8 * i));
      value |= static_cast<KDuint64>(byte()) << (8 * i);
    }
    return value;
  }

  // Property and section ids are single bytes, as the archive reader takes
  // them; read as numbers, a byte of 0x80 or more would swallow what follows.
  unsigned char id() { return byte(); }

  // A count of items that each take at least one byte of this header.
  KDuint64 count() {
    KDuint64 n = number();
    if (n > size_) fail();
    return ok_ ? n : 0;
  }

  const unsigned char* take(KDuint64 length) {
    if (!ok_ || length > size_ - at_) {
      fail();
      return nullptr;
    }
    const unsigned char* start = data_ + at_;
    at_ += static_cast<KDsize>(length);
    return start;
  }

  KDsize size() const { return size_; }

 private:
  const unsigned char* data_;
  KDsize size_;
  KDsize at_ = 0;
  bool ok_ = true;
};

struct Coder {
  KDuint64 id;
  KDuint64 inStreams;
  KDuint64 outStreams;
  const unsigned char* props;  // within the header
  KDuint64 propsSize;
};

struct Folder {
  std::vector<Coder> coders;                             // in the folder's order
  std::vector<std::pair<KDuint64, KDuint64>> bindPairs;  // (in stream, out stream)
  KDuint64 outStreams = 0;
  KDuint64 mainOutStream = 0;  // the one output no other coder takes
  KDuint64 unpackSize = 0;     // of the main output
  bool crcDefined = false;
  KDuint64 unpackStreams = 1;
  KDuint64 packedStreams = 0;
  KDuint64 largestCoderMemory = 0;  // dictionary or model
  bool hasBcj2 = false;
  KDuint64 largestSideOutput = 0;  // of the outputs other than the main one
};

struct Streams {
  KDuint64 packPosition = 0;
  std::vector<KDuint64> packSizes;
  std::vector<Folder> folders;
};

// CRC lists: a flag for "all defined", else one bit per item; then four bytes
// per defined item. Which items are defined goes to `defined` when given.
void readDigests(HeaderReader& reader, KDuint64 items, std::vector<bool>* defined) {
  std::vector<bool> bits(items, true);
  KDuint64 definedCount = items;
  if (reader.byte() == 0) {
    definedCount = 0;
    unsigned char byte = 0;
    for (KDuint64 i = 0; i < items && reader.ok(); ++i) {
      if (i % 8 == 0) byte = reader.byte();
      bits[i] = (byte & (0x80 >> (i % 8))) != 0;
      definedCount += bits[i];
    }
  }
  if (definedCount > reader.size() / 4) reader.fail();
  reader.take(definedCount * 4);
  if (defined) *defined = std::move(bits);
}

void skipProperty(HeaderReader& reader) {
  reader.take(reader.number());
}

void readPackInfo(HeaderReader& reader, Streams& streams) {
  streams.packPosition = reader.number();
  streams.packSizes.assign(reader.count(), 0);
  for (KDuint64 id = reader.id(); reader.ok() && id != kEnd; id = reader.id()) {
    if (id == kSize) {
      for (KDuint64& size : streams.packSizes) size = reader.number();
    } else if (id == kCrc) {
      readDigests(reader, streams.packSizes.size(), nullptr);
    } else {
      skipProperty(reader);
    }
  }
}

KDuint64 littleEndian32(const unsigned char* bytes) {
  return KDuint64{bytes[0]} | KDuint64{bytes[1]} << 8 | KDuint64{bytes[2]} << 16 | KDuint64{bytes[3]} << 24;
}

// The dictionary or model a coder's properties ask for; none for other
// coders (or properties too short, which the reader refuses).
KDuint64 coderMemory(KDuint64 id, const unsigned char* props, KDuint64 propsSize) {
  if ((id == kCoderLzma || id == kCoderPpmd) && propsSize >= 5) return littleEndian32(props + 1);
  if (id == kCoderLzma2 && propsSize >= 1) {
    const unsigned code = props[0];
    if (code >= 40) return 0xFFFFFFFF;
    return (KDuint64{2} | (code & 1)) << (code / 2 + 11);
  }
  return 0;
}

void readFolder(HeaderReader& reader, Folder& folder) {
  const KDuint64 coderCount = reader.number();
  if (coderCount == 0 || coderCount > kMaxFolderStreams) return reader.fail();
  KDuint64 inStreams = 0;
  for (KDuint64 c = 0; c < coderCount && reader.ok(); ++c) {
    unsigned char flags = reader.byte();
    unsigned idSize = flags & 0x0F;
    if ((flags & 0xC0) != 0 || idSize > 8) return reader.fail();
    KDuint64 id = 0;
    for (unsigned i = 0; i < idSize; ++i) id = (id << 8) | reader.byte();
    KDuint64 in = 1, out = 1;
    if (flags & 0x10) {
      in = reader.number();
      out = reader.number();
      if (in > kMaxFolderStreams || out > kMaxFolderStreams) return reader.fail();
    }
    const unsigned char* props = nullptr;
    KDuint64 propsSize = 0;
    if (flags & 0x20) {
      propsSize = reader.number();
      props = reader.take(propsSize);
    }
    folder.coders.push_back({id, in, out, props, propsSize});
    if (props)
      folder.largestCoderMemory = std::max(folder.largestCoderMemory, coderMemory(id, props, propsSize));
    folder.hasBcj2 = folder.hasBcj2 || id == kCoderBcj2;
    inStreams += in;
    folder.outStreams += out;
    if (inStreams > kMaxFolderStreams || folder.outStreams > kMaxFolderStreams) return reader.fail();
  }
  if (!reader.ok() || folder.outStreams == 0) return reader.fail();
  KDuint64 bindPairs = folder.outStreams - 1;
  if (inStreams < bindPairs) return reader.fail();
  std::vector<bool> bound(folder.outStreams, false);
  for (KDuint64 b = 0; b < bindPairs && reader.ok(); ++b) {
    KDuint64 in = reader.number();
    KDuint64 out = reader.number();
    if (in >= inStreams || out >= folder.outStreams) return reader.fail();
    bound[out] = true;
    folder.bindPairs.emplace_back(in, out);
  }
  folder.packedStreams = inStreams - bindPairs;
  if (folder.packedStreams == 0) return reader.fail();
  if (folder.packedStreams > 1) {
    for (KDuint64 p = 0; p < folder.packedStreams && reader.ok(); ++p) {
      if (reader.number() >= inStreams) return reader.fail();
    }
  }
  while (folder.mainOutStream < folder.outStreams && bound[folder.mainOutStream]) ++folder.mainOutStream;
  if (folder.mainOutStream == folder.outStreams) reader.fail();
}

void readUnpackInfo(HeaderReader& reader, Streams& streams) {
  if (reader.id() != kFolder) return reader.fail();
  streams.folders.assign(reader.count(), Folder{});
  if (reader.byte() != 0) return reader.fail();  // folders kept outside the header: not supported
  for (Folder& folder : streams.folders) {
    if (!reader.ok()) return;
    readFolder(reader, folder);
  }
  if (reader.id() != kCodersUnpackSize) return reader.fail();
  for (Folder& folder : streams.folders) {
    for (KDuint64 out = 0; out < folder.outStreams && reader.ok(); ++out) {
      KDuint64 size = reader.number();
      if (out == folder.mainOutStream) {
        folder.unpackSize = size;
      } else {
        folder.largestSideOutput = std::max(folder.largestSideOutput, size);
      }
    }
  }
  for (KDuint64 id = reader.id(); reader.ok() && id != kEnd; id = reader.id()) {
    if (id == kCrc) {
      std::vector<bool> defined;
      readDigests(reader, streams.folders.size(), &defined);
      for (KDsize i = 0; i < defined.size() && i < streams.folders.size(); ++i)
        streams.folders[i].crcDefined = defined[i];
    } else {
      skipProperty(reader);
    }
  }
}

void readSubStreamsInfo(HeaderReader& reader, Streams& streams) {
  KDuint64 id = reader.id();
  if (id == kNumUnpackStream) {
    KDuint64 total = 0;
    for (Folder& folder : streams.folders) {
      folder.unpackStreams = reader.count();
      total += folder.unpackStreams;
      if (total > reader.size()) return reader.fail();
    }
    id = reader.id();
  }
  if (id == kSize) {
    for (const Folder& folder : streams.folders) {
      for (KDuint64 s = 1; s < folder.unpackStreams && reader.ok(); ++s) reader.number();
    }
    id = reader.id();
  }
  KDuint64 digests = 0;
  for (const Folder& folder : streams.folders)
    digests += folder.unpackStreams == 1 && folder.crcDefined ? 0 : folder.unpackStreams;
  for (; reader.ok() && id != kEnd; id = reader.id()) {
    if (id == kCrc) {
      readDigests(reader, digests, nullptr);
    } else {
      skipProperty(reader);
    }
  }
}

void readStreams(HeaderReader& reader, Streams& streams) {
  KDuint64 id = reader.id();
  if (id == kPackInfo) {
    readPackInfo(reader, streams);
    id = reader.id();
  }
  if (id == kUnpackInfo) {
    readUnpackInfo(reader, streams);
    id = reader.id();
  }
  if (id == kSubStreamsInfo) {
    readSubStreamsInfo(reader, streams);
    id = reader.id();
  }
  if (id != kEnd) reader.fail();
}

// Every packed stream lies between the signature header and the file's end.
bool packedStreamsFit(const Streams& streams, KDuint64 fileSize) {
  KDuint64 end = kSignatureHeaderSize;
  if (__builtin_add_overflow(end, streams.packPosition, &end)) return false;
  for (KDuint64 size : streams.packSizes) {
    if (__builtin_add_overflow(end, size, &end)) return false;
  }
  return end <= fileSize;
}

// Each folder's claims fit its packed streams. A folder stored as it is (one
// Copy coder) unpacks to exactly its packed stream: the reader, asked for
// more, waits for bytes that never come. What the reader allocates at once for
// its coders stays within what its packed bytes can fill.
bool foldersFit(const Streams& streams) {
  KDsize next = 0;
  for (const Folder& folder : streams.folders) {
    if (folder.packedStreams > streams.packSizes.size() - next) return false;
    KDuint64 packed = 0;
    for (KDuint64 p = 0; p < folder.packedStreams; ++p) packed += streams.packSizes[next + p];
    if (folder.coders.size() == 1 && folder.coders[0].id == kCoderCopy && packed != folder.unpackSize)
      return false;
    next += static_cast<KDsize>(folder.packedStreams);
    KDuint64 bound;
    if (__builtin_mul_overflow(packed, kMaxUnpackedPerPackedByte, &bound)) continue;
    bound = std::max(bound, kSmallestMemoryBound);
    if (folder.largestCoderMemory > bound || (folder.hasBcj2 && folder.largestSideOutput > bound))
      return false;
  }
  return true;
}

void readPropertyList(HeaderReader& reader) {
  for (KDuint64 id = reader.id(); reader.ok() && id != kEnd; id = reader.id()) skipProperty(reader);
}

bool headerClaimsFit(HeaderReader& reader, KDuint64 fileSize) {
  if (reader.id() != kHeader) return false;
  KDuint64 id = reader.id();
  // The archive reader reads each archive property as a type and a size
  // with no data after it, where the format has the data: it would walk a
  // header with any by a different path than this check, and sizes from
  // bytes the check took for data. The format's writers write none.
  if (id == kArchiveProperties) {
    if (reader.id() != kEnd) return false;
    id = reader.id();
  }
  for (KDuint64 streamsId : {kAdditionalStreamsInfo, kMainStreamsInfo}) {
    if (id != streamsId) continue;
    Streams streams;
    readStreams(reader, streams);
    if (!reader.ok() || !packedStreamsFit(streams, fileSize) || !foldersFit(streams)) return false;
    id = reader.id();
  }
  if (id == kFilesInfo) {
    reader.count();  // every entry has a name of at least its terminator
    readPropertyList(reader);
    id = reader.id();
  }
  return reader.ok() && id == kEnd;
}

bool readAt(KDFile* file, KDuint64 offset, void* buffer, KDuint64 size) {
  if (size == 0) return true;
  return kdFseek(file, static_cast<KDoff>(offset), KD_SEEK_SET) == 0 &&
         kdFread(buffer, 1, static_cast<KDsize>(size), file) == size;
}

bool unpackLzma(const Folder& folder, const std::vector<unsigned char>& packed, std::vector<unsigned char>& out) {
  lzma_filter filters[2] = {};
  const Coder& coder = folder.coders[0];
  filters[0].id = coder.id == kCoderLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
  filters[1].id = LZMA_VLI_UNKNOWN;
  if (lzma_properties_decode(&filters[0], nullptr, coder.props, static_cast<size_t>(coder.propsSize)) !=
      LZMA_OK)
    return false;
  // A dictionary larger than the output is never used: the decoder gets no
  // more than the output needs, whatever the header asks for.
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  if (options->dict_size > out.size()) options->dict_size = out.size() < LZMA_DICT_SIZE_MIN
                                                                 ? LZMA_DICT_SIZE_MIN
                                                                 : static_cast<uint32_t>(out.size());
  lzma_stream stream = LZMA_STREAM_INIT;
  bool ok = lzma_raw_decoder(&stream, filters) == LZMA_OK;
  std::free(filters[0].options);
  if (!ok) return false;
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  lzma_ret result = lzma_code(&stream, LZMA_FINISH);
  ok = (result == LZMA_OK || result == LZMA_STREAM_END || result == LZMA_BUF_ERROR) && stream.avail_out == 0;
  lzma_end(&stream);
  return ok;
}

// The header an encoded header stands for, unpacked within the bound.
KDint unpackHeader(KDFile* file, KDuint64 fileSize, const Streams& streams, std::vector<unsigned char>& header) {
  if (streams.folders.size() != 1 || streams.packSizes.empty() || !packedStreamsFit(streams, fileSize) ||
      !foldersFit(streams))
    return KD_EILSEQ;
  const Folder& folder = streams.folders[0];
  KDuint64 packedSize = streams.packSizes[0];
  KDuint64 largestUnpacked;
  if (folder.coders.size() != 1 || folder.unpackSize == 0 || packedSize == 0 ||
      __builtin_mul_overflow(packedSize, kMaxHeaderExpansion, &largestUnpacked) || folder.unpackSize > largestUnpacked)
    return KD_EILSEQ;
  const KDuint64 coderId = folder.coders[0].id;
  if (coderId != kCoderCopy && coderId != kCoderLzma && coderId != kCoderLzma2) return KD_EILSEQ;
  std::vector<unsigned char> packed(static_cast<size_t>(packedSize));
  header.resize(static_cast<size_t>(folder.unpackSize));
  if (!readAt(file, kSignatureHeaderSize + streams.packPosition, packed.data(), packedSize)) return KD_EILSEQ;
  if (coderId == kCoderCopy) {
    if (packedSize != folder.unpackSize) return KD_EILSEQ;
    header = std::move(packed);
    return 0;
  }
  return unpackLzma(folder, packed, header) ? 0 : KD_EILSEQ;
}

// The archive's header, an encoded one unpacked within the bound; 0, or KD_EILSEQ. An archive with
// no entries has an empty header.
KDint readHeader(KDFile* file, std::vector<unsigned char>& header, KDuint64* fileSize) {
  if (kdFseek(file, 0, KD_SEEK_END) != 0) return KD_EILSEQ;
  KDoff end = kdFtell(file);
  if (end < static_cast<KDoff>(kSignatureHeaderSize)) return KD_EILSEQ;
  *fileSize = static_cast<KDuint64>(end);
  unsigned char start[kSignatureHeaderSize];
  if (!readAt(file, 0, start, sizeof start) || std::memcmp(start, kSignature, sizeof kSignature) != 0)
    return KD_EILSEQ;
  KDuint64 headerOffset = 0, headerSize = 0;
  for (int i = 7; i >= 0; --i) {
    headerOffset = (headerOffset << 8) | start[12 + i];
    headerSize = (headerSize << 8) | start[20 + i];
  }
  header.clear();
  if (headerSize == 0) return 0;  // an archive with no entries
  KDuint64 headerEnd;
  if (__builtin_add_overflow(kSignatureHeaderSize, headerOffset, &headerEnd) ||
      __builtin_add_overflow(headerEnd, headerSize, &headerEnd) || headerEnd > *fileSize)
    return KD_EILSEQ;
  header.resize(static_cast<size_t>(headerSize));
  if (!readAt(file, kSignatureHeaderSize + headerOffset, header.data(), headerSize)) return KD_EILSEQ;
  if (header[0] == kEncodedHeader) {
    HeaderReader encoded(header.data() + 1, header.size() - 1);
    Streams streams;
    readStreams(encoded, streams);
    if (!encoded.ok()) return KD_EILSEQ;
    std::vector<unsigned char> unpacked;
    if (KDint result = unpackHeader(file, *fileSize, streams, unpacked)) return result;
    header = std::move(unpacked);
  }
  return 0;
}

// The name the format's tools give a coder.
const char* coderName(KDuint64 id) {
  static const struct {
    KDuint64 id;
    const char* name;
  } kNames[] = {{0x00, "Copy"},        {0x03, "Delta"},         {0x04, "BCJ"},         {0x05, "PPC"},
                {0x06, "IA64"},        {0x07, "ARM"},           {0x08, "ARMT"},        {0x09, "SPARC"},
                {0x0A, "ARM64"},       {0x0B, "RISCV"},         {0x21, "LZMA2"},       {kCoderLzma, "LZMA"},
                {0x03030103, "BCJ"},   {kCoderBcj2, "BCJ2"},    {0x03030205, "PPC"},   {0x03030401, "IA64"},
                {0x03030501, "ARM"},   {0x03030701, "ARMT"},    {0x03030805, "SPARC"}, {kCoderPpmd, "PPMD"},
                {0x040108, "Deflate"}, {0x040109, "Deflate64"}, {0x040202, "BZip2"},   {0x06F10701, "7zAES"}};
  for (const auto& entry : kNames) {
    if (entry.id == id) return entry.name;
  }
  return nullptr;
}

// The folder's coders in the order they went over the data when it was packed: first the one
// whose output is the folder's (a filter), then those that made each of its inputs, in turn.
std::vector<size_t> packingOrder(const Folder& folder) {
  std::vector<KDuint64> firstIn, firstOut;  // each coder's first stream numbers
  KDuint64 in = 0, out = 0;
  for (const Coder& coder : folder.coders) {
    firstIn.push_back(in);
    firstOut.push_back(out);
    in += coder.inStreams;
    out += coder.outStreams;
  }
  const auto coderOfOut = [&](KDuint64 stream) {
    for (size_t c = folder.coders.size(); c-- > 0;) {
      if (stream >= firstOut[c]) return c;
    }
    return size_t{0};
  };
  std::vector<size_t> order;
  std::vector<bool> seen(folder.coders.size(), false);
  std::vector<size_t> pending = {coderOfOut(folder.mainOutStream)};
  while (!pending.empty()) {
    const size_t c = pending.front();
    pending.erase(pending.begin());
    if (seen[c]) continue;
    seen[c] = true;
    order.push_back(c);
    for (KDuint64 i = 0; i < folder.coders[c].inStreams; ++i) {
      for (const auto& pair : folder.bindPairs) {
        if (pair.first == firstIn[c] + i) pending.push_back(coderOfOut(pair.second));
      }
    }
  }
  return order;
}

// The files' empty-stream flags (a file without data takes no stream of a folder): one bit each,
// highest first.
std::vector<bool> readEmptyStreams(HeaderReader& reader) {
  const KDuint64 files = reader.count();
  std::vector<bool> empty(files, false);
  for (KDuint64 id = reader.id(); reader.ok() && id != kEnd; id = reader.id()) {
    const KDuint64 size = reader.number();
    const unsigned char* bytes = reader.take(size);
    if (id != kEmptyStream || !bytes) continue;
    for (KDuint64 i = 0; i < files && i / 8 < size; ++i) empty[i] = (bytes[i / 8] & (0x80 >> (i % 8))) != 0;
  }
  return empty;
}

}  // namespace

KDint checkArchiveClaims(KDFile* file) {
  std::vector<unsigned char> header;
  KDuint64 fileSize = 0;
  if (KDint result = readHeader(file, header, &fileSize)) return result;
  if (header.empty()) return 0;
  HeaderReader reader(header.data(), header.size());
  return headerClaimsFit(reader, fileSize) ? 0 : KD_EILSEQ;
}

KDint describeEntryCoders(KDFile* file, KDuint64 entry, char* text, KDsize size) {
  if (!text || size == 0) return KD_EINVAL;
  text[0] = 0;
  std::vector<unsigned char> header;
  KDuint64 fileSize = 0;
  if (KDint result = readHeader(file, header, &fileSize)) return result;
  HeaderReader reader(header.data(), header.size());
  if (header.empty() || reader.id() != kHeader) return KD_EILSEQ;
  KDuint64 id = reader.id();
  if (id == kArchiveProperties) {
    readPropertyList(reader);
    id = reader.id();
  }
  if (id == kAdditionalStreamsInfo) {
    Streams additional;
    readStreams(reader, additional);
    id = reader.id();
  }
  Streams streams;
  if (id == kMainStreamsInfo) {
    readStreams(reader, streams);
    id = reader.id();
  }
  std::vector<bool> empty;
  if (id == kFilesInfo) empty = readEmptyStreams(reader);
  if (!reader.ok() || entry >= empty.size() || empty[static_cast<size_t>(entry)]) return KD_EILSEQ;
  // The entry's stream: the files with data take the folders' streams in order.
  KDuint64 stream = 0;
  for (KDuint64 i = 0; i < entry; ++i) stream += empty[static_cast<size_t>(i)] ? 0 : 1;
  for (const Folder& folder : streams.folders) {
    if (stream >= folder.unpackStreams) {
      stream -= folder.unpackStreams;
      continue;
    }
    std::string chain;
    for (size_t coder : packingOrder(folder)) {
      if (!chain.empty()) chain += " before ";
      const KDuint64 coderId = folder.coders[coder].id;
      const char* name = coderName(coderId);
      char unknown[32];
      if (!name) {
        std::snprintf(unknown, sizeof unknown, "coder %llx", static_cast<unsigned long long>(coderId));
        name = unknown;
      }
      chain += name;
    }
    std::snprintf(text, size, "%s", chain.c_str());
    return 0;
  }
  return KD_EILSEQ;
}
