#include "standin/audio_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "standin/media_decoder_functions.h"

namespace standin {

namespace {

constexpr int kIOBufferBytes = 16384;

// Called only once mediaDecoderFunctions() has answered.
const MediaDecoderFunctions& av() {
  return *mediaDecoderFunctions();
}

struct Packet {
  size_t offset;
  uint32_t bytes;
  int64_t firstFrame;  // where its frames start in what the queue delivers, at the stream's rate
  uint32_t duration;   // the frames the container gives it (0: not said)
  // MPEG layer III: the bytes of the frame that carry main data, which later frames may borrow,
  // and how far back before its own this frame's main data may begin.
  uint16_t mainDataBytes;
  uint16_t reservoir;
  // The first packet of its run (packets of one rate and channel count), and whether the run is of
  // another rate than the stream's: the queue resamples it with a converter made at the run's start.
  int64_t runStart;
  bool resampled;
};

// What an MPEG audio packet's frame header tells; false for other data.
struct MpegFrame {
  int rate;
  int channels;
  uint32_t frames;
  uint16_t mainDataBytes;
  uint16_t reservoir;
};

bool mpegFrameFormat(const uint8_t* data, int size, MpegFrame* frame) {
  if (size < 4) return false;
  const uint32_t header = AV_RB32(data);
  const uint32_t version = (header >> 19) & 3;  // 0: 2.5, 2: 2, 3: 1
  const uint32_t layer = (header >> 17) & 3;    // 1: III, 2: II, 3: I
  const uint32_t rateIndex = (header >> 10) & 3;
  if ((header >> 21) != 0x7FF || version == 1 || layer == 0 || rateIndex == 3) return false;
  static const int kRates[3] = {44100, 48000, 32000};
  frame->rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const bool mono = ((header >> 6) & 3) == 3;
  frame->channels = mono ? 1 : 2;
  frame->frames = layer == 3 ? 384 : (layer == 1 && version != 3) ? 576 : 1152;
  frame->mainDataBytes = frame->reservoir = 0;
  if (layer == 1) {
    const int crc = (header >> 16) & 1 ? 0 : 2;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    frame->mainDataBytes = static_cast<uint16_t>(std::clamp(size - 4 - crc - sideInfo, 0, 0xFFFF));
    frame->reservoir = version == 3 ? 511 : 255;  // the widest main-data-begin field
  }
  return true;
}

// The frames a run of `frames` frames at `fromRate` becomes at `toRate`, rounded down: what the
// parser states and what the queue delivers for every run it converts.
int64_t convertedFrames(int64_t frames, int fromRate, int toRate) {
  return fromRate == toRate || fromRate <= 0 ? frames : frames * toRate / fromRate;
}

// Counts the frames the queue delivers, at the stream's rate. Packets of another rate or channel
// count than the stream's go through a converter, one run of them at a time (a run ends where the
// rate or channels change).
class DeliveredFrames {
 public:
  explicit DeliveredFrames(int streamRate) : mStreamRate(streamRate) {}
  int64_t count() const { return mBeforeRun + convertedFrames(mRunFrames, mRunRate, mStreamRate); }
  void add(int rate, int channels, uint32_t frames) {
    if (rate != mRunRate || channels != mRunChannels) {
      mBeforeRun = count();
      mRunRate = rate;
      mRunChannels = channels;
      mRunFrames = 0;
    }
    mRunFrames += frames;
  }

 private:
  int mStreamRate;
  int64_t mBeforeRun = 0;
  int mRunRate = 0;
  int mRunChannels = 0;
  int64_t mRunFrames = 0;
};

AVCodecID codecFor(uint32_t formatID) {
  switch (formatID) {
    case kFormatMPEGLayer3:
      return AV_CODEC_ID_MP3;
    case kFormatAAC:
      return AV_CODEC_ID_AAC;
    case kFormatAppleLossless:
      return AV_CODEC_ID_ALAC;
    default:
      return AV_CODEC_ID_NONE;
  }
}

uint32_t formatFor(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MP3:
      return kFormatMPEGLayer3;
    case AV_CODEC_ID_AAC:
      return kFormatAAC;
    case AV_CODEC_ID_ALAC:
      return kFormatAppleLossless;
    default:
      return 0;
  }
}

template <typename T>
int32_t copyProperty(const T& value, uint32_t* size, void* data) {
  if (!size || !data || *size < sizeof(T)) return kErrBadProperty;
  std::memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return kNoErr;
}

}  // namespace

