// The unit base: construction, description, parameters, defaults and the queued graph changes.
#include "sound/dsp/tune_dspi.h"

#include <cmath>
#include <cstring>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace TUNE {

namespace {

// Text buffer handed to a getparameter callback, and the most of it a caller gets.
constexpr int kParameterTextBytes = 32;
// Counts the terminator, so a caller sees at most 15 characters of a parameter's text, however
// large its own buffer is.
constexpr int kParameterTextCopied = 16;

// Copies at most `capacity` bytes, always terminated; a null destination or no room copies nothing.
void copyText(char* destination, const char* source, int capacity) {
  if (!destination || capacity <= 0) return;
  int i = 0;
  // One byte stays free for the terminator: with a capacity of 4, "gain" comes out as "gai". A
  // null source gives an empty string.
  for (; source && i < capacity - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = '\0';
}

}  // namespace

DSPI::DSPI() : mMemory(gGlobal) {
  // The list node points back at its unit, so code walking the system's list can get from a node
  // to the unit that owns it.
  mNode.mNodeData = this;
  mState.instance = this;
}

// The destructor is virtual, so a derived unit is torn down in full before its memory goes back.
// The unit must have come from the matching allocator, and no member may be touched after this
// call.
void DSPI::destroy() {
  this->~DSPI();
  TUNE_DSP_FREE(this);
}

int DSPI::getMemoryUsedImpl(MemoryTracker* tracker) {
  // sizeof(*this) is fixed at compile time and gives the size of the base alone. A larger derived
  // unit is counted in full only if its description carries the real size in mSize.
  size_t size = mDescription.mSize > 0 ? static_cast<size_t>(mDescription.mSize) : sizeof(*this);
  dspTrackMemory(tracker, kMemoryKindUnits, size);
  // Only an own mix buffer is charged to the unit; a shared buffer of its tree level is not.
  if (mHasBuffer && mSystem) dspTrackMemory(tracker, kMemoryKindUnits, mSystem->mixBufferBytes());
  if (mDescription.getmemoryused) return mDescription.getmemoryused(callbackState(), tracker);
  return TUNE_OK;
}

int DSPI::getMemoryUsed(MemoryTracker* tracker) {
  return dspMemoryUsedOnce(*this, mMemoryTrackerVisited, tracker);
}

// The base has no sound to produce. execute() forwards here, so a unit that overrides neither
// method fails with TUNE_ERR_INTERNAL when it is pulled.
int DSPI::read(float**, int*, unsigned*, int, int, unsigned) {
  return TUNE_ERR_INTERNAL;
}

int DSPI::execute(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                  unsigned tick) {
  return read(out, outChannels, length, speakerMode, numChannels, tick);
}

// Every check comes before the copy, so a refused description leaves the current one and the
// unit's state as they were.
int DSPI::setDescription(const TUNE_DSP_DESCRIPTION_EX* description) {
  if (!description || description->channels < 0 || description->mCategory < 0 ||
      description->mCategory > kDSPCategoryLast) {
    return TUNE_ERR_INVALID_PARAM;
  }
  switch (description->mCategory) {
    // A filter may declare 0 channels. The upper limit belongs to the system, so it is checked
    // only once the unit has one.
    case kDSPCategoryFilter:
      if (mSystem && description->channels > mSystem->mMaxInputChannels) return TUNE_ERR_TOOMANYCHANNELS;
      break;
    case kDSPCategorySoundCard:
    case kDSPCategoryWaveTable:
      break;
    // A resampler must declare 0 channels, while the categories under default must declare at
    // least one; negative counts were refused above.
    case kDSPCategoryResampler:
      if (description->channels != 0) return TUNE_ERR_INVALID_PARAM;
      break;
    default:
      if (description->channels == 0) return TUNE_ERR_INVALID_PARAM;
      break;
  }
  mDescription = *description;
  // A new description starts the unit over: the tick, the active and inserted marks and the peak
  // channel count from the old one no longer apply.
  mTick = 0;
  clearFlags(kDSPFlagActive | kDSPFlagInserted);
  mState.speakermask = 0xFFFFFFFFu;
  mNumPeakChannels = 0;
  return TUNE_OK;
}

// The recursive form goes depth first, so the inputs are moved before this unit's own callback
// runs. It queries the lists with locking on, so the caller must hold neither graph lock. The
// first error ends the walk, and inputs already moved keep their new position.
int DSPI::setPosition(unsigned position, bool recursive) {
  if (recursive) {
    int count = 0;
    int result = getNumInputs(&count, true);
    if (result != TUNE_OK) return result;
    for (int i = 0; i < count; ++i) {
      DSPI* input = nullptr;
      result = getInput(i, &input, nullptr, true);
      if (result != TUNE_OK) return result;
      result = input->setPosition(position, true);
      if (result != TUNE_OK) return result;
    }
  }
  if (mDescription.setposition) return mDescription.setposition(callbackState(), position);
  return TUNE_OK;
}

// The unit leaves the system's list at once in both forms; only the disconnection and the freeing
// can wait for a flush. Without a system there is no queue, so a deferred release is carried out
// immediately.
int DSPI::release(bool deferred) {
  mNode.removeNode();
  mIndex = -1;
  if (deferred && mSystem) {
    return mSystem->queueRequest(kDSPRequestRelease, this, nullptr, nullptr, 0);
  }
  // Queued requests hold plain unit pointers, so they are flushed before releaseInternal() frees
  // this unit.
  if (mSystem) mSystem->flushDSPConnectionRequests(true, this);
  return releaseInternal(true, mSystem != nullptr);
}

int DSPI::getSystemObject(DSPGraph** system) {
  if (!system) return TUNE_ERR_INVALID_PARAM;
  *system = mSystem;
  return TUNE_OK;
}

int DSPI::addInput(DSPI* input, DSPConnectionI** connection) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  // Asks for the loop check and gives no level source, so the new connection starts from its reset
  // levels.
  return addInputQueued(input, true, nullptr, connection);
}

