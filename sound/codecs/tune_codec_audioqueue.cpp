/*
 * Decodes a file by passing its packets through a platform audio queue that renders offline, and
 * gives out interleaved 16-bit PCM. Opening lets the parser read the file through parserRead and
 * parserSize, takes the format and lengths from it, builds the queue and enters the codec in a
 * shared list. A seek restarts the queue and hands it the first packets; each read then renders
 * into mOutput, and the queue's callback asks refill for more input. Seek and read share
 * mBytesToSkip, the output still to be dropped, and mTimeStamp, the next frame to deliver. An
 * interruption walks the list and rebuilds queues from that same state.
 */
#include "sound/codecs/tune_codec_audioqueue.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_memorytracker.h"

namespace TUNE {

namespace {

// Guards codecList(). handleInterruption holds it for its whole walk, so a listed codec that is
// closing waits in aqClose until its queue is no longer being rebuilt.
std::mutex gListMutex;
std::vector<CodecAudioQueue*>& codecList() {
  static std::vector<CodecAudioQueue*> list;
  return list;
}

CodecAudioQueue* queueOf(CodecState* state) {
  return static_cast<CodecAudioQueue*>(state->codec);
}

// Builds the codec in memory the caller provides, which must hold the mSize bytes given in the
// description.
Codec* construct(void* memory) {
  return new (memory) CodecAudioQueue();
}

// The parser reads through the codec's file; positions beyond 32 bits are refused.
int32_t parserRead(void* client, int64_t position, uint32_t count, void* buffer, uint32_t* read) {
  auto* codec = static_cast<CodecAudioQueue*>(client);
  *read = 0;
  // A loaded sample's codec has let its file go.
  if (!codec->mFile) return standin::kErrEndOfFile;
  if (position < 0 || position > 0xFFFFFFFFll) return standin::kErrInvalidParameter;
  // The parser names an absolute position with each call, so nothing depends on where the file
  // stood before.
  if (codec->mFile->seek(position, 0) != TUNE_OK) return standin::kErrEndOfFile;
  const TUNE_RESULT result = codec->mFile->read(buffer, 1, count, read);
  // Reaching the end of the file is no error here: the parser sees from *read how many bytes it
  // got.
  return result == TUNE_OK || result == TUNE_ERR_FILE_EOF ? standin::kNoErr : standin::kErrEndOfFile;
}

int64_t parserSize(void* client) {
  uint32_t size = 0;
  static_cast<CodecAudioQueue*>(client)->mFile->getSize(&size);
  return size;
}

void queueOutput(void* user, standin::AudioQueue*, standin::QueueBuffer*) {
  static_cast<CodecAudioQueue*>(user)->refill();
}

// Copies a file property to the queue when the file has it.
TUNE_RESULT copyFileProperty(CodecAudioQueue* codec, uint32_t fileProperty, uint32_t queueProperty) {
  uint32_t size = 0;
  // A file without the property, or with an empty one, is fine: the queue then goes without it,
  // and only a failed copy is an error.
  if (standin::audioFileGetPropertyInfo(codec->mAudioFile, fileProperty, &size, nullptr) != standin::kNoErr ||
      size == 0) {
    return TUNE_OK;
  }
  std::vector<unsigned char> data(size);
  if (standin::audioFileGetProperty(codec->mAudioFile, fileProperty, &size, data.data()) != standin::kNoErr ||
      standin::audioQueueSetProperty(codec->mQueue, queueProperty, data.data(), size) != standin::kNoErr) {
    return TUNE_ERR_INTERNAL;
  }
  return TUNE_OK;
}

// Reads a property whose size is that of T. The value can also carry input: for the packet and
// frame translations in seekTo the caller fills in one field and the parser answers in another.
template <typename T>
bool fileProperty(CodecAudioQueue* codec, uint32_t property, T* value) {
  uint32_t size = sizeof(T);
  return standin::audioFileGetProperty(codec->mAudioFile, property, &size, value) == standin::kNoErr;
}

TUNE_RESULT aqOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  CodecAudioQueue* codec = queueOf(state);
  codec->mType = TUNE_SOUND_TYPE_AUDIOQUEUE;
  codec->mPreference = info ? info->decoderpreference : 0;
  if (!codec->mFile) return TUNE_ERR_INVALID_PARAM;
  // The parser reads the file at any place, and the whole of it at open: a source that cannot seek
  // (a network stream, perhaps without end) is left to the codecs that read it in order.
  if (!codec->mFile->hasFlag(File::kSeekable)) return TUNE_ERR_FORMAT;
  TUNE_RESULT result = codec->mFile->seek(0, 0);
  if (result != TUNE_OK) return result;
  if (standin::audioFileOpenWithCallbacks(codec, parserRead, parserSize, &codec->mAudioFile) != standin::kNoErr) {
    // Cleared so that aqClose does not close a file that was never opened.
    codec->mAudioFile = nullptr;
    return TUNE_ERR_FORMAT;
  }

