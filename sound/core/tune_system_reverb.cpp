// The system's reverbs: the main reverb's four instances, the ambient reverb and the 3-D reverbs.
// An instance that is switched on gets an "SFX Reverb" unit feeding the channel-group target, and
// every playing channel sends to it. Each update weighs the 3-D reverbs at the listener: one in
// instance mode is heard at its zone's gain, those in blend mode are mixed into the ambient
// reverb's properties by their zones' weights.
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindReverb = kMemoryKindNormal;
// A zone weighing less than this adds nothing to the blend.
constexpr float kSmallestWeight = 0.001f;
constexpr int kRoomOff = -10000;

ReverbI* reverbOf(LinkedListNode* node) {
  return static_cast<ReverbI*>(node->mNodeData);
}

}  // namespace

TUNE_RESULT SystemI::createReverbUnit(ReverbI* reverb, int instance) {
  if (!reverb) return TUNE_ERR_INVALID_PARAM;
  if (!mDSPChannelGroupTarget) return TUNE_ERR_UNINITIALIZED;
  if (reverb->hasUnit(instance)) return TUNE_OK;
  TUNE_RESULT result = reverb->createInstanceUnit(instance);
  ReverbI::Instance& slot = reverb->mInstance[instance];
  if (result == TUNE_OK) {
    slot.mDSP->setFlags(kDSPFlagActive);
    result = static_cast<TUNE_RESULT>(mDSPChannelGroupTarget->addInput(slot.mDSP, &slot.mOutput));
  }
  if (result != TUNE_OK) {
    reverb->releaseInstanceUnit(instance);
    return result;
  }
  // The unit's block reaches the target channel for channel, whatever level it is heard at later.
  slot.mOutput->setUnity();
  slot.mOutput->mLevelsSet = 1;
  reverb->mLevel = 1.0f;
  // Every playing channel sends to the new unit: its record for the instance is set once more.
  const int recordInstance = reverb == &mReverbGlobal ? instance : 0;
  for (LinkedListNode* n = mChannelUsedHead.mNodeNext; n != &mChannelUsedHead; n = n->mNodeNext) {
    auto* channel = static_cast<ChannelI*>(n->mNodeData);
    TUNE_REVERB_CHANNELPROPERTIES record{};
    record.Flags = 0x10u << recordInstance;
    if (channel->getReverbProperties(&record) == TUNE_OK) channel->setReverbProperties(&record);
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::setReverbProperties(const TUNE_REVERB_PROPERTIES* properties, bool force) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  const int instance = properties->Instance;
  if (instance < 0 || instance >= ReverbI::kNumInstances) return TUNE_ERR_REVERB_INSTANCE;
  if (!mReverbGlobal.hasUnit(instance) && mSoftware && (force || properties->Environment != -1)) {
    // Without a unit the properties are kept for when one can be made.
    createReverbUnit(&mReverbGlobal, instance);
  }
  return mReverbGlobal.setProperties(properties);
}

TUNE_RESULT SystemI::setReverbAmbientProperties(const TUNE_REVERB_PROPERTIES* properties, bool force) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  if (!mDSPChannelGroupTarget) return TUNE_ERR_UNINITIALIZED;
  if (!mReverbAmbient.hasUnit(0) && (force || properties->Environment != -1)) {
    createReverbUnit(&mReverbAmbient, 0);
  }
  TUNE_REVERB_PROPERTIES ambient = *properties;
  ambient.Instance = 0;
  return mReverbAmbient.setProperties(&ambient);
}

TUNE_RESULT SystemI::setAmbientReverbActive(bool active) {
  mAmbientReverbActive = active;
  if (!active) mReverbAmbient.releaseInstanceUnit(0);
  return TUNE_OK;
}

TUNE_RESULT SystemI::setAmbientPreset(const TUNE_REVERB_PROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  mAmbientProperties = *properties;
  return evaluateAmbientReverb();
}

