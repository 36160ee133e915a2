/*
 * Stores reverb settings per instance, with one record per channel, and passes the settings on to
 * a DSP unit when the instance has one. Properties take one path: setProperties() clamps and
 * stores them, then sendToUnit() writes the changed ones to the unit and informs the output.
 * init() must come first, as it sets the channel count that sizes and bounds the record arrays;
 * instance 0 gets its records there and the others when their unit is created. For 3-D reverbs,
 * zoneWeight() turns a listener's distance into weights, and ReverbBlend gathers weighted
 * properties into a single set.
 */
#include "sound/core/tune_reverbi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindReverb = 0x40000;
// 23 is 0x17: the low bits 0x07 plus 0x10, the bit of instance 0. Code that fills a record for
// another instance must replace that upper bit.
constexpr unsigned kChannelFlagsDefault = 23;
// One bit per instance, 16 << instance, so instances 0 to 3 take 0x10, 0x20, 0x40 and 0x80.
constexpr unsigned kChannelInstanceBits = 0xF0u;
constexpr int kSfxReverbKind = 18;
constexpr float kDryOff = -10000.0f;
// Levels are blended in this exponential domain and brought back with its inverse.
constexpr double kLevelToExp = 0.002;
// The inverse of the factor above, as 1 / 0.002 = 500. Changing one without the other would shift
// each blended level.
constexpr double kExpToLevel = 500.0;

template <typename T>
T clampValue(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}

// Fields not named here stay zero from the braces, so the Connection starts as null.
TUNE_REVERB_CHANNELPROPERTIES defaultChannelProperties() {
  TUNE_REVERB_CHANNELPROPERTIES record{};
  record.ObstructionLFRatio = 0.25f;
  record.OcclusionLFRatio = 1.5f;
  record.OcclusionRoomRatio = 1.0f;
  record.ExclusionLFRatio = 1.0f;
  record.RolloffFactor = 1.0f;
  record.Flags = kChannelFlagsDefault;
  return record;
}

// Brings the numeric settings into range but leaves the fields it does not name, such as Flags, as
// given. A negative Instance becomes 0, and any negative Environment becomes -1.
TUNE_REVERB_PROPERTIES clampProperties(const TUNE_REVERB_PROPERTIES& in) {
  TUNE_REVERB_PROPERTIES p = in;
  p.Instance = clampValue(p.Instance, 0, 3);
  if (p.Environment < 0) p.Environment = -1;
  p.EnvSize = clampValue(p.EnvSize, 1.0f, 100.0f);
  p.EnvDiffusion = clampValue(p.EnvDiffusion, 0.0f, 1.0f);
  p.Room = clampValue(p.Room, -10000, 0);
  p.RoomHF = clampValue(p.RoomHF, -10000, 0);
  p.RoomLF = clampValue(p.RoomLF, -10000, 0);
  p.DecayTime = clampValue(p.DecayTime, 0.1f, 20.0f);
  p.DecayHFRatio = clampValue(p.DecayHFRatio, 0.1f, 2.0f);
  p.DecayLFRatio = clampValue(p.DecayLFRatio, 0.1f, 2.0f);
  p.Reflections = clampValue(p.Reflections, -10000, 1000);
  p.ReflectionsDelay = clampValue(p.ReflectionsDelay, 0.0f, 0.3f);
  p.Reverb = clampValue(p.Reverb, -10000, 2000);
  p.ReverbDelay = clampValue(p.ReverbDelay, 0.0f, 0.1f);
  p.EchoTime = clampValue(p.EchoTime, 0.075f, 0.25f);
  p.EchoDepth = clampValue(p.EchoDepth, 0.0f, 1.0f);
  p.ModulationTime = clampValue(p.ModulationTime, 0.04f, 4.0f);
  p.ModulationDepth = clampValue(p.ModulationDepth, 0.0f, 1.0f);
  p.AirAbsorptionHF = clampValue(p.AirAbsorptionHF, -100.0f, 0.0f);
  p.HFReference = clampValue(p.HFReference, 1000.0f, 20000.0f);
  p.LFReference = clampValue(p.LFReference, 20.0f, 1000.0f);
  p.RoomRolloffFactor = clampValue(p.RoomRolloffFactor, 0.0f, 10.0f);
  p.Diffusion = clampValue(p.Diffusion, 0.0f, 100.0f);
  p.Density = clampValue(p.Density, 0.0f, 100.0f);
  return p;
}

}  // namespace