  double duration = 0;
  // The input buffer is sized from this value, so with either property it has to cover the longest
  // packet of the file.
  const uint32_t packetProperty =
      (mode & CodecAudioQueue::kModeLargestPacket) ? standin::kFileMaximumPacketSize : standin::kFilePacketSizeUpperBound;
  if (!fileProperty(codec, standin::kFileDataFormat, &codec->mFileFormat) ||
      !fileProperty(codec, packetProperty, &codec->mLargestPacket) ||
      !fileProperty(codec, standin::kFileEstimatedDuration, &duration) ||
      !fileProperty(codec, standin::kFileAudioDataByteCount, &codec->mDataBytes)) {
    return TUNE_ERR_INTERNAL;
  }
  standin::PacketTableInfo table{};
  // The packet table gives the exact count of valid frames and the priming before them. Without it
  // the length is an estimate, such as 44100 * 2.5 s = 110250 frames, and no priming is dropped.
  if (fileProperty(codec, standin::kFilePacketTableInfo, &table)) {
    codec->mTotalFrames = table.validFrames;
    codec->mPrimingFrames = table.primingFrames;
  } else {
    codec->mTotalFrames = static_cast<int64_t>(codec->mFileFormat.sampleRate * duration);
    codec->mPrimingFrames = 0;
  }
  const uint32_t channels = codec->mFileFormat.channelsPerFrame;
  // The packet size and the channel count become divisors below, and negative frame counts would
  // turn into huge unsigned ones when seekTo works out how much to skip.
  if (codec->mLargestPacket == 0 || channels == 0 || codec->mFileFormat.sampleRate < 1 || codec->mTotalFrames < 0 ||
      codec->mPrimingFrames < 0) {
    return TUNE_ERR_INTERNAL;
  }
  // With a largest packet of 1536 bytes a read takes 16384 / 1536 = 10 packets, 15360 bytes. One
  // of 10000 bytes would give a single packet, so the minimum of 2 applies and the buffer grows to
  // 20000 bytes.
  codec->mPacketsPerRead = std::max(CodecAudioQueue::kBufferBytes / codec->mLargestPacket, 2u);
  codec->mInputBytes = codec->mLargestPacket * codec->mPacketsPerRead;
  codec->mOutputFrameBytes = channels * 2;
  // Rounded down to whole frames: six channels make 12 bytes a frame, so 1365 frames and 16380
  // bytes.
  codec->mOutputBytes = CodecAudioQueue::kBufferBytes / codec->mOutputFrameBytes * codec->mOutputFrameBytes;
  result = codec->createQueue();
  if (result != TUNE_OK) return result;

  auto* wave = static_cast<CodecWaveFormat*>(TUNE_MEMORY_CALLOC(sizeof(CodecWaveFormat), Codec::kMemoryKind));
  if (!wave) return TUNE_ERR_MEMORY;
  // The codec owns this block and aqClose frees it; state->waveformat only points to it.
  codec->mWaveFormatMemory = wave;
  wave->format = TUNE_SOUND_FORMAT_PCM16;
  wave->channels = static_cast<int>(channels);
  wave->frequency = static_cast<int>(std::min(codec->mFileFormat.sampleRate, 2147483520.0));
  // The reported lengths stop at the 32-bit limit, while mTotalFrames keeps the full count that
  // readPCM ends on.
  wave->lengthpcm = static_cast<uint32_t>(std::min<int64_t>(codec->mTotalFrames, 0xFFFFFFFFll));
  wave->lengthbytes = static_cast<uint32_t>(std::min<uint64_t>(codec->mDataBytes, 0xFFFFFFFFull));
  // The block is the whole output buffer, not one frame: it is the most that one readPCM call
  // delivers.
  wave->blockalign = codec->mOutputBytes;
  state->waveformat = wave;
  state->numsubsounds = 0;
  // Listed as the last step, so an interruption finds only codecs whose open succeeded.
  std::lock_guard<std::mutex> lock(gListMutex);
  codecList().push_back(codec);
  codec->mListed = true;
  return TUNE_OK;
}

TUNE_RESULT aqClose(CodecState* state) {
  CodecAudioQueue* codec = queueOf(state);
  // Leaves the list before the queue is disposed; otherwise an interruption could build a new
  // queue for a codec that is closing.
  if (codec->mListed) {
    std::lock_guard<std::mutex> lock(gListMutex);
    std::vector<CodecAudioQueue*>& list = codecList();
    list.erase(std::remove(list.begin(), list.end(), codec), list.end());
    codec->mListed = false;
  }
  // The queue goes before the audio file, because its callback reads packets from that file. A
  // failure in either is reported, but the rest is still released.
  TUNE_RESULT result = codec->disposeQueue();
  if (codec->mAudioFile && standin::audioFileClose(codec->mAudioFile) != standin::kNoErr) result = TUNE_ERR_MEMORY;
  codec->mAudioFile = nullptr;
  if (codec->mWaveFormatMemory) TUNE_MEMORY_FREE(codec->mWaveFormatMemory);
  codec->mWaveFormatMemory = nullptr;
  state->waveformat = nullptr;
  return result;
}

TUNE_RESULT aqRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  return queueOf(state)->readPCM(static_cast<unsigned char*>(buffer), bytes, bytesRead);
}