int DSPI::reset() {
  if (!mDescription.reset) return TUNE_ERR_UNSUPPORTED;
  return mDescription.reset(callbackState());
}

int DSPI::setParameter(int index, float value) {
  if (!mDescription.setparameter) return TUNE_ERR_UNSUPPORTED;
  if (index < 0 || index >= mDescription.numparameters || !mDescription.paramdesc)
    return TUNE_ERR_INVALID_PARAM;
  // A NaN cannot be clamped into the range.
  if (std::isnan(value)) return TUNE_ERR_INVALID_FLOAT;
  // Out-of-range values are clamped without an error: with a range of 0 to 10, a value of 12
  // reaches the callback as 10.
  const TUNE_DSP_PARAMETERDESC& parameter = mDescription.paramdesc[index];
  if (value < parameter.min) value = parameter.min;
  if (value > parameter.max) value = parameter.max;
  return mDescription.setparameter(callbackState(), index, value);
}

// Unlike setParameter(), this needs no parameter table, as the value and text come from the
// callback. The outputs are written only after the callback succeeds, and either may be null.
int DSPI::getParameter(int index, float* value, char* valueText, int valueTextLength) {
  if (!mDescription.getparameter) return TUNE_ERR_UNSUPPORTED;
  if (index < 0 || index >= mDescription.numparameters) return TUNE_ERR_INVALID_PARAM;
  // Starts zeroed, so a callback that writes no text yields an empty string.
  char text[kParameterTextBytes] = {};
  float current = 0.0f;
  int result = mDescription.getparameter(callbackState(), index, &current, text);
  if (result != TUNE_OK) return result;
  // Ends the text even if the callback filled all 32 bytes.
  text[kParameterTextBytes - 1] = '\0';
  if (value) *value = current;
  // The smaller limit wins: a caller length of 8 gives up to 7 characters, a length of 64 gives up
  // to 15.
  int capacity = valueTextLength < kParameterTextCopied ? valueTextLength : kParameterTextCopied;
  copyText(valueText, text, capacity);
  return TUNE_OK;
}

