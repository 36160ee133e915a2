/*
 * Plays a MIDI song as a stream of stereo PCM, with its waves taken from a DLS collection. Opening
 * loads the song and the collection, scans the song for its length and the waves it needs, then
 * builds a private sound card unit, a channel pool and one slot per voice. The codec passes itself
 * to the song as its host, so the song starts, changes and stops voices through the methods near
 * the end. Reading alternates song updates with mixing, and mSamplesLeft carries the unplayed part
 * of an update from one read to the next. Collections are shared between songs through a locked,
 * counted list.
 */
#include "sound/codecs/tune_codec_midi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/codecs/tune_codec_dls.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_soundcard.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

// A collection open for one or more songs, found by its file name.
struct SharedCollection {
  SharedCollection* next;
  SoundI* sound;
  char name[CodecWaveFormat::kNameSize];
  // One for each codec that holds the entry. The release that brings it to zero unlinks and frees
  // the entry.
  int references;
};

namespace {

constexpr int kSpeakerMode = TrackerSong::kSpeakerModeStereoLinear;

// Songs may open and close on different threads: the list is only touched under this lock.
std::mutex gCollectionLock;
SharedCollection* gCollections = nullptr;

// The cast holds because getDescriptionEx pairs these callbacks with construct, which builds a
// CodecMIDI.
CodecMIDI* midiOf(CodecState* state) {
  return static_cast<CodecMIDI*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecMIDI();
}

TUNE_RESULT midiOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  return midiOf(state)->openInternal(mode, info);
}

TUNE_RESULT midiClose(CodecState* state) {
  return midiOf(state)->closeInternal();
}

TUNE_RESULT midiRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  return midiOf(state)->readInternal(buffer, bytes, bytesRead);
}

TUNE_RESULT midiSetPosition(CodecState* state, int, uint32_t position, uint32_t) {
  return midiOf(state)->setPositionInternal(position);
}

TUNE_RESULT midiGetChannels(CodecState* state, int* channels) {
  if (!channels) return TUNE_ERR_INVALID_PARAM;
  *channels = midiOf(state)->mSong.usedChannelCount();
  return TUNE_OK;
}

// The n-th used MIDI channel, or null.
MidiChannel* usedChannel(CodecMIDI* midi, int index) {
  for (int number = 1; number <= MidiSong::kChannels; ++number) {
    MidiChannel& channel = midi->mSong.channel(number);
    // The index only counts down on used channels, because the test stops short on the others.
    // With channels 1, 3 and 10 in use, index 2 gives channel 10.
    if (channel.used && index-- == 0) return &channel;
  }
  return nullptr;
}

TUNE_RESULT midiSetChannelVolume(CodecState* state, int index, float volume) {
  // Written as a negated range so that a NaN volume is refused too.
  if (index < 0 || index >= MidiSong::kChannels || !(volume >= 0.0f && volume <= 1.0f)) return TUNE_ERR_INVALID_PARAM;
  // An index within range but beyond the used channels is accepted without effect, and the getter
  // answers 1.0 for it.
  if (MidiChannel* channel = usedChannel(midiOf(state), index)) channel->volumeFactor = volume;
  return TUNE_OK;
}

TUNE_RESULT midiGetChannelVolume(CodecState* state, int index, float* volume) {
  if (index < 0 || index >= MidiSong::kChannels || !volume) return TUNE_ERR_INVALID_PARAM;
  MidiChannel* channel = usedChannel(midiOf(state), index);
  *volume = channel ? channel->volumeFactor : 1.0f;
  return TUNE_OK;
}

TUNE_RESULT midiSetSpeed(CodecState* state, float speed) {
  // The negated test also turns away NaN.
  if (!(speed > 0.0f)) return TUNE_ERR_INVALID_PARAM;
  midiOf(state)->mSong.setSpeed(speed);
  return TUNE_OK;
}