// The parsed file: its description and every packet of its audio, read once at open.
struct AudioFile {
  void* client = nullptr;
  FileReadCallback read = nullptr;
  FileSizeCallback size = nullptr;
  int64_t position = 0;
  StreamDescription format{};
  std::vector<uint8_t> data;
  std::vector<Packet> packets;
  std::vector<uint8_t> cookie;
  int64_t deliveredFrames = 0;  // what the queue decodes of all packets, priming included
  // Packets whose output depends on the one before (a transform's overlap with its neighbour):
  // the packets before any packet that must be decoded besides those its data borrows from.
  int64_t settlePackets = 0;
  int64_t totalFrames = 0;
  int32_t priming = 0;
  int32_t remainder = 0;
  uint32_t largestPacket = 0;
  double duration = 0;
};

namespace {

int ioRead(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<AudioFile*>(opaque);
  uint32_t got = 0;
  if (file->read(file->client, file->position, static_cast<uint32_t>(size), buffer, &got) != kNoErr) return AVERROR(EIO);
  file->position += got;
  return got ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<AudioFile*>(opaque);
  const int64_t size = file->size(file->client);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->position;
      break;
    case SEEK_END:
      offset += size;
      break;
    default:
      return -1;
  }
  if (offset < 0) return -1;
  file->position = offset;
  return offset;
}

// Demuxes the whole file into the packet list; false for what the phone's queue cannot decode.
bool parse(AudioFile* file) {
  if (!mediaDecoderFunctions()) return false;
  auto* ioBuffer = static_cast<uint8_t*>(av().av_malloc(kIOBufferBytes));
  if (!ioBuffer) return false;
  AVIOContext* io = av().avio_alloc_context(ioBuffer, kIOBufferBytes, 0, file, ioRead, nullptr, ioSeek);
  if (!io) {
    av().av_free(ioBuffer);
    return false;
  }
  AVFormatContext* format = av().avformat_alloc_context();
  bool ok = false;
  if (format) {
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (av().avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) format = nullptr;
  }
  AVPacket* packet = av().av_packet_alloc();
  if (format && packet && av().avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
    const AVCodecParameters* parameters = stream ? stream->codecpar : nullptr;
    if (parameters && formatFor(parameters->codec_id) && parameters->sample_rate > 0 &&
        parameters->ch_layout.nb_channels > 0) {
      file->format.sampleRate = parameters->sample_rate;
      file->format.formatID = formatFor(parameters->codec_id);
      file->format.framesPerPacket = static_cast<uint32_t>(std::max(parameters->frame_size, 0));
      file->format.channelsPerFrame = static_cast<uint32_t>(parameters->ch_layout.nb_channels);
      file->cookie.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
      file->priming = parameters->initial_padding;
      file->remainder = parameters->trailing_padding;
      bool firstPacket = true;
      DeliveredFrames delivered(parameters->sample_rate);
      int64_t runStart = 0;
      int runRate = 0, runChannels = 0;
      // The rate the stream states; the parameters follow the frames read.
      const int streamRate = parameters->sample_rate;
      const bool mpeg = parameters->codec_id == AV_CODEC_ID_MP3;
      while (av().av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && packet->size > 0) {
          size_t sideBytes = 0;
          const uint8_t* skip = av().av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &sideBytes);
          if (skip && sideBytes >= 8) {
            if (firstPacket) file->priming = static_cast<int32_t>(AV_RL32(skip));
            if (AV_RL32(skip + 4)) file->remainder = static_cast<int32_t>(AV_RL32(skip + 4));
          }
          firstPacket = false;
          const auto duration = static_cast<uint32_t>(std::clamp<int64_t>(
              packet->duration > 0 ? av().av_rescale_q(packet->duration, stream->time_base,
                                                       AVRational{1, parameters->sample_rate})
                                   : 0,
              0, UINT32_MAX));
          if (!file->format.framesPerPacket) file->format.framesPerPacket = duration;
          const uint32_t bytes = static_cast<uint32_t>(packet->size);
          MpegFrame mpegFrame{};
          const bool counted = mpeg && mpegFrameFormat(packet->data, packet->size, &mpegFrame);
          const auto index = static_cast<int64_t>(file->packets.size());
          if (counted && (mpegFrame.rate != runRate || mpegFrame.channels != runChannels)) {
            runStart = index;
            runRate = mpegFrame.rate;
            runChannels = mpegFrame.channels;
          }
          file->packets.push_back({file->data.size(), bytes, delivered.count(), duration,
                                   mpegFrame.mainDataBytes, mpegFrame.reservoir, runStart,
                                   counted && mpegFrame.rate != streamRate});
          file->data.insert(file->data.end(), packet->data, packet->data + packet->size);
          file->largestPacket = std::max(file->largestPacket, bytes);
          // An MPEG stream may change its rate or channels from one frame to the next.
          if (counted) delivered.add(mpegFrame.rate, mpegFrame.channels, mpegFrame.frames);
        }
        av().av_packet_unref(packet);
      }
      file->deliveredFrames = delivered.count();
      // A layer III frame's granules overlap the previous frame's and its synthesis window reaches
      // back into it, so two whole frames come first (one frame of MPEG-2 is one granule); an AAC
      // frame overlaps the one before it; an ALAC frame stands alone.
      file->settlePackets = mpeg ? 2 : parameters->codec_id == AV_CODEC_ID_AAC ? 1 : 0;
      if (!mpeg) {
        // The other formats keep the stream's rate and channels throughout. An AAC packet decodes
        // to a whole frame whatever the container says of the last one (the remainder trims it); an
        // ALAC packet says how many frames it holds, fewer in the last.
        const uint32_t perPacket = file->format.framesPerPacket;
        const bool ownLength = parameters->codec_id == AV_CODEC_ID_ALAC;
        int64_t frames = 0;
        for (Packet& p : file->packets) {
          p.firstFrame = frames;
          frames += ownLength && p.duration > 0 && p.duration < perPacket ? p.duration : perPacket;
        }
        file->deliveredFrames = frames;
      }
      file->totalFrames = std::max<int64_t>(file->deliveredFrames - file->priming - file->remainder, 0);
      file->duration = static_cast<double>(file->totalFrames) / parameters->sample_rate;
      ok = !file->packets.empty() && file->format.framesPerPacket > 0;
    }
  }
  av().av_packet_free(&packet);
  if (format) av().avformat_close_input(&format);
  av().av_freep(&io->buffer);
  av().avio_context_free(&io);
  return ok;
}