int DSPI::getNumParameters(int* count) {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mDescription.numparameters;
  return TUNE_OK;
}

// textLength covers descriptionText only. The name and label copies are as long as the
// description's own fields, so those two buffers must be at least that large.
int DSPI::getParameterInfo(int index, char* name, char* label, char* descriptionText, int textLength,
                           float* min, float* max) {
  if (index < 0 || index >= mDescription.numparameters || !mDescription.paramdesc)
    return TUNE_ERR_INVALID_PARAM;
  const TUNE_DSP_PARAMETERDESC& parameter = mDescription.paramdesc[index];
  if (name) {
    std::memcpy(name, parameter.name, sizeof(parameter.name));
    name[sizeof(parameter.name) - 1] = '\0';
  }
  if (label) {
    std::memcpy(label, parameter.label, sizeof(parameter.label));
    label[sizeof(parameter.label) - 1] = '\0';
  }
  copyText(descriptionText, parameter.description ? parameter.description : "", textLength);
  if (min) *min = parameter.min;
  if (max) *max = parameter.max;
  return TUNE_OK;
}

int DSPI::showConfigDialog(void* window, bool show) {
  if (!mDescription.config) return TUNE_ERR_UNSUPPORTED;
  return mDescription.config(callbackState(), window, show ? 1 : 0);
}

int DSPI::getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight) {
  // Copies the whole fixed-size field whatever the length of the name, so the caller's buffer must
  // hold sizeof(mDescription.name) bytes.
  if (name) {
    std::memcpy(name, mDescription.name, sizeof(mDescription.name));
    name[sizeof(mDescription.name) - 1] = '\0';
  }
  if (version) *version = mDescription.version;
  if (channels) *channels = mDescription.channels;
  if (configWidth) *configWidth = mDescription.configwidth;
  if (configHeight) *configHeight = mDescription.configheight;
  return TUNE_OK;
}

int DSPI::getKind(int* kind) {
  if (kind) *kind = mDescription.mKind;
  return TUNE_OK;
}

// Volume is held to 0..1, pan to -1..1 and priority to 0..256, so a volume of 1.5 is stored as 1.
// The frequency is stored as given.
int DSPI::setDefaults(float frequency, float volume, float pan, int priority) {
  if (volume > 1.0f) volume = 1.0f;
  if (volume < 0.0f) volume = 0.0f;
  if (pan > 1.0f) pan = 1.0f;
  if (pan < -1.0f) pan = -1.0f;
  if (priority > 256) priority = 256;
  if (priority < 0) priority = 0;
  mDefaultFrequency = frequency;
  mDefaultVolume = volume;
  mDefaultPan = pan;
  mDefaultPriority = priority;
  return TUNE_OK;
}

int DSPI::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
  if (frequency) *frequency = mDefaultFrequency;
  if (volume) *volume = mDefaultVolume;
  if (pan) *pan = mDefaultPan;
  if (priority) *priority = mDefaultPriority;
  return TUNE_OK;
}

// The base holds no history buffer, so there is nothing to give back. releaseInternal() calls this
// on every unit, which makes it the place for a buffering unit to return its own.
int DSPI::stopBuffering() {
  return TUNE_OK;
}

int DSPI::setRate(int rate) {
  mRate = rate;
  return TUNE_OK;
}

int DSPI::getRate(int* rate) {
  if (!rate) return TUNE_ERR_INVALID_PARAM;
  *rate = mRate;
  return TUNE_OK;
}

int DSPI::setUserData(void* data) {
  // The pointer lives inside the description, so a later setDescription() replaces it with the one
  // in the new description.
  mDescription.userdata = data;
  return TUNE_OK;
}

int DSPI::getUserData(void** data) {
  if (!data) return TUNE_ERR_INVALID_PARAM;
  *data = mDescription.userdata;
  return TUNE_OK;
}