// The position is in PCM frames, as the description's time units say; the subsound index is
// ignored because the file holds one sound.
TUNE_RESULT aqSetPosition(CodecState* state, int, uint32_t position, uint32_t) {
  return queueOf(state)->seekTo(position);
}

TUNE_RESULT aqGetMemoryUsed(CodecState* state, MemoryTracker* tracker) {
  if (queueOf(state)->mWaveFormatMemory) MemoryTracker::add(tracker, false, Codec::kMemoryKind, sizeof(CodecWaveFormat));
  return TUNE_OK;
}

}  // namespace

// Leaves the queue built but not started: seekTo has to follow before anything can be rendered.
// After a failure past the first call mQueue stays set, so disposeQueue can still release it.
TUNE_RESULT CodecAudioQueue::createQueue() {
  if (standin::audioQueueNewOutput(&mFileFormat, queueOutput, this, &mQueue) != standin::kNoErr) {
    mQueue = nullptr;
    return TUNE_ERR_INTERNAL;
  }
  TUNE_RESULT result = copyFileProperty(this, standin::kFileMagicCookie, standin::kQueueMagicCookie);
  if (result == TUNE_OK) result = copyFileProperty(this, standin::kFileChannelLayout, standin::kQueueChannelLayout);
  if (result != TUNE_OK) return result;
  // A zero in either field means that packets vary in size or length, and the queue then needs a
  // description of each packet beside the data.
  const bool variablePackets = mFileFormat.bytesPerPacket == 0 || mFileFormat.framesPerPacket == 0;
  const int32_t input = variablePackets ? standin::audioQueueAllocateBufferWithPacketDescriptions(
                                              mQueue, mInputBytes, mPacketsPerRead, &mInput)
                                        : standin::audioQueueAllocateBuffer(mQueue, mInputBytes, &mInput);
  if (input != standin::kNoErr || standin::audioQueueAllocateBuffer(mQueue, mOutputBytes, &mOutput) != standin::kNoErr)
    return TUNE_ERR_INTERNAL;
  standin::StreamDescription render{};
  render.sampleRate = mFileFormat.sampleRate;
  render.formatID = standin::kFormatLinearPCM;
  render.formatFlags = standin::kFlagsSignedPacked;
  render.bitsPerChannel = 16;
  render.channelsPerFrame = mFileFormat.channelsPerFrame;
  render.framesPerPacket = 1;
  // Uncompressed output has one frame per packet, so both sizes are equal: 4 bytes for stereo.
  render.bytesPerFrame = render.bytesPerPacket = mOutputFrameBytes;
  return standin::audioQueueSetOfflineRenderFormat(mQueue, &render) == standin::kNoErr ? TUNE_OK : TUNE_ERR_INTERNAL;
}

TUNE_RESULT CodecAudioQueue::disposeQueue() {
  if (!mQueue) return TUNE_OK;
  const int32_t answer = standin::audioQueueDispose(mQueue, true);
  mQueue = nullptr;
  // Both buffers belong to the queue and go with it, so their pointers must not outlive it.
  mInput = mOutput = nullptr;
  return answer == standin::kNoErr ? TUNE_OK : TUNE_ERR_MEMORY;
}