TUNE_RESULT midiGetSpeed(CodecState* state, float* speed) {
  if (!speed) return TUNE_ERR_INVALID_PARAM;
  *speed = midiOf(state)->mSong.speed();
  return TUNE_OK;
}

}  // namespace

int CodecMIDI::loadedCollections() {
  std::lock_guard<std::mutex> guard(gCollectionLock);
  int count = 0;
  for (SharedCollection* c = gCollections; c; c = c->next) ++count;
  return count;
}

// Finds the collection by name and takes a reference, or loads it and puts it at the head of the
// list. The lock is held through the load, so two songs opening the same name at once cannot both
// load it.
TUNE_RESULT CodecMIDI::openCollection(const char* name) {
  std::lock_guard<std::mutex> guard(gCollectionLock);
  for (SharedCollection* c = gCollections; c; c = c->next) {
    if (std::strncmp(c->name, name, sizeof(c->name) - 1) == 0) {
      ++c->references;
      mCollection = c;
      return TUNE_OK;
    }
  }
  SoundI* sound = nullptr;
  // No wave is loaded yet: each song loads those it plays once it has been scanned.
  static int noWave = -1;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.inclusionlist = &noWave;
  info.inclusionlistnum = 1;
  TUNE_RESULT result = mSongSystem->createSound(name, TUNE_SOFTWARE_MIX | TUNE_2D, &info, &sound);
  // Gives a missing collection its own error, so the caller can tell it from a song file that was
  // not found.
  if (result == TUNE_ERR_FILE_NOTFOUND) return TUNE_ERR_PLUGIN_RESOURCE;
  if (result != TUNE_OK) return result;
  // openInternal casts this codec to CodecDLS, so any other type of sound must be refused here.
  if (!sound->mCodec || sound->mCodec->mType != TUNE_SOUND_TYPE_DLS) {
    sound->release();
    return TUNE_ERR_FORMAT;
  }
  auto* shared = static_cast<SharedCollection*>(TUNE_MEMORY_CALLOC(sizeof(SharedCollection), kMemoryKind));
  if (!shared) {
    sound->release();
    return TUNE_ERR_MEMORY;
  }
  shared->sound = sound;
  // The zeroed allocation supplies the terminator when the copy fills all but the last byte.
  std::strncpy(shared->name, name, sizeof(shared->name) - 1);
  shared->references = 1;
  shared->next = gCollections;
  gCollections = shared;
  mCollection = shared;
  return TUNE_OK;
}

// Marks a wave for loadNeededWaves. The array exists only while openInternal scans and loads; at
// other times, and for numbers beyond the collection, the call does nothing.
void CodecMIDI::waveNeeded(uint32_t wave) {
  if (mNeeded && wave < mNeededCount) mNeeded[wave] = 1;
}

// Loads the marked waves into the shared collection sound and stops at the first one that fails,
// returning its error.
TUNE_RESULT CodecMIDI::loadNeededWaves() {
  // Songs sharing the collection load into it one at a time.
  std::lock_guard<std::mutex> guard(gCollectionLock);
  TUNE_RESULT result = TUNE_OK;
  for (uint32_t wave = 0; wave < mNeededCount && result == TUNE_OK; ++wave) {
    if (mNeeded[wave]) result = mCollection->sound->loadSubSound(static_cast<int>(wave), TUNE_2D | TUNE_SOFTWARE_MIX);
  }
  return result;
}

// Gives up this song's reference. Clearing mCollection makes a second call harmless.
void CodecMIDI::releaseCollection() {
  if (!mCollection) return;
  SoundI* last = nullptr;
  {
    std::lock_guard<std::mutex> guard(gCollectionLock);
    if (--mCollection->references == 0) {
      // Walking the links rather than the entries lets the head of the list be removed the same
      // way as an entry further down.
      for (SharedCollection** link = &gCollections; *link; link = &(*link)->next) {
        if (*link == mCollection) {
          *link = mCollection->next;
          break;
        }
      }
      last = mCollection->sound;
      TUNE_MEMORY_FREE(mCollection);
    }
  }
  mCollection = nullptr;
  // Done after the lock is dropped. The entry has already left the list, so no other song can find
  // the sound while it is being released.
  if (last) last->release();
}