// The first packet the decoder settles on for `packet`: its settling packets, and before them the
// packets whose main data the first of those may borrow.
int64_t settleStart(const AudioFile& file, int64_t packet) {
  int64_t first = std::max<int64_t>(packet - file.settlePackets, 0);
  int32_t borrowed = file.packets[static_cast<size_t>(first)].reservoir;
  while (first > 0 && borrowed > 0) borrowed -= file.packets[static_cast<size_t>(--first)].mainDataBytes;
  return first;
}

// The first packet to decode for `packet` to come out as from a decode of the whole stream. A run
// the queue resamples comes out so only from its own first packet on (the converter's phase and
// history run from there, and what a run gives is counted whole): a decode that would begin inside
// one begins at its start, after the packets the decoder settles on.
int64_t rollStart(const AudioFile& file, int64_t packet) {
  if (packet <= 0 || packet >= static_cast<int64_t>(file.packets.size())) return std::max<int64_t>(packet, 0);
  int64_t first = settleStart(file, packet);
  for (;;) {
    const Packet& at = file.packets[static_cast<size_t>(first)];
    if (!at.resampled || at.runStart == first) return first;
    first = at.runStart == 0 ? 0 : settleStart(file, at.runStart);
  }
}

}  // namespace

int32_t audioFileOpenWithCallbacks(void* client, FileReadCallback read, FileSizeCallback size, AudioFile** out) {
  if (!read || !size || !out) return kErrInvalidParameter;
  // The parser answers through its results; the library's own messages stay off the console.
  if (mediaDecoderFunctions()) av().av_log_set_level(AV_LOG_QUIET);
  *out = nullptr;
  auto file = std::make_unique<AudioFile>();
  file->client = client;
  file->read = read;
  file->size = size;
  if (!parse(file.get())) return kErrUnsupportedFile;
  *out = file.release();
  return kNoErr;
}