TUNE_RESULT CodecAudioQueue::refill() {
  if (mInputEnded || !mQueue) return TUNE_OK;
  // Both counts go in as the buffer's capacity and come back as what was read.
  uint32_t bytes = mInputBytes;
  uint32_t packets = mPacketsPerRead;
  if (standin::audioFileReadPacketData(mAudioFile, &bytes, mInput->packetDescriptions, mNextPacket, &packets,
                                       mInput->audioData) != standin::kNoErr) {
    return TUNE_ERR_INTERNAL;
  }
  if (packets) {
    mInput->audioDataByteSize = bytes;
    mInput->packetDescriptionCount = mInput->packetDescriptions ? packets : 0;
    if (standin::audioQueueEnqueueBuffer(mQueue, mInput) != standin::kNoErr) return TUNE_ERR_INTERNAL;
    // Moves on only once the packets are enqueued, so a failed call leaves the read position as it
    // was.
    mNextPacket += packets;
    return TUNE_OK;
  }
  // No packets means the end of the data. The flush makes the queue give out what its decoder
  // still holds, and mInputEnded lets readPCM tell a finished queue from a starved one.
  if (standin::audioQueueFlush(mQueue) != standin::kNoErr) return TUNE_ERR_INTERNAL;
  mInputEnded = true;
  return TUNE_OK;
}

TUNE_RESULT CodecAudioQueue::seekTo(uint32_t position) {
  if (!mQueue) return TUNE_ERR_INTERNAL;
  if (standin::audioQueueStop(mQueue, true) != standin::kNoErr) return TUNE_ERR_INTERNAL;
  // Set while the queue is stopped, and at every seek, since a rebuilt queue knows nothing of the
  // preference.
  if (mPreference) {
    const uint32_t policy = mPreference == 2 ? standin::kPolicyHardwareOnly : standin::kPolicySoftwareOnly;
    const int32_t answer = standin::audioQueueSetProperty(mQueue, standin::kQueueCodecPolicy, &policy, sizeof(policy));
    if (answer == standin::kErrQueueCodecNotFound && mPreference == 1) return TUNE_ERR_UNSUPPORTED;
    if (answer == standin::kErrQueueInvalidCodecAccess) return mPreference == 2 ? TUNE_ERR_NEEDSHARDWARE : TUNE_ERR_INTERNAL;
    if (answer != standin::kNoErr) return TUNE_ERR_INTERNAL;
  }
  int32_t answer = standin::audioQueueStart(mQueue);
  // Only a codec without a preference may fall back: it asks for software decoding and starts once
  // more. With a preference, the busy hardware is an error.
  if (answer == standin::kErrQueueHardwareInUse) {
    if (mPreference == 2) return TUNE_ERR_NEEDSHARDWARE;
    if (mPreference == 1) return TUNE_ERR_FORMAT;
    const uint32_t policy = standin::kPolicyPreferSoftware;
    standin::audioQueueSetProperty(mQueue, standin::kQueueCodecPolicy, &policy, sizeof(policy));
    answer = standin::audioQueueStart(mQueue);
  }
  if (answer != standin::kNoErr) return TUNE_ERR_FORMAT;
  standin::FramePacketTranslation translation{};
  translation.frame = position;
  if (!fileProperty(this, standin::kFileFrameToPacket, &translation)) return TUNE_ERR_INTERNAL;
  // A packet decoded on its own is not what it is after the packets before it (the overlap of
  // neighbouring frames, bits borrowed from earlier ones): decoding starts that many packets
  // earlier, and what they give is dropped with the priming and the frames before the position.
  standin::PacketRollDistanceTranslation roll{};
  roll.packet = translation.packet;
  standin::FramePacketTranslation start{};
  if (!fileProperty(this, standin::kFilePacketToRollDistance, &roll)) return TUNE_ERR_INTERNAL;
  // If the frame lies in packet 50 and the roll distance is 2, decoding starts at packet 48; the
  // clamp keeps packet 1 from starting before packet 0.
  start.packet = translation.packet - std::clamp<int64_t>(roll.rollDistance, 0, translation.packet);
  if (!fileProperty(this, standin::kFilePacketToFrame, &start)) return TUNE_ERR_INTERNAL;
  const int64_t before = std::clamp<int64_t>(static_cast<int64_t>(position) - start.frame, 0, position);
  mStarted = true;
  mInputEnded = false;
  mFinished = false;
  mNextPacket = start.packet;
  // With 1024-frame packets, position 51300 and a start at packet 48 (frame 49152), 2148 frames
  // come before it. Adding 2112 priming frames makes 4260, or 17040 bytes of stereo.
  const uint64_t skip = static_cast<uint64_t>(mOutputFrameBytes) *
                        (static_cast<uint64_t>(mPrimingFrames) + static_cast<uint64_t>(before));
  mBytesToSkip = static_cast<uint32_t>(std::min<uint64_t>(skip, 0xFFFFFFFFull));
  mTimeStamp = position;
  // Asks for no frames: it only sets the queue to the new time before refill supplies the first
  // packets.
  if (standin::audioQueueOfflineRender(mQueue, mTimeStamp, mOutput, 0) != standin::kNoErr) return TUNE_ERR_INTERNAL;
  return refill();
}