// The order matters: the collection must be open before the song is prepared with it, the marks
// must exist before the scan, and the needed waves must be loaded before anything plays. An early
// return leaves what was built so far in the members, where closeInternal finds it.
TUNE_RESULT CodecMIDI::openInternal(uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  mType = TUNE_SOUND_TYPE_MIDI;
  mSongSystem = mSystem;
  if (!mState.filehandle || !mSongSystem) return TUNE_ERR_INVALID_PARAM;
  const DlsSource source{mState.filehandle, mState.fileread, mState.fileseek, mState.filesize};
  TUNE_RESULT result = mSong.load(source);
  if (result != TUNE_OK) return result;

  // A requested polyphony is capped at kMaxVoices; zero or less means the default. The count then
  // sizes the slots and the channel pool alike.
  const int voices = info && info->maxpolyphony > 0 ? std::min(info->maxpolyphony, MidiSong::kMaxVoices)
                                                    : MidiSong::kDefaultVoices;
  result = openCollection(info && info->dlsname ? info->dlsname : "");
  if (result != TUNE_OK) return result;
  const DlsCollection* collection = &static_cast<CodecDLS*>(mCollection->sound->mCodec)->mCollection;

  // The caller's format wins; otherwise software mixing gets float and the rest 16-bit samples.
  mWave.format = info && info->format > 0 ? info->format
                 : (mode & TUNE_SOFTWARE_MIX) ? TUNE_SOUND_FORMAT_PCMFLOAT
                                               : TUNE_SOUND_FORMAT_PCM16;
  // The frame size is worked out from the bits per sample, so a format that has none cannot be
  // mixed.
  if (soundFormatBits(mWave.format) == 0) return TUNE_ERR_FORMAT;
  mWave.channels = 2;
  mWave.frequency = mSongSystem->mOutputRate;
  mWave.lengthbytes = mState.filesize;
  // Two channels of whole bytes: 16-bit samples give 16 / 8 * 2 = 4 bytes a frame.
  mWave.blockalign = static_cast<uint32_t>(soundFormatBits(mWave.format)) / 8 * 2;
  mState.waveformat = &mWave;
  mState.numsubsounds = 0;

  const uint32_t granularity = info && info->minmidigranularity ? info->minmidigranularity
                                                                 : MidiSong::kDefaultMinimumUpdate;
  result = mSong.prepare(collection, this, this, voices, mWave.frequency, granularity);
  if (result != TUNE_OK) return result;
  mNeededCount = collection->mWaveCount;
  // At least one byte is asked for, so a collection without waves does not depend on what a
  // zero-sized allocation returns.
  mNeeded = static_cast<uint8_t*>(TUNE_MEMORY_CALLOC(std::max<uint32_t>(mNeededCount, 1), kMemoryKind));
  if (!mNeeded) return TUNE_ERR_MEMORY;
  result = mSong.scan(&mWave.lengthpcm);
  if (result == TUNE_OK) result = loadNeededWaves();
  // Freed before the result is looked at, so a failed scan or load does not keep the array.
  TUNE_MEMORY_FREE(mNeeded);
  mNeeded = nullptr;
  if (result != TUNE_OK) return result;
  mFlags |= kFlagLengthExact;

  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription("TUNE MIDI Target Unit", kDSPCategorySoundCard);
  description.channels = 2;
  description.mFormat = mWave.format;
  result = mSongSystem->createDSP(&description, &mTarget);
  if (result != TUNE_OK) return result;
  mTarget->setDefaults(static_cast<float>(mWave.frequency), 1.0f, 0.0f, 128);
  mTarget->setFlags(kDSPFlagActive);

  mSlotCount = voices;
  mChannels = static_cast<ChannelI*>(TUNE_MEMORY_CALLOC(sizeof(ChannelI) * static_cast<size_t>(voices), kMemoryKind));
  mSlotUsed = static_cast<bool*>(TUNE_MEMORY_CALLOC(static_cast<size_t>(voices), kMemoryKind));
  if (!mChannels || !mSlotUsed) return TUNE_ERR_MEMORY;
  // The array is raw zeroed memory, so each channel is constructed in place and closeInternal runs
  // the destructors by hand.
  for (int i = 0; i < voices; ++i) new (&mChannels[i]) ChannelI();

  void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelPool), kMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  mChannelPool = new (memory) ChannelPool();
  result = mChannelPool->init(mSongSystem, reinterpret_cast<Output*>(mSongSystem->mSoftware), voices);
  if (result != TUNE_OK) return result;
  // One software channel for each voice, matching the number of slots.
  for (int i = 0; i < voices; ++i) {
    void* channelMemory = TUNE_MEMORY_CALLOC(sizeof(ChannelSoftware), kMemoryKind);
    if (!channelMemory) return TUNE_ERR_MEMORY;
    result = mChannelPool->setChannel(i, new (channelMemory) ChannelSoftware());
    if (result != TUNE_OK) return result;
  }
  mGroup.mChannelHead.initNode();
  mGroup.mNumChannels = 0;
  mGroup.mSystem = mSongSystem;
  // Both the head and the mix target are the codec's own unit, so the voices are gathered there
  // for readInternal to mix. The group is filled in by hand and has no parent, and its factors of
  // 1 leave the voices' levels and pitch as they are.
  mGroup.mDSPHead = mGroup.mDSPMixTarget = mTarget;
  mGroup.mVolume = mGroup.mRealVolume = mGroup.mPitch = mGroup.mRealPitch = 1.0f;
  mGroup.m3DDirectFactor = mGroup.m3DReverbFactor = 1.0f;
  mGroup.mParent = nullptr;
  // Puts the song back at its start after the scan. With no samples left, the first read begins by
  // running an update.
  mSong.reset(false);
  mSamplesLeft = 0;
  // Units start as processed at tick 0; the first mix is tick 1.
  mMixCounter = 1;
  return TUNE_OK;
}