int32_t audioFileGetPropertyInfo(AudioFile* file, uint32_t property, uint32_t* size, uint32_t* writable) {
  if (!file) return kErrInvalidParameter;
  uint32_t bytes = 0;
  switch (property) {
    case kFileMagicCookie:
      if (file->cookie.empty()) return kErrUnsupportedProperty;
      bytes = static_cast<uint32_t>(file->cookie.size());
      break;
    case kFileDataFormat:
      bytes = sizeof(StreamDescription);
      break;
    case kFilePacketTableInfo:
      bytes = sizeof(PacketTableInfo);
      break;
    case kFileFrameToPacket:
    case kFilePacketToFrame:
      bytes = sizeof(FramePacketTranslation);
      break;
    case kFilePacketToRollDistance:
      bytes = sizeof(PacketRollDistanceTranslation);
      break;
    default:
      return kErrUnsupportedProperty;  // no channel layouts here
  }
  if (size) *size = bytes;
  if (writable) *writable = 0;
  return kNoErr;
}

int32_t audioFileGetProperty(AudioFile* file, uint32_t property, uint32_t* size, void* data) {
  if (!file) return kErrInvalidParameter;
  switch (property) {
    case kFileDataFormat:
      return copyProperty(file->format, size, data);
    case kFileMaximumPacketSize:
    case kFilePacketSizeUpperBound:
      return copyProperty(file->largestPacket, size, data);
    case kFileEstimatedDuration:
      return copyProperty(file->duration, size, data);
    case kFileAudioDataByteCount:
      return copyProperty(static_cast<uint64_t>(file->data.size()), size, data);
    case kFilePacketTableInfo:
      return copyProperty(PacketTableInfo{file->totalFrames, file->priming, file->remainder}, size, data);
    case kFileMagicCookie:
      if (file->cookie.empty()) return kErrUnsupportedProperty;
      if (!size || !data || *size < file->cookie.size()) return kErrBadProperty;
      std::memcpy(data, file->cookie.data(), file->cookie.size());
      *size = static_cast<uint32_t>(file->cookie.size());
      return kNoErr;
    case kFileFrameToPacket: {
      if (!size || !data || *size < sizeof(FramePacketTranslation)) return kErrBadProperty;
      auto* translation = static_cast<FramePacketTranslation*>(data);
      if (translation->frame < 0) return kErrInvalidParameter;
      // The last packet that starts at or before the frame (packets need not hold equal frames);
      // past the last frame, the packet after the last.
      if (translation->frame >= file->deliveredFrames) {
        translation->packet = static_cast<int64_t>(file->packets.size());
        translation->frameOffsetInPacket = 0;
        return kNoErr;
      }
      const auto startsAfter = [](int64_t frame, const Packet& p) { return frame < p.firstFrame; };
      const auto after =
          std::upper_bound(file->packets.begin(), file->packets.end(), translation->frame, startsAfter);
      const auto packet = after - 1;  // packet 0 starts at frame 0
      translation->packet = packet - file->packets.begin();
      translation->frameOffsetInPacket = static_cast<uint32_t>(translation->frame - packet->firstFrame);
      return kNoErr;
    }
    case kFilePacketToFrame: {
      if (!size || !data || *size < sizeof(FramePacketTranslation)) return kErrBadProperty;
      auto* translation = static_cast<FramePacketTranslation*>(data);
      if (translation->packet < 0) return kErrInvalidParameter;
      // Past the last packet: where the delivered frames end.
      translation->frame = translation->packet < static_cast<int64_t>(file->packets.size())
                               ? file->packets[static_cast<size_t>(translation->packet)].firstFrame
                               : file->deliveredFrames;
      translation->frameOffsetInPacket = 0;
      return kNoErr;
    }
    case kFilePacketToRollDistance: {
      if (!size || !data || *size < sizeof(PacketRollDistanceTranslation)) return kErrBadProperty;
      auto* roll = static_cast<PacketRollDistanceTranslation*>(data);
      if (roll->packet < 0) return kErrInvalidParameter;
      roll->rollDistance = roll->packet - rollStart(*file, roll->packet);
      return kNoErr;
    }
    default:
      return kErrUnsupportedProperty;
  }
}

