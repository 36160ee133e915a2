// Stand-in for the phone's audio file parser and audio queue in offline-render mode, over a real
// decoding library. The parser takes what the phone's queue decodes (AAC, ALAC and MP3 layer III)
// and refuses the rest; the queue decodes enqueued packets when asked to render, calls its output
// callback for more input when it runs dry, and knows no hardware codec.
#pragma once

#include <cstdint>

#include "standin/audio_unit.h"  // the linear PCM format id, shared with the output unit

namespace standin {

constexpr uint32_t fourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
         static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
}

// Answers of the platform calls.
constexpr int32_t kNoErr = 0;
constexpr int32_t kErrUnsupportedFile = fourCC("typ?");
constexpr int32_t kErrUnsupportedProperty = fourCC("pty?");
constexpr int32_t kErrBadProperty = fourCC("!siz");
constexpr int32_t kErrEndOfFile = -39;
constexpr int32_t kErrInvalidParameter = -50;
constexpr int32_t kErrQueueInvalidCodecAccess = -66672;
constexpr int32_t kErrQueueCodecNotFound = -66684;
constexpr int32_t kErrQueueHardwareInUse = fourCC("hwiu");
constexpr int32_t kErrQueueInvalidBuffer = -66687;
constexpr int32_t kErrQueueDecoder = -66680;

// Format ids and the offline render format's flags.
constexpr uint32_t kFormatMPEGLayer3 = fourCC(".mp3");
constexpr uint32_t kFormatAAC = fourCC("aac ");
constexpr uint32_t kFormatAppleLossless = fourCC("alac");
constexpr uint32_t kFlagsSignedPacked = 12;

// File properties.
constexpr uint32_t kFileDataFormat = fourCC("dfmt");
constexpr uint32_t kFileMaximumPacketSize = fourCC("psze");
constexpr uint32_t kFilePacketSizeUpperBound = fourCC("pkub");
constexpr uint32_t kFileEstimatedDuration = fourCC("edur");
constexpr uint32_t kFileAudioDataByteCount = fourCC("bcnt");
constexpr uint32_t kFilePacketTableInfo = fourCC("pnfo");
constexpr uint32_t kFileMagicCookie = fourCC("mgic");
constexpr uint32_t kFileChannelLayout = fourCC("cmap");
constexpr uint32_t kFileFrameToPacket = fourCC("frpk");
constexpr uint32_t kFilePacketToFrame = fourCC("pkfr");
constexpr uint32_t kFilePacketToRollDistance = fourCC("pkrl");
// Queue properties; codec policies 1 software only, 2 hardware only, 3 prefer software.
constexpr uint32_t kQueueMagicCookie = fourCC("aqmc");
constexpr uint32_t kQueueChannelLayout = fourCC("aqcl");
constexpr uint32_t kQueueCodecPolicy = fourCC("aqcp");
constexpr uint32_t kPolicySoftwareOnly = 1;
constexpr uint32_t kPolicyHardwareOnly = 2;
constexpr uint32_t kPolicyPreferSoftware = 3;

struct StreamDescription {
  double sampleRate;
  uint32_t formatID;
  uint32_t formatFlags;
  uint32_t bytesPerPacket;
  uint32_t framesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t channelsPerFrame;
  uint32_t bitsPerChannel;
  uint32_t reserved;
};

struct PacketDescription {
  int64_t startOffset;
  uint32_t variableFramesInPacket;
  uint32_t dataByteSize;
};

struct PacketTableInfo {
  int64_t validFrames;
  int32_t primingFrames;
  int32_t remainderFrames;
};

struct FramePacketTranslation {
  int64_t frame;
  int64_t packet;
  uint32_t frameOffsetInPacket;
};

// The packets before `packet` that must be decoded, their output dropped, for the packet's output
// to be what a decode from the first packet gives.
struct PacketRollDistanceTranslation {
  int64_t packet;
  int64_t rollDistance;
};

struct QueueBuffer {
  uint32_t audioDataBytesCapacity;
  void* audioData;
  uint32_t audioDataByteSize;
  void* userData;
  uint32_t packetDescriptionCapacity;
  PacketDescription* packetDescriptions;
  uint32_t packetDescriptionCount;
};

struct AudioFile;
struct AudioQueue;

// The parser reads through the caller: `read` fills `buffer` with up to `count` bytes at `position`
// and reports how many came (end of file is no error); `size` gives the file's size.
using FileReadCallback = int32_t (*)(void* client, int64_t position, uint32_t count, void* buffer, uint32_t* read);
using FileSizeCallback = int64_t (*)(void* client);
using QueueOutputCallback = void (*)(void* user, AudioQueue* queue, QueueBuffer* buffer);

int32_t audioFileOpenWithCallbacks(void* client, FileReadCallback read, FileSizeCallback size, AudioFile** file);
int32_t audioFileGetPropertyInfo(AudioFile* file, uint32_t property, uint32_t* size, uint32_t* writable);
int32_t audioFileGetProperty(AudioFile* file, uint32_t property, uint32_t* size, void* data);
// Reads whole packets from `startPacket` into `data` (at most `*bytes` bytes and `*packets`
// packets); both are set to what was read, 0 packets past the last one.
int32_t audioFileReadPacketData(AudioFile* file, uint32_t* bytes, PacketDescription* descriptions,
                                int64_t startPacket, uint32_t* packets, void* data);
int32_t audioFileClose(AudioFile* file);

int32_t audioQueueNewOutput(const StreamDescription* format, QueueOutputCallback callback, void* user,
                            AudioQueue** queue);
int32_t audioQueueSetProperty(AudioQueue* queue, uint32_t property, const void* data, uint32_t size);
int32_t audioQueueAllocateBuffer(AudioQueue* queue, uint32_t capacity, QueueBuffer** buffer);
int32_t audioQueueAllocateBufferWithPacketDescriptions(AudioQueue* queue, uint32_t capacity, uint32_t packets,
                                                       QueueBuffer** buffer);
int32_t audioQueueSetOfflineRenderFormat(AudioQueue* queue, const StreamDescription* format);
// Renders `frames` frames of the offline format into the buffer (fewer when input runs out);
// 0 frames primes the render.
int32_t audioQueueOfflineRender(AudioQueue* queue, double sampleTime, QueueBuffer* buffer, uint32_t frames);
int32_t audioQueueEnqueueBuffer(AudioQueue* queue, QueueBuffer* buffer);
int32_t audioQueueStart(AudioQueue* queue);
int32_t audioQueueStop(AudioQueue* queue, bool immediate);
int32_t audioQueueFlush(AudioQueue* queue);
int32_t audioQueueDispose(AudioQueue* queue, bool immediate);

}  // namespace standin