// The song goes first because stopping its voices still needs the slots, the real channels and the
// target. Each member is checked before it is released, so this also works after an open that
// ended early, and the shared collection is given up only when no voice can be using it.
TUNE_RESULT CodecMIDI::closeInternal() {
  mSong.release();  // stops every voice through the host
  if (mChannelPool) {
    mChannelPool->release();
    mChannelPool = nullptr;
  }
  if (mTarget) {
    mTarget->release(false);
    mTarget = nullptr;
  }
  if (mChannels) {
    for (int i = 0; i < mSlotCount; ++i) mChannels[i].~ChannelI();
    TUNE_MEMORY_FREE(mChannels);
  }
  mChannels = nullptr;
  if (mSlotUsed) TUNE_MEMORY_FREE(mSlotUsed);
  mSlotUsed = nullptr;
  mSlotCount = 0;
  releaseCollection();
  mState.waveformat = nullptr;
  return TUNE_OK;
}

// Runs one song update and notes how many frames must be mixed before the next is due.
void CodecMIDI::runUpdate() {
  mSong.update();
  mSamplesLeft = mSong.samplesPerUpdate();
}

// Mixes in chunks that end where an update ends, so voice changes fall on the right frame. With
// 441 frames an update, a first read of 1000 frames mixes 441, 441 and 118 and leaves 323 for the
// next read.
TUNE_RESULT CodecMIDI::readInternal(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  const uint32_t frameBytes = static_cast<uint32_t>(soundFormatBits(mWave.format)) / 8 * 2;
  if (frameBytes == 0 || !mTarget) return TUNE_ERR_FORMAT;
  // A null buffer is allowed: the song and the mixer still move on, but no output is stored.
  if (buffer) std::memset(buffer, 0, bytes);
  uint32_t frames = bytes / frameBytes;
  auto* out = static_cast<uint8_t*>(buffer);
  auto* card = static_cast<DSPSoundCard*>(mTarget);
  if (mSamplesLeft == 0) runUpdate();
  while (frames > 0) {
    // The last update may have started or stopped voices, and their connections must be in place
    // before the chunk is mixed.
    mSongSystem->flushDSPConnectionRequests(true);
    const uint32_t chunk = std::min(mSamplesLeft, frames);
    mixSoundCard(mSongSystem, card, out, chunk, frameBytes, &mMixCounter);
    mSamplesLeft -= chunk;
    frames -= chunk;
    if (out) out += static_cast<size_t>(chunk) * frameBytes;
    if (mSamplesLeft == 0) runUpdate();
  }
  if (bytesRead) *bytesRead = bytes;
  return TUNE_OK;
}