int32_t audioFileReadPacketData(AudioFile* file, uint32_t* bytes, PacketDescription* descriptions,
                                int64_t startPacket, uint32_t* packets, void* data) {
  if (!file || !bytes || !packets || !data || startPacket < 0) return kErrInvalidParameter;
  uint32_t count = 0;
  uint32_t used = 0;
  for (int64_t p = startPacket; p < static_cast<int64_t>(file->packets.size()) && count < *packets; ++p) {
    const Packet& packet = file->packets[static_cast<size_t>(p)];
    if (used + packet.bytes > *bytes) break;
    std::memcpy(static_cast<uint8_t*>(data) + used, file->data.data() + packet.offset, packet.bytes);
    if (descriptions) descriptions[count] = PacketDescription{used, 0, packet.bytes};
    used += packet.bytes;
    ++count;
  }
  *bytes = used;
  *packets = count;
  return kNoErr;
}

int32_t audioFileClose(AudioFile* file) {
  if (!file) return kErrInvalidParameter;
  delete file;
  return kNoErr;
}

// The queue: enqueued packets wait until a render decodes them into 16-bit frames.
struct AudioQueue {
  StreamDescription format{};
  QueueOutputCallback callback = nullptr;
  void* user = nullptr;
  std::vector<uint8_t> cookie;
  uint32_t policy = 0;
  bool renderFormatSet = false;
  bool running = false;
  bool flushed = false;
  bool drained = false;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Converts frames whose rate or channels differ from the stream's; made at the first such frame
  // and kept from then on, for the samples it holds back. Its input is the last frame's format.
  SwrContext* converter = nullptr;
  int converterRate = 0;
  int converterFormat = -1;
  AVChannelLayout converterLayout{};
  int64_t converterIn = 0;   // frames given to the converter since it was made
  int64_t converterOut = 0;  // frames it gave back
  bool ended = false;  // a frame could not be converted: the stream ends there
  std::deque<std::vector<uint8_t>> pending;
  std::vector<int16_t> decoded;  // interleaved, not yet rendered
  QueueBuffer* lastInput = nullptr;
  std::vector<std::unique_ptr<QueueBuffer>> buffers;
  std::vector<std::unique_ptr<uint8_t[]>> memory;
  std::vector<std::unique_ptr<PacketDescription[]>> descriptions;
};

namespace {

int16_t toS16(float value) {
  return static_cast<int16_t>(std::clamp(std::lrintf(value * 32768.0f), -32768L, 32767L));
}

// Appends a decoded frame's samples as interleaved 16-bit values.
void appendSamples(AudioQueue* queue, const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av().av_sample_fmt_is_planar(format);
  for (int i = 0; i < frame->nb_samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      const int plane = planar ? c : 0;
      const int at = planar ? i : i * channels + c;
      const uint8_t* base = frame->extended_data[plane];
      int16_t sample = 0;
      switch (av().av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
          sample = reinterpret_cast<const int16_t*>(base)[at];
          break;
        case AV_SAMPLE_FMT_S32:
          sample = static_cast<int16_t>(reinterpret_cast<const int32_t*>(base)[at] >> 16);
          break;
        case AV_SAMPLE_FMT_FLT:
          sample = toS16(reinterpret_cast<const float*>(base)[at]);
          break;
        default:
          break;
      }
      queue->decoded.push_back(sample);
    }
  }
}

void freeConverter(AudioQueue* queue) {
  if (queue->converter) av().swr_free(&queue->converter);
  av().av_channel_layout_uninit(&queue->converterLayout);
  queue->converterRate = 0;
  queue->converterFormat = -1;
  queue->converterIn = queue->converterOut = 0;
}