TUNE_RESULT SystemI::getAmbientPreset(TUNE_REVERB_PROPERTIES* properties) const {
  if (properties) *properties = mAmbientProperties;
  return TUNE_OK;
}

TUNE_RESULT SystemI::getAmbientReverbActive(bool* active) const {
  if (active) *active = mAmbientReverbActive;
  return TUNE_OK;
}

TUNE_RESULT SystemI::evaluateAmbientReverb() {
  int blending = 0;
  count3DReverbs(nullptr, &blending);
  return setAmbientReverbActive(mAmbientProperties.Environment != -1 || blending > 0);
}

TUNE_RESULT SystemI::createReverb(ReverbI** reverb) {
  if (!reverb) return TUNE_ERR_INVALID_PARAM;
  *reverb = nullptr;
  if (!mInitialised) return TUNE_ERR_UNINITIALIZED;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(ReverbI), kMemoryKindReverb);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* made = new (memory) ReverbI();
  TUNE_RESULT result = made->init(this, true, nullptr);
  if (result != TUNE_OK) {
    made->release(true);
    return result;
  }
  made->mActive = true;
  made->mNode.addBefore(&mReverb3DHead.mNode);
  *reverb = made;
  return evaluateAmbientReverb();
}

TUNE_RESULT SystemI::count3DReverbs(int* instanceMode, int* blendMode) const {
  int instances = 0, blends = 0;
  for (const LinkedListNode* n = mReverb3DHead.mNode.mNodeNext; n != &mReverb3DHead.mNode; n = n->mNodeNext) {
    ++(static_cast<const ReverbI*>(n->mNodeData)->mMode3D ? instances : blends);
  }
  if (instanceMode) *instanceMode = instances;
  if (blendMode) *blendMode = blends;
  return TUNE_OK;
}

TUNE_RESULT SystemI::update3DReverbs() {
  const float* listener = mListener[0].mPosition;
  ReverbBlend blend;
  float weights = 0.0f;
  for (LinkedListNode* n = mReverb3DHead.mNode.mNodeNext; n != &mReverb3DHead.mNode; n = n->mNodeNext) {
    ReverbI* reverb = reverbOf(n);
    if (!reverb->mActive) continue;
    ReverbZoneWeight zone = reverb->zoneWeight(listener);
    if (zone.gain > 0.0f) {
      // Walls between the listener and the zone hold its reverb back.
      float direct = 0.0f, occlusion = 0.0f;
      getGeometryOcclusion(listener, reverb->mPosition, &direct, &occlusion);
      zone.gain *= 1.0f - occlusion;
      zone.weight *= 1.0f - occlusion;
    }
    if (reverb->mMode3D) {
      ReverbI::Instance& slot = reverb->mInstance[0];
      if (slot.mOutput && zone.gain != reverb->mLevel) {
        reverb->mLevel = zone.gain;
        slot.mOutput->setMix(zone.gain);
      }
    } else if (zone.weight >= kSmallestWeight) {
      blend.add(reverb->mInstance[0].mProperties, zone.weight);
      weights += zone.weight;
    }
  }
  if (!mAmbientReverbActive) return TUNE_OK;
  if (weights <= 0.0f) return setReverbAmbientProperties(&mAmbientProperties, true);
  if (weights < 1.0f) {
    // The rest of the weight is the ambient preset's; one that is off adds a silent room.
    TUNE_REVERB_PROPERTIES ambient = mAmbientProperties;
    if (ambient.Environment == -1) ambient.Room = kRoomOff;
    blend.add(ambient, 1.0f - weights);
    weights = 1.0f;
  }
  TUNE_REVERB_PROPERTIES blended = mAmbientProperties;
  blend.result(1.0f / weights, &blended);
  // Some zone is heard: the blend is on whatever the ambient preset says.
  if (blended.Environment == -1) blended.Environment = 0;
  return setReverbAmbientProperties(&blended, true);
}

}  // namespace TUNE