// Seeks by running song updates without mixing them. The song's position is the end of the current
// update, so a target before that point, even within the same update, starts over from the
// beginning. With updates of 441 frames, seeking to 1000 stops at 1323 and leaves 323 frames to
// play.
TUNE_RESULT CodecMIDI::setPositionInternal(uint32_t position) {
  if (position < mSong.pcmPosition()) mSong.reset(false);
  while (mSong.pcmPosition() < position) mSong.update();
  // The update that holds the position plays on from there.
  mSamplesLeft = static_cast<uint32_t>(mSong.pcmPosition() - position);
  return TUNE_OK;
}

// Null for a voice without a slot, which the callers take as nothing to do or as a failure.
ChannelI* CodecMIDI::channelOf(MidiVoice& voice) {
  if (voice.slot < 0 || voice.slot >= mSlotCount) return nullptr;
  return &mChannels[voice.slot];
}

// Needs both a free slot and a real channel from the pool. The slot is marked only once both are
// there, so a refusal leaves nothing taken and the voice unchanged.
bool CodecMIDI::allocate(MidiVoice& voice) {
  int slot = 0;
  while (slot < mSlotCount && mSlotUsed[slot]) ++slot;
  if (slot == mSlotCount || !mChannelPool) return false;
  ChannelReal* real = nullptr;
  if (mChannelPool->allocateChannel(&real, -1, 1, nullptr, false) != TUNE_OK || !real) return false;
  ChannelI& channel = mChannels[slot];
  channel.init();
  channel.mSystem = mSongSystem;
  channel.mRealChannel[0] = real;
  channel.mNumRealChannels = 1;
  // Ties the voice to the codec's own group, and so to its target unit.
  channel.mChannelGroup = &mGroup;
  channel.mSpeakerMode = kSpeakerMode;
  mSlotUsed[slot] = true;
  voice.slot = slot;
  return true;
}

TUNE_RESULT CodecMIDI::play(MidiVoice& voice) {
  ChannelI* channel = channelOf(voice);
  SoundI* wave = nullptr;
  // The voice's wave number is the index of the subsound in the collection; a wave that is not
  // there counts as a bad file.
  if (!channel || !mCollection || mCollection->sound->getSubSound(static_cast<int>(voice.wave), &wave) != TUNE_OK ||
      !wave) {
    return TUNE_ERR_FILE_BAD;
  }
  // Played paused and unpaused through the real channel, as the tracker voices are: the channel
  // stays out of the system's own priority lists.
  return channel->play(wave, true, false, false);
}