// Takes the connection from the pool now but leaves the joining to the flush. The caller can thus
// hold the connection before the two units appear in each other's lists.
int DSPI::addInputQueued(DSPI* input, bool checkLoop, DSPConnectionI* levelSource,
                         DSPConnectionI** connection) {
  if (!input) return TUNE_ERR_INVALID_PARAM;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  // These checks report a bad pairing to the caller straight away. addInputInternal() repeats
  // them, because the graph may change before the request is carried out.
  if (category() == kDSPCategoryResampler && input->mNumOutputs > 0) return TUNE_ERR_DSP_CONNECTION;
  if (input->category() == kDSPCategorySoundCard) return TUNE_ERR_DSP_CONNECTION;
  DSPConnectionI* made = nullptr;
  int result = mSystem->mDSPConnectionPool.alloc(&made, true);
  if (result != TUNE_OK) return result;
  // Levels have to be set here: addInputInternal() resets only a connection it took from the pool
  // itself, so the ones copied now survive until the units are joined.
  if (levelSource) {
    made->copyLevels(*levelSource);
  } else {
    made->reset();
  }
  int kind = checkLoop ? kDSPRequestAddInputChecked : kDSPRequestAddInput;
  result = mSystem->queueRequest(kind, this, input, made, 0);
  if (result != TUNE_OK) {
    // No request refers to the connection, so it goes back to the pool here or it would be lost.
    mSystem->mDSPConnectionPool.free(made, true);
    return result;
  }
  if (connection) *connection = made;
  return TUNE_OK;
}

int DSPI::insertInputBetween(DSPI* unit, int inputIndex, bool keepChain, DSPConnectionI** connection) {
  if (!unit) return TUNE_ERR_INVALID_PARAM;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  DSPConnectionI* made = nullptr;
  int result = mSystem->mDSPConnectionPool.alloc(&made, true);
  if (result != TUNE_OK) return result;
  made->reset();
  // keepChain decides where the old input ends up: below the last unit of a chain of inserted
  // units, or directly below `unit`.
  int kind = keepChain ? kDSPRequestInsertInputKeepChain : kDSPRequestInsertInput;
  result = mSystem->queueRequest(kind, this, unit, made, inputIndex, 0, kDSPFlagInserted);
  if (result != TUNE_OK) {
    mSystem->mDSPConnectionPool.free(made, true);
    return result;
  }
  if (connection) *connection = made;
  return TUNE_OK;
}

int DSPI::disconnectAll(bool inputs, bool outputs) {
  // Nothing to cut counts as success, even for a unit without a system.
  if (!inputs && !outputs) return TUNE_OK;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  int kind = inputs && outputs ? kDSPRequestDisconnectAll
                               : (inputs ? kDSPRequestDisconnectInputs : kDSPRequestDisconnectOutputs);
  // Only cutting the outputs marks a pending disconnection; cutting the inputs alone passes no
  // flag.
  unsigned flags = outputs ? static_cast<unsigned>(kDSPFlagPending) : 0u;
  return mSystem->queueRequest(kind, this, nullptr, nullptr, 0, flags);
}

int DSPI::disconnectFrom(DSPI* unit, DSPConnectionI* connection) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  if (unit)
    return mSystem->queueRequest(kDSPRequestDisconnectFrom, this, unit, connection, 0, 0, kDSPFlagPending);
  return mSystem->queueRequest(kDSPRequestDisconnectFrom, this, nullptr, connection, 0, kDSPFlagPending);
}

int DSPI::allocHistoryBuffer(float** buffer, int blocks) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  return mSystem->mHistoryBufferPool.alloc(buffer, blocks);
}

int DSPI::freeHistoryBuffer(float* buffer) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  return mSystem->mHistoryBufferPool.free(buffer);
}

// Walks the input lists without a lock, so the caller must keep the graph from changing meanwhile.
// A unit with two readers is stamped twice with the same tick, which does no harm, but a loop in
// the graph would never end.
void DSPI::setTickRecursive(unsigned tick) {
  mTick = tick;
  for (LinkedListNode* n = mInputHead.mNodeNext; n != &mInputHead; n = n->mNodeNext) {
    DSPI* input = static_cast<DSPConnectionI*>(n->mNodeData)->mInputUnit;
    if (input) input->setTickRecursive(tick);
  }
}

}  // namespace TUNE