// Runs `frame` (null: what the converter still holds) through the converter into the stream's
// rate and channels; false when it cannot.
bool convert(AudioQueue* queue, const AVFrame* frame) {
  const int channels = static_cast<int>(queue->format.channelsPerFrame);
  const int in = frame ? frame->nb_samples : 0;
  const int room = av().swr_get_out_samples(queue->converter, in);
  if (room < 0) return false;
  if (room == 0) return true;
  std::vector<int16_t> out(static_cast<size_t>(room) * channels);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int made = av().swr_convert(queue->converter, planes, room,
                                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
  if (made < 0) return false;
  queue->decoded.insert(queue->decoded.end(), out.begin(), out.begin() + static_cast<long>(made) * channels);
  queue->converterIn += in;
  queue->converterOut += made;
  return true;
}

// Ends the converter's run with the frames convertedFrames gives it, whatever the converter's own
// rounding: the last frame is repeated or the last frames dropped (a frame or so).
void settleRun(AudioQueue* queue) {
  const size_t channels = queue->format.channelsPerFrame;
  const int64_t wanted =
      convertedFrames(queue->converterIn, queue->converterRate, static_cast<int>(queue->format.sampleRate));
  if (queue->converterOut > wanted) {
    const size_t excess =
        std::min(static_cast<size_t>(queue->converterOut - wanted) * channels, queue->decoded.size());
    queue->decoded.resize(queue->decoded.size() - excess);
  } else if (queue->converterOut < wanted && queue->decoded.size() >= channels) {
    const std::vector<int16_t> last(queue->decoded.end() - static_cast<long>(channels), queue->decoded.end());
    for (int64_t f = queue->converterOut; f < wanted; ++f) {
      queue->decoded.insert(queue->decoded.end(), last.begin(), last.end());
    }
  }
  queue->converterOut = wanted;
}

// Empties the converter into the decoded samples (the end of the stream, or a new input format).
void drainConverter(AudioQueue* queue) {
  if (!queue->converter) return;
  if (!convert(queue, nullptr)) {
    queue->ended = true;
    return;
  }
  settleRun(queue);
}

// A converter from the frame's format, rate and channels to the stream's 16-bit ones.
bool prepareConverter(AudioQueue* queue, const AVFrame* frame) {
  if (queue->converter && queue->converterRate == frame->sample_rate && queue->converterFormat == frame->format &&
      av().av_channel_layout_compare(&queue->converterLayout, &frame->ch_layout) == 0) {
    return true;
  }
  drainConverter(queue);
  freeConverter(queue);
  AVChannelLayout out{};
  av().av_channel_layout_default(&out, static_cast<int>(queue->format.channelsPerFrame));
  const int made = av().swr_alloc_set_opts2(&queue->converter, &out, AV_SAMPLE_FMT_S16,
                                            static_cast<int>(queue->format.sampleRate), const_cast<AVChannelLayout*>(&frame->ch_layout),
                                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av().av_channel_layout_uninit(&out);
  if (made < 0 || !queue->converter || av().swr_init(queue->converter) < 0 ||
      av().av_channel_layout_copy(&queue->converterLayout, &frame->ch_layout) < 0) {
    freeConverter(queue);
    return false;
  }
  queue->converterRate = frame->sample_rate;
  queue->converterFormat = frame->format;
  return true;
}

// The stream keeps the rate and channels it was opened with: a frame that changes either is
// converted to them, never passed on under the stream's description.
void appendFrame(AudioQueue* queue, const AVFrame* frame) {
  if (queue->ended) return;
  const bool matches = frame->sample_rate == static_cast<int>(queue->format.sampleRate) &&
                       frame->ch_layout.nb_channels == static_cast<int>(queue->format.channelsPerFrame);
  if (matches && !queue->converter) {
    appendSamples(queue, frame);
    return;
  }
  if (!prepareConverter(queue, frame) || !convert(queue, frame)) queue->ended = true;
}

// `rate`, when not 0, is the rate of the MPEG frame the packet sent holds. The decoder labels the
// frame it gives with the rate of the one before (it takes the new rate only once the frame is
// decoded): the first frame of a run of another rate would pass for one of the run before.
void receiveAll(AudioQueue* queue, int rate = 0) {
  while (av().avcodec_receive_frame(queue->decoder, queue->frame) >= 0) {
    if (rate > 0) queue->frame->sample_rate = rate;
    appendFrame(queue, queue->frame);
    av().av_frame_unref(queue->frame);
  }
}

int32_t openDecoder(AudioQueue* queue) {
  if (queue->decoder) return kNoErr;
  if (!mediaDecoderFunctions()) return kErrQueueCodecNotFound;
  const AVCodec* codec = av().avcodec_find_decoder(codecFor(queue->format.formatID));
  if (!codec) return kErrQueueCodecNotFound;
  queue->decoder = av().avcodec_alloc_context3(codec);
  queue->packet = av().av_packet_alloc();
  queue->frame = av().av_frame_alloc();
  if (!queue->decoder || !queue->packet || !queue->frame) return kErrQueueDecoder;
  queue->decoder->sample_rate = static_cast<int>(queue->format.sampleRate);
  av().av_channel_layout_default(&queue->decoder->ch_layout,
                                 static_cast<int>(queue->format.channelsPerFrame));
  // The caller drops the priming frames itself.
  queue->decoder->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  if (!queue->cookie.empty()) {
    queue->decoder->extradata =
        static_cast<uint8_t*>(av().av_mallocz(queue->cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!queue->decoder->extradata) return kErrQueueDecoder;
    std::memcpy(queue->decoder->extradata, queue->cookie.data(), queue->cookie.size());
    queue->decoder->extradata_size = static_cast<int>(queue->cookie.size());
  }
  return av().avcodec_open2(queue->decoder, codec, nullptr) < 0 ? kErrQueueDecoder : kNoErr;
}

void freeDecoder(AudioQueue* queue) {
  if (!queue->decoder && !queue->packet && !queue->frame) return;  // never opened
  freeConverter(queue);
  av().avcodec_free_context(&queue->decoder);
  av().av_packet_free(&queue->packet);
  av().av_frame_free(&queue->frame);
}

}  // namespace

int32_t audioQueueNewOutput(const StreamDescription* format, QueueOutputCallback callback, void* user,
                            AudioQueue** out) {
  if (!format || !out || !callback) return kErrInvalidParameter;
  if (codecFor(format->formatID) == AV_CODEC_ID_NONE || format->channelsPerFrame == 0 || format->sampleRate <= 0)
    return kErrQueueCodecNotFound;
  auto* queue = new AudioQueue();
  queue->format = *format;
  queue->callback = callback;
  queue->user = user;
  *out = queue;
  return kNoErr;
}

int32_t audioQueueSetProperty(AudioQueue* queue, uint32_t property, const void* data, uint32_t size) {
  if (!queue || (!data && size)) return kErrInvalidParameter;
  switch (property) {
    case kQueueMagicCookie:
      queue->cookie.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      return kNoErr;
    case kQueueChannelLayout:
      return kNoErr;
    case kQueueCodecPolicy: {
      if (size < sizeof(uint32_t)) return kErrBadProperty;
      uint32_t policy = 0;
      std::memcpy(&policy, data, sizeof(policy));
      // There is no hardware codec here.
      if (policy == kPolicyHardwareOnly) return kErrQueueInvalidCodecAccess;
      if (policy < kPolicySoftwareOnly || policy > 4) return kErrInvalidParameter;
      queue->policy = policy;
      return kNoErr;
    }
    default:
      return kErrUnsupportedProperty;
  }
}

int32_t audioQueueAllocateBufferWithPacketDescriptions(AudioQueue* queue, uint32_t capacity, uint32_t packets,
                                                       QueueBuffer** out) {
  if (!queue || !out || capacity == 0) return kErrInvalidParameter;
  auto buffer = std::make_unique<QueueBuffer>();
  auto memory = std::make_unique<uint8_t[]>(capacity);
  buffer->audioDataBytesCapacity = capacity;
  buffer->audioData = memory.get();
  if (packets) {
    auto descriptions = std::make_unique<PacketDescription[]>(packets);
    buffer->packetDescriptions = descriptions.get();
    buffer->packetDescriptionCapacity = packets;
    queue->descriptions.push_back(std::move(descriptions));
  }
  *out = buffer.get();
  queue->memory.push_back(std::move(memory));
  queue->buffers.push_back(std::move(buffer));
  return kNoErr;
}

int32_t audioQueueAllocateBuffer(AudioQueue* queue, uint32_t capacity, QueueBuffer** out) {
  return audioQueueAllocateBufferWithPacketDescriptions(queue, capacity, 0, out);
}

int32_t audioQueueSetOfflineRenderFormat(AudioQueue* queue, const StreamDescription* format) {
  if (!queue || !format) return kErrInvalidParameter;
  // Only what the caller asks for: packed signed 16-bit frames of the file's channels.
  if (format->formatID != kFormatLinearPCM || format->bitsPerChannel != 16 ||
      format->channelsPerFrame != queue->format.channelsPerFrame ||
      format->bytesPerFrame != format->channelsPerFrame * 2) {
    return kErrInvalidParameter;
  }
  queue->renderFormatSet = true;
  return kNoErr;
}

int32_t audioQueueEnqueueBuffer(AudioQueue* queue, QueueBuffer* buffer) {
  if (!queue || !buffer || buffer->audioDataByteSize > buffer->audioDataBytesCapacity) return kErrQueueInvalidBuffer;
  const auto* data = static_cast<const uint8_t*>(buffer->audioData);
  if (buffer->packetDescriptionCount == 0) {
    queue->pending.emplace_back(data, data + buffer->audioDataByteSize);
  }
  for (uint32_t i = 0; i < buffer->packetDescriptionCount && i < buffer->packetDescriptionCapacity; ++i) {
    const PacketDescription& description = buffer->packetDescriptions[i];
    if (description.startOffset < 0 ||
        static_cast<uint64_t>(description.startOffset) + description.dataByteSize > buffer->audioDataByteSize) {
      return kErrQueueInvalidBuffer;
    }
    const uint8_t* start = data + description.startOffset;
    queue->pending.emplace_back(start, start + description.dataByteSize);
  }
  queue->lastInput = buffer;
  return kNoErr;
}

int32_t audioQueueStart(AudioQueue* queue) {
  if (!queue) return kErrInvalidParameter;
  const int32_t result = openDecoder(queue);
  if (result != kNoErr) return result;
  queue->running = true;
  return kNoErr;
}

int32_t audioQueueStop(AudioQueue* queue, bool) {
  if (!queue) return kErrInvalidParameter;
  queue->running = false;
  // A stopped queue starts again as a new one: a flush would leave some of what the decoder
  // decoded (AAC's last window shape, its noise generator), and the next start would not decode
  // the first packet as a decode from the beginning does.
  freeDecoder(queue);
  queue->ended = false;
  queue->pending.clear();
  queue->decoded.clear();
  queue->flushed = false;
  queue->drained = false;
  return kNoErr;
}

int32_t audioQueueFlush(AudioQueue* queue) {
  if (!queue) return kErrInvalidParameter;
  queue->flushed = true;
  return kNoErr;
}

int32_t audioQueueOfflineRender(AudioQueue* queue, double, QueueBuffer* buffer, uint32_t frames) {
  if (!queue || !buffer || !queue->renderFormatSet) return kErrInvalidParameter;
  if (!queue->running || !queue->decoder) return kErrQueueDecoder;
  const size_t channels = queue->format.channelsPerFrame;
  frames = std::min<uint32_t>(frames, buffer->audioDataBytesCapacity / static_cast<uint32_t>(channels * 2));
  const size_t wanted = static_cast<size_t>(frames) * channels;
  while (queue->decoded.size() < wanted) {
    if (!queue->pending.empty()) {
      std::vector<uint8_t>& bytes = queue->pending.front();
      queue->packet->data = bytes.data();
      queue->packet->size = static_cast<int>(bytes.size());
      MpegFrame header{};
      const bool mpeg = queue->format.formatID == kFormatMPEGLayer3 &&
                        mpegFrameFormat(bytes.data(), static_cast<int>(bytes.size()), &header);
      // A packet the decoder cannot take (a reservoir cut off by a seek) is passed over.
      if (av().avcodec_send_packet(queue->decoder, queue->packet) >= 0)
        receiveAll(queue, mpeg ? header.rate : 0);
      queue->packet->data = nullptr;
      queue->packet->size = 0;
      queue->pending.pop_front();
    } else if (queue->flushed) {
      if (queue->drained) break;
      av().avcodec_send_packet(queue->decoder, nullptr);
      receiveAll(queue);
      if (!queue->ended) drainConverter(queue);
      queue->drained = true;
    } else {
      // Out of input: the output callback refills the queue (or flushes it); nothing new starves it.
      const size_t before = queue->pending.size();
      queue->callback(queue->user, queue, queue->lastInput);
      if (queue->pending.size() == before && !queue->flushed) break;
    }
  }
  const size_t given = std::min(wanted, queue->decoded.size());
  if (given) std::memcpy(buffer->audioData, queue->decoded.data(), given * sizeof(int16_t));
  queue->decoded.erase(queue->decoded.begin(), queue->decoded.begin() + static_cast<long>(given));
  buffer->audioDataByteSize = static_cast<uint32_t>(given * sizeof(int16_t));
  return kNoErr;
}

int32_t audioQueueDispose(AudioQueue* queue, bool) {
  if (!queue) return kErrInvalidParameter;
  freeDecoder(queue);
  delete queue;
  return kNoErr;
}

}  // namespace standin