TUNE_RESULT CodecAudioQueue::readPCM(unsigned char* buffer, uint32_t bytes, uint32_t* bytesRead) {
  uint32_t copied = 0;
  if (bytesRead) *bytesRead = 0;
  if (mFinished) return TUNE_ERR_FILE_EOF;
  if (!mQueue) return TUNE_ERR_INTERNAL;
  // A read before any seek plays from the start.
  if (!mStarted) {
    const TUNE_RESULT result = seekTo(0);
    if (result != TUNE_OK) return result;
  }
  // Whole frames only: 10000 bytes of stereo ask for 2500 frames. A buffer smaller than one frame
  // gives 0, so the loop is passed over and the call succeeds with no data.
  const uint32_t frames = std::min(bytes, mOutputBytes) / mOutputFrameBytes;
  // Renders until something is delivered: the priming frames after a seek may fill several renders.
  while (copied == 0 && !mFinished && frames) {
    if (standin::audioQueueOfflineRender(mQueue, mTimeStamp, mOutput, frames) != standin::kNoErr)
      return TUNE_ERR_INTERNAL;
    uint32_t rendered = mOutput->audioDataByteSize;
    if (rendered == 0) {
      if (mInputEnded) {
        // The data ended before the length the file stated.
        mFinished = true;
        break;
      }
      // The queue starved: build it again and carry on where it stood.
      if (disposeQueue() != TUNE_OK) return TUNE_ERR_MEMORY;
      TUNE_RESULT result = createQueue();
      if (result == TUNE_OK) result = seekTo(static_cast<uint32_t>(mTimeStamp));
      // Succeeds with *bytesRead still 0; the next read renders from the new queue.
      return result;
    }
    const unsigned char* out = static_cast<const unsigned char*>(mOutput->audioData);
    // Of 17040 bytes to skip, a first render of 16384 is dropped whole and the loop goes round
    // again; the second loses 656 and delivers the rest.
    const uint32_t skipped = std::min(rendered, mBytesToSkip);
    mBytesToSkip -= skipped;
    // Never past the stated length: what follows it is the encoder's padding.
    const uint64_t left = static_cast<uint64_t>(std::max(static_cast<double>(mTotalFrames) - mTimeStamp, 0.0)) *
                          mOutputFrameBytes;
    copied = static_cast<uint32_t>(std::min<uint64_t>(rendered - skipped, left));
    if (copied) std::memcpy(buffer, out + skipped, copied);
    // Counts delivered frames only, so a rebuilt queue resumes exactly after the last one handed
    // out.
    mTimeStamp += copied / mOutputFrameBytes;
    if (mTimeStamp >= static_cast<double>(mTotalFrames)) {
      if (standin::audioQueueStop(mQueue, true) != standin::kNoErr) return TUNE_ERR_INTERNAL;
      // The last data is still returned with success; the next read answers end of file.
      mFinished = true;
    }
  }
  if (bytesRead) *bytesRead = copied;
  return TUNE_OK;
}

TUNE_RESULT CodecAudioQueue::handleInterruption(bool dispose, bool recreate) {
  std::lock_guard<std::mutex> lock(gListMutex);
  TUNE_RESULT first = TUNE_OK;
  for (CodecAudioQueue* codec : codecList()) {
    if (codec->mFinished) continue;
    TUNE_RESULT result = TUNE_OK;
    if (dispose) result = codec->disposeQueue();
    // A queue that still exists is left alone, so a call with only `recreate` touches just those
    // disposed earlier.
    if (result == TUNE_OK && recreate && !codec->mQueue) {
      result = codec->createQueue();
      if (result == TUNE_OK) result = codec->seekTo(static_cast<uint32_t>(codec->mTimeStamp));
    }
    // An error is remembered but does not stop the walk: the other codecs still get their turn.
    if (first == TUNE_OK) first = result;
  }
  return first;
}

// Refills one static description at each call, so every caller gets the same pointer.
const CodecDescription* CodecAudioQueue::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Audio Queue Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = aqOpen;
  description.close = aqClose;
  description.read = aqRead;
  description.setposition = aqSetPosition;
  description.getmemoryused = aqGetMemoryUsed;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_AUDIOQUEUE;
  description.mSize = sizeof(CodecAudioQueue);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