// The values are positional, so they must follow the field order of TUNE_REVERB_PROPERTIES. Room
// sits at -10000, the lowest level clampProperties() lets through.
const TUNE_REVERB_PROPERTIES& reverbPresetOff() {
  static const TUNE_REVERB_PROPERTIES kOff = {
      0,      -1, 7.5f,  1.0f, -10000, -10000, 0,     1.0f,    1.0f,   1.0f, -2602, 0.007f, {},   200,
      0.011f, {}, 0.25f, 0.0f, 0.25f,  0.0f,   -5.0f, 5000.0f, 250.0f, 0.0f, 0.0f,  0.0f,   0x33f};
  return kOff;
}

TUNE_RESULT ReverbI::init(SystemI* system, bool is3D, void* userData) {
  // Drops units, records and list membership from an earlier init, so the object can be set up
  // again. It also clears mSystem, so it has to come before the assignment below.
  release(false);
  mSystem = system;
  mUserData = userData;
  mIs3D = is3D;
  for (int i = 0; i < kNumInstances; ++i) {
    std::memset(&mInstance[i].mProperties, 0xCC, sizeof(TUNE_REVERB_PROPERTIES));
    TUNE_REVERB_PROPERTIES defaults = reverbPresetOff();
    defaults.Instance = i;
    mInstance[i].mProperties.Instance = i;
    // The units were released above, so this only clamps and stores the defaults; nothing is sent
    // yet.
    TUNE_RESULT result = setProperties(&defaults);
    if (result != TUNE_OK) return result;
  }
  // A channel's records are found by its virtual channel's index, which it keeps while it moves
  // between real and emulated voices.
  mChannelCount = system ? std::max(system->mMaxSoftwareChannels, system->mNumChannels) : 0;
  // The other instances get their records in createInstanceUnit(), so unused ones cost no memory.
  TUNE_RESULT result = allocChannelProperties(0);
  if (result != TUNE_OK) return result;
  std::memset(mPosition, 0, sizeof(mPosition));
  mMinDistance = mMaxDistance = mDistanceRange = 0.0f;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::allocChannelProperties(int instance) {
  Instance& slot = mInstance[instance];
  // Records that exist are kept with their contents. Without a system the count is 0, and having
  // no records is then not an error.
  if (slot.mChannelProperties || mChannelCount <= 0) return TUNE_OK;
  const unsigned count = static_cast<unsigned>(mChannelCount);
  slot.mChannelProperties = static_cast<TUNE_REVERB_CHANNELPROPERTIES*>(
      TUNE_MEMORY_ALLOC(count * sizeof(TUNE_REVERB_CHANNELPROPERTIES), kMemoryKindReverb));
  slot.mChannelExtra = static_cast<int*>(TUNE_MEMORY_CALLOC(count * sizeof(int), kMemoryKindReverb));
  if (!slot.mChannelProperties || !slot.mChannelExtra) return TUNE_ERR_MEMORY;
  for (unsigned c = 0; c < count; ++c) {
    slot.mChannelProperties[c] = defaultChannelProperties();
    // Swaps the default instance bit for this one's: for instance 2, 0x17 becomes 0x07 | 0x40 =
    // 0x47.
    slot.mChannelProperties[c].Flags = (slot.mChannelProperties[c].Flags & ~0xF0u) | (16u << instance);
  }
  return TUNE_OK;
}

TUNE_RESULT ReverbI::release(bool freeObject) {
  for (Instance& slot : mInstance) {
    if (slot.mChannelProperties) TUNE_MEMORY_FREE(slot.mChannelProperties);
    if (slot.mChannelExtra) TUNE_MEMORY_FREE(slot.mChannelExtra);
    slot.mChannelProperties = nullptr;
    slot.mChannelExtra = nullptr;
    if (slot.mDSP) slot.mDSP->release(false);
    slot.mDSP = nullptr;
    slot.mOutput = nullptr;
  }
  // A 3-D reverb leaving its system's list may leave the ambient reverb with nothing to blend.
  SystemI* listedIn = mIs3D && !mNode.isEmpty() ? mSystem : nullptr;
  mNode.removeNode();
  mSystem = nullptr;
  if (listedIn) listedIn->evaluateAmbientReverb();
  // Nothing may touch the object after this branch, since its memory is gone.
  if (freeObject) {
    this->~ReverbI();
    TUNE_MEMORY_FREE(this);
  }
  return TUNE_OK;
}

TUNE_RESULT ReverbI::setProperties(const TUNE_REVERB_PROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  // An instance past the last is refused before the record is clamped.
  if (properties->Instance >= kNumInstances) return TUNE_ERR_REVERB_INSTANCE;
  const TUNE_REVERB_PROPERTIES clamped = clampProperties(*properties);
  Instance& slot = mInstance[clamped.Instance];
  // Saved before the overwrite because sendToUnit() reads the new values from the slot and needs
  // the old ones to see what changed.
  const TUNE_REVERB_PROPERTIES previous = slot.mProperties;
  slot.mProperties = clamped;
  return sendToUnit(clamped.Instance, previous);
}

// Writes only parameters that differ from the previous values. Fields with no entry in the table,
// such as EchoTime, reach just the output's callback. An instance without a unit stops at once,
// and then the output is not called either.
TUNE_RESULT ReverbI::sendToUnit(int instance, const TUNE_REVERB_PROPERTIES& previous) {
  DSPI* unit = mInstance[instance].mDSP;
  if (!unit) return TUNE_OK;
  const TUNE_REVERB_PROPERTIES& p = mInstance[instance].mProperties;
  // Parameter index of the reverb unit, new value, value stored before.
  const struct {
    int index;
    float value;
    float before;
  } changes[] = {
      {1, float(p.Room), float(previous.Room)},
      {2, float(p.RoomHF), float(previous.RoomHF)},
      {3, p.RoomRolloffFactor, previous.RoomRolloffFactor},
      {4, p.DecayTime, previous.DecayTime},
      {5, p.DecayHFRatio, previous.DecayHFRatio},
      {6, float(p.Reflections), float(previous.Reflections)},
      {7, p.ReflectionsDelay, previous.ReflectionsDelay},
      {8, float(p.Reverb), float(previous.Reverb)},
      {9, p.ReverbDelay, previous.ReverbDelay},
      {10, p.Diffusion, previous.Diffusion},
      {11, p.Density, previous.Density},
      {12, p.HFReference, previous.HFReference},
      {13, float(p.RoomLF), float(previous.RoomLF)},
      {14, p.LFReference, previous.LFReference},
  };
  for (const auto& change : changes) {
    if (change.value == change.before) continue;
    TUNE_RESULT result = static_cast<TUNE_RESULT>(unit->setParameter(change.index, change.value));
    if (result != TUNE_OK) return result;
  }
  Output* output = mSystem ? mSystem->mOutput : nullptr;
  if (output && output->mDescription.reverb_setproperties) {
    // The callback gets a pointer to a copy, so it cannot change the stored properties.
    TUNE_REVERB_PROPERTIES copy = p;
    return output->mDescription.reverb_setproperties(output->state(), &copy);
  }
  return TUNE_OK;
}

// For a 3-D reverb with a system, turning the mode on asks the system for the unit of instance 0,
// and turning it off releases that unit. The ambient reverb is evaluated after either change.
TUNE_RESULT ReverbI::set3DMode(bool mode3D) {
  mMode3D = mode3D;
  if (mIs3D && mSystem) {
    if (mode3D) {
      TUNE_RESULT result = mSystem->createReverbUnit(this, 0);
      if (result != TUNE_OK) return result;
    } else {
      releaseInstanceUnit(0);
    }
    mSystem->evaluateAmbientReverb();
  }
  // Passes each instance's stored settings through setProperties() again. They equal what is
  // already stored, so a unit gets no parameter writes, but the output's callback runs for each
  // instance that has a unit.
  for (Instance& slot : mInstance) {
    TUNE_REVERB_PROPERTIES properties = slot.mProperties;
    TUNE_RESULT result = setProperties(&properties);
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

// Calling it again for an instance that has a unit succeeds and changes nothing. Otherwise the
// first registered DSP of the reverb kind is used, and entries whose lookup fails are passed over.
TUNE_RESULT ReverbI::createInstanceUnit(int instance) {
  if (instance < 0 || instance >= kNumInstances) return TUNE_ERR_REVERB_INSTANCE;
  TUNE_RESULT result = allocChannelProperties(instance);
  if (result != TUNE_OK) return result;
  Instance& slot = mInstance[instance];
  // An existing unit is success even without a system; only a unit that still has to be made needs
  // the plugin factory.
  if (slot.mDSP || !mSystem || !mSystem->mPluginFactory) return slot.mDSP ? TUNE_OK : TUNE_ERR_UNINITIALIZED;
  PluginFactory* factory = mSystem->mPluginFactory;
  int count = 0;
  factory->getNumDSPs(&count);
  TUNE_DSP_DESCRIPTION_EX* found = nullptr;
  for (int i = 0; i < count && !found; ++i) {
    uint32_t handle = 0;
    TUNE_DSP_DESCRIPTION_EX* description = nullptr;
    if (factory->getDSPHandle(i, &handle) != TUNE_OK || factory->getDSP(handle, &description) != TUNE_OK) continue;
    if (description->mKind == kSfxReverbKind) found = description;
  }
  if (!found) return TUNE_ERR_PLUGIN_MISSING;
  result = factory->createDSP(found, &slot.mDSP);
  if (result != TUNE_OK) return result;
  // Parameter 0 is the dry level, which sendToUnit() does not cover because its table starts at 1.
  // It is therefore set here, once for each new unit.
  result = static_cast<TUNE_RESULT>(slot.mDSP->setParameter(0, kDryOff));
  if (result != TUNE_OK) return result;
  // A new unit starts from its own defaults: it is given every property the instance holds.
  TUNE_REVERB_PROPERTIES unset;
  // Filled with 0xCC bytes, each field reads as a huge negative number, outside every range in
  // clampProperties(). No stored value can equal it, so sendToUnit() writes all 14 parameters.
  std::memset(&unset, 0xCC, sizeof(unset));
  return sendToUnit(instance, unset);
}

// Frees the unit but keeps the channel records and their settings, so a unit made later finds them
// again. Only their connections are cleared, as those led into the released unit.
void ReverbI::releaseInstanceUnit(int instance) {
  if (instance < 0 || instance >= kNumInstances) return;
  Instance& slot = mInstance[instance];
  if (!slot.mDSP) return;
  // The release cuts every send into the unit: the records forget them.
  slot.mDSP->release(false);
  slot.mDSP = nullptr;
  slot.mOutput = nullptr;
  for (int c = 0; slot.mChannelProperties && c < mChannelCount; ++c)
    slot.mChannelProperties[c].Connection = nullptr;
}

// Guards the record arrays: valid channels run from 0 to mChannelCount - 1. Whether the instance
// has its arrays at all is left for the caller to check.
TUNE_RESULT ReverbI::checkChannel(int instance, int channel) const {
  if (instance < 0 || instance >= kNumInstances) return TUNE_ERR_REVERB_INSTANCE;
  if (channel < 0 || channel >= mChannelCount) return TUNE_ERR_INVALID_PARAM;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::setChannelProperties(int instance, int channel, const TUNE_REVERB_CHANNELPROPERTIES* record,
                                          DSPConnectionI* connection) {
  TUNE_RESULT result = checkChannel(instance, channel);
  if (result != TUNE_OK) return result;
  if (!record) return TUNE_ERR_INVALID_PARAM;
  Instance& slot = mInstance[instance];
  if (!slot.mChannelProperties) return TUNE_ERR_REVERB_INSTANCE;
  TUNE_REVERB_CHANNELPROPERTIES& stored = slot.mChannelProperties[channel];
  // The connection in the caller's record is ignored. The stored one survives the copy unless a
  // new one is passed as its own argument.
  DSPConnectionI* kept = stored.Connection;
  stored = *record;
  // The instance bits come from the argument, not from the caller: flags 0x1F stored for instance
  // 1 become 0x0F | 0x20 = 0x2F.
  stored.Flags = (stored.Flags & ~kChannelInstanceBits) | (16u << instance);
  stored.Connection = connection ? connection : kept;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::getChannelProperties(int instance, int channel, TUNE_REVERB_CHANNELPROPERTIES* record,
                                          DSPConnectionI** connection) const {
  TUNE_RESULT result = checkChannel(instance, channel);
  if (result != TUNE_OK) return result;
  const Instance& slot = mInstance[instance];
  if (!slot.mChannelProperties) return TUNE_ERR_REVERB_INSTANCE;
  // Both outputs are optional, so a caller can ask for the connection alone.
  if (record) *record = slot.mChannelProperties[channel];
  if (connection) *connection = slot.mChannelProperties[channel].Connection;
  return TUNE_OK;
}

// Clears the stored Connection as well, unlike setChannelProperties(), which keeps it when given
// none. The extra value goes back to 0.
TUNE_RESULT ReverbI::resetChannel(int instance, int channel) {
  TUNE_RESULT result = checkChannel(instance, channel);
  if (result != TUNE_OK) return result;
  Instance& slot = mInstance[instance];
  if (!slot.mChannelProperties) return TUNE_ERR_INVALID_PARAM;
  slot.mChannelProperties[channel] = defaultChannelProperties();
  slot.mChannelProperties[channel].Flags = (kChannelFlagsDefault & ~kChannelInstanceBits) | (16u << instance);
  slot.mChannelExtra[channel] = 0;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::setChannelExtra(int instance, int channel, int value) {
  TUNE_RESULT result = checkChannel(instance, channel);
  if (result != TUNE_OK) return result;
  if (!mInstance[instance].mChannelExtra) return TUNE_ERR_INVALID_PARAM;
  mInstance[instance].mChannelExtra[channel] = value;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::getChannelExtra(int instance, int channel, int* value) const {
  TUNE_RESULT result = checkChannel(instance, channel);
  if (result != TUNE_OK) return result;
  if (!mInstance[instance].mChannelExtra || !value) return TUNE_ERR_INVALID_PARAM;
  *value = mInstance[instance].mChannelExtra[channel];
  return TUNE_OK;
}

// A null position keeps the old one, while the distances are always replaced. The range is stored
// so that zoneWeight() need not work it out on each call.
TUNE_RESULT ReverbI::set3DAttributes(const float* position, float minDistance, float maxDistance) {
  if (position) std::memcpy(mPosition, position, sizeof(mPosition));
  mMinDistance = minDistance;
  mMaxDistance = maxDistance;
  mDistanceRange = maxDistance - minDistance;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::get3DAttributes(float* position, float* minDistance, float* maxDistance) const {
  if (position) std::memcpy(position, mPosition, sizeof(mPosition));
  if (minDistance) *minDistance = mMinDistance;
  if (maxDistance) *maxDistance = mMaxDistance;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::getActive(bool* active) const {
  if (!active) return TUNE_ERR_INVALID_PARAM;
  *active = mActive;
  return TUNE_OK;
}

TUNE_RESULT ReverbI::getMemoryUsed(MemoryTracker* tracker) {
  for (Instance& slot : mInstance) {
    if (slot.mDSP) slot.mDSP->getMemoryUsed(tracker);
    if (slot.mChannelProperties) {
      MemoryTracker::add(tracker, false, kMemoryKindReverb,
                         static_cast<uint32_t>(mChannelCount * sizeof(TUNE_REVERB_CHANNELPROPERTIES)));
    }
  }
  return TUNE_OK;
}

ReverbZoneWeight ReverbI::zoneWeight(const float* listener) const {
  if (!mIs3D || !listener || mDistanceRange <= 0.0f) return {1.0f, 1.0f};
  const float dx = mPosition[0] - listener[0];
  const float dy = mPosition[1] - listener[1];
  const float dz = mPosition[2] - listener[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d <= mMinDistance) return {1.0f, 1.0f};
  if (d >= mMaxDistance) return {0.0f, 0.0f};
  const float t = (d - mMinDistance) / mDistanceRange;
  // 60 dB down across the range.
  return {std::pow(10.0f, -3.0f * t), 1.0f - t};
}

// Adds one weighted set to the running sums. Levels are summed as exponentials, so loud ones
// dominate; reference frequencies as logarithms, which blends them by ratio; the rest as plain
// values. The array orders here must match those in result().
void ReverbBlend::add(const TUNE_REVERB_PROPERTIES& p, float weight) {
  const int levels[5] = {p.Room, p.RoomHF, p.RoomLF, p.Reflections, p.Reverb};
  for (int i = 0; i < 5; ++i) mLevels[i] += weight * std::exp(kLevelToExp * levels[i]);
  const float references[2] = {p.HFReference, p.LFReference};
  for (int i = 0; i < 2; ++i) {
    // The logarithm needs a positive number, so a reference of 0 or less adds nothing.
    if (references[i] > 0.0f) mLogReferences[i] += weight * std::log(static_cast<double>(references[i]));
  }
  const float linear[7] = {p.DecayTime,         p.DecayHFRatio, p.ReflectionsDelay, p.ReverbDelay,
                           p.RoomRolloffFactor, p.Diffusion,    p.Density};
  for (int i = 0; i < 7; ++i) mLinear[i] += weight * linear[i];
}

// Adds to the Room sum alone, for a set that should affect the overall level but none of the other
// settings.
void ReverbBlend::addRoom(const TUNE_REVERB_PROPERTIES& p, float weight) {
  mLevels[0] += weight * std::exp(kLevelToExp * p.Room);
}

// Scales the sums and undoes the mapping of add(). The scale is what turns sums into means: two
// sets of weight 1 need 0.5. Rooms of 0 and -10000 then give 500 * ln(0.5), stored as -346, and HF
// references of 1000 and 4000 give 2000. Fields that are not blended keep what the caller had in
// them.
void ReverbBlend::result(float scale, TUNE_REVERB_PROPERTIES* out) const {
  int* levels[5] = {&out->Room, &out->RoomHF, &out->RoomLF, &out->Reflections, &out->Reverb};
  for (int i = 0; i < 5; ++i) {
    const double sum = scale * mLevels[i];
    *levels[i] = sum > 0.0 ? static_cast<int>(0.5 + kExpToLevel * std::log(sum)) : -10000;
  }
  // With nothing added the sum is 0 and the reference comes out as 1, below the range that
  // clampProperties() allows.
  out->HFReference = static_cast<float>(std::exp(scale * mLogReferences[0]));
  out->LFReference = static_cast<float>(std::exp(scale * mLogReferences[1]));
  float* linear[7] = {&out->DecayTime,         &out->DecayHFRatio, &out->ReflectionsDelay, &out->ReverbDelay,
                      &out->RoomRolloffFactor, &out->Diffusion,    &out->Density};
  for (int i = 0; i < 7; ++i) *linear[i] = static_cast<float>(scale * mLinear[i]);
}

// The caller picks the instance through the record's own Instance field, so it must be set before
// the call. A negative one is refused here, whereas setProperties() clamps it to 0.
TUNE_RESULT ReverbI::getProperties(TUNE_REVERB_PROPERTIES* properties) const {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  if (properties->Instance < 0 || properties->Instance >= kNumInstances) return TUNE_ERR_REVERB_INSTANCE;
  *properties = mInstance[properties->Instance].mProperties;
  return TUNE_OK;
}

}  // namespace TUNE