// The flag on the channel and the state of the real channel are changed together so that they
// agree, and the flush applies any connection change at once.
void CodecMIDI::setPaused(MidiVoice& voice, bool paused) {
  ChannelI* channel = channelOf(voice);
  if (!channel || !channel->mRealChannel[0]) return;
  if (paused) {
    channel->mFlags |= ChannelI::kPaused;
  } else {
    channel->mFlags &= ~ChannelI::kPaused;
  }
  channel->mRealChannel[0]->setPaused(paused);
  mSongSystem->flushDSPConnectionRequests(true);
}

void CodecMIDI::setVolume(MidiVoice& voice, float volume) {
  if (ChannelI* channel = channelOf(voice)) channel->setVolume(volume, false);
}

void CodecMIDI::setFrequency(MidiVoice& voice, float frequency) {
  if (ChannelI* channel = channelOf(voice)) channel->setFrequency(frequency);
}

void CodecMIDI::setPan(MidiVoice& voice, float pan) {
  if (ChannelI* channel = channelOf(voice)) channel->setPan(pan, true);
}

float CodecMIDI::volume(MidiVoice& voice) {
  ChannelI* channel = channelOf(voice);
  return channel ? channel->mVolume : 0.0f;
}

bool CodecMIDI::isPlaying(MidiVoice& voice) {
  ChannelI* channel = channelOf(voice);
  ChannelReal* real = channel ? channel->mRealChannel[0] : nullptr;
  // A real channel already marked stopped is answered here without asking it.
  if (!real || (real->mFlags & ChannelReal::kStopped)) return false;
  bool playing = false;
  real->isPlaying(&playing, true);
  return playing;
}

// Frees the slot for allocate to hand out again. Setting the voice's slot to -1 makes later calls
// for it find no channel, so stopping twice does no harm.
void CodecMIDI::stop(MidiVoice& voice) {
  ChannelI* channel = channelOf(voice);
  if (!channel) return;
  channel->stopEx(ChannelI::kStopClearCallback);
  // Read after stopEx, which may have changed it, so the real channel is stopped directly only if
  // it is still there and still running.
  ChannelReal* real = channel->mRealChannel[0];
  if (real && !(real->mFlags & ChannelReal::kStopped)) stopVoiceChannel(real);
  channel->mRealChannel[0] = nullptr;
  mSlotUsed[voice.slot] = false;
  voice.slot = -1;
}

// Returns 0 when there is no collection or the wave cannot be had, so the caller must not take the
// result as a usable rate unchecked.
float CodecMIDI::defaultFrequency(uint32_t wave) {
  SoundI* sound = nullptr;
  if (!mCollection || mCollection->sound->getSubSound(static_cast<int>(wave), &sound) != TUNE_OK || !sound) return 0;
  float frequency = 0;
  sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
  return frequency;
}

void CodecMIDI::tag(const char* name, const void* data, uint32_t bytes, bool text) {
  // The channel count is the library's own tag; everything else comes from the file.
  const bool library = std::strcmp(name, "Number of channels") == 0;
  metaData(library ? kTagKindLibrary : kTagKindMidi, name, data, bytes,
           text ? TUNE_TAGDATATYPE_STRING : TUNE_TAGDATATYPE_INT, false);
}

// Fills the same static record on each call, so the pointer stays valid for the life of the
// program. The size and the construct function belong together: the memory handed to construct
// must hold a whole CodecMIDI.
const CodecDescription* CodecMIDI::getDescriptionEx() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE MIDI Codec";
  description.version = kVersion;
  description.defaultasstream = 1;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = midiOpen;
  description.close = midiClose;
  description.read = midiRead;
  description.setposition = midiSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_MIDI;
  description.mSize = sizeof(CodecMIDI);
  description.mConstruct = construct;
  description.getmusicnumchannels = midiGetChannels;
  description.setmusicchannelvolume = midiSetChannelVolume;
  description.getmusicchannelvolume = midiGetChannelVolume;
  description.setmusicspeed = midiSetSpeed;
  description.getmusicspeed = midiGetSpeed;
  return &description;
}

}  // namespace TUNE
