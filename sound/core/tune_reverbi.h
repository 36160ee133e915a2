// The reverb object: four instances, each an "SFX Reverb" unit fed by the software channels, its
// property record and one send record per software channel. The system keeps a main and an
// ambient reverb; 3-D reverbs are linked in a list of the system.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class DSPConnectionI;
class DSPI;
class SystemI;

// 31 words; the integer levels are in millibels.
struct TUNE_REVERB_PROPERTIES {
  int Instance;        // 0..3
  int Environment;     // -1: the reverb is off
  float EnvSize;       // 1..100
  float EnvDiffusion;  // 0..1
  int Room;
  int RoomHF;
  int RoomLF;
  float DecayTime;
  float DecayHFRatio;
  float DecayLFRatio;
  int Reflections;
  float ReflectionsDelay;
  float ReflectionsPan[3];
  int Reverb;
  float ReverbDelay;
  float ReverbPan[3];
  float EchoTime;
  float EchoDepth;
  float ModulationTime;
  float ModulationDepth;
  float AirAbsorptionHF;
  float HFReference;
  float LFReference;
  float RoomRolloffFactor;
  float Diffusion;
  float Density;
  unsigned Flags;
};
static_assert(sizeof(TUNE_REVERB_PROPERTIES) == 124, "the property record is 31 words");

// How much of one channel goes into one instance (19 words and the feeding connection).
struct TUNE_REVERB_CHANNELPROPERTIES {
  int Direct, DirectHF, Room, RoomHF, Obstruction, Occlusion, Exclusion;
  float ObstructionLFRatio, OcclusionLFRatio, OcclusionRoomRatio;
  int OcclusionDirectRatioLevel;
  float ExclusionLFRatio;
  float Values[4];
  float RolloffFactor;
  unsigned Flags;
  DSPConnectionI* Connection;
};

// The reverb that is off: what the system's reverbs start with.
const TUNE_REVERB_PROPERTIES& reverbPresetOff();

class MemoryTracker;

// Where a listener stands in a 3-D reverb zone: the gain and the mix weight of the zone.
struct ReverbZoneWeight {
  float gain;
  float weight;
};

// A weighted sum of property records, turned back into one record: levels are summed as
// exp(0.002 level), reference frequencies as logarithms, the other mapped words linearly.
class ReverbBlend {
 public:
  void add(const TUNE_REVERB_PROPERTIES& properties, float weight);
  // Adds the room level only.
  void addRoom(const TUNE_REVERB_PROPERTIES& properties, float weight);
  // Writes the blended words into `out` (others untouched), each sum scaled by `scale`.
  void result(float scale, TUNE_REVERB_PROPERTIES* out) const;

 private:
  double mLevels[5] = {};  // Room, RoomHF, RoomLF, Reflections, Reverb
  double mLogReferences[2] = {};  // HFReference, LFReference
  double mLinear[7] = {};  // DecayTime, DecayHFRatio, ReflectionsDelay, ReverbDelay, RoomRolloffFactor,
                           // Diffusion, Density
};

class ReverbI {
 public:
  static constexpr int kNumInstances = 4;

  struct Instance {
    DSPI* mDSP = nullptr;
    DSPConnectionI* mOutput = nullptr;  // the unit's connection into the channel-group target
    TUNE_REVERB_CHANNELPROPERTIES* mChannelProperties = nullptr;
    int* mChannelExtra = nullptr;
    TUNE_REVERB_PROPERTIES mProperties{};
  };

  ReverbI() { mNode.mNodeData = this; }
  ReverbI(const ReverbI&) = delete;
  ReverbI& operator=(const ReverbI&) = delete;
  ~ReverbI() { release(false); }

  TUNE_RESULT init(SystemI* system, bool is3D, void* userData);
  // Frees the instances' units and send records and leaves the system's list.
  TUNE_RESULT release(bool freeObject);
  // Clamps the record, stores it in the instance its first word names and sends the changes to
  // that instance's unit.
  TUNE_RESULT setProperties(const TUNE_REVERB_PROPERTIES* properties);
  TUNE_RESULT getProperties(TUNE_REVERB_PROPERTIES* properties) const;
  // A 3-D reverb in instance mode (true) has its own unit, fed by the 3-D sounds and heard at its
  // gain at the listener; in blend mode (false) its properties join the ambient reverb's, weighted
  // by the listener's place in its zone.
  TUNE_RESULT set3DMode(bool mode3D);
  // Makes the instance's send records and its "SFX Reverb" unit when missing; a new unit is given
  // every property the instance holds.
  TUNE_RESULT createInstanceUnit(int instance);
  // Releases the instance's unit; the channels' records forget their sends into it.
  void releaseInstanceUnit(int instance);
  TUNE_RESULT setChannelProperties(int instance, int channel, const TUNE_REVERB_CHANNELPROPERTIES* record,
                                   DSPConnectionI* connection);
  TUNE_RESULT getChannelProperties(int instance, int channel, TUNE_REVERB_CHANNELPROPERTIES* record,
                                   DSPConnectionI** connection) const;
  TUNE_RESULT resetChannel(int instance, int channel);
  TUNE_RESULT setChannelExtra(int instance, int channel, int value);
  TUNE_RESULT getChannelExtra(int instance, int channel, int* value) const;
  TUNE_RESULT set3DAttributes(const float* position, float minDistance, float maxDistance);
  TUNE_RESULT get3DAttributes(float* position, float* minDistance, float* maxDistance) const;
  TUNE_RESULT getActive(bool* active) const;
  TUNE_RESULT getMemoryUsed(MemoryTracker* tracker);
  // The zone's gain and mix weight for a listener at `listener`.
  ReverbZoneWeight zoneWeight(const float* listener) const;

  bool hasUnit(int instance) const {
    return instance >= 0 && instance < kNumInstances && mInstance[instance].mDSP;
  }

  LinkedListNode mNode;
  Instance mInstance[kNumInstances];
  SystemI* mSystem = nullptr;
  bool mMode3D = false;
  bool mIs3D = false;
  bool mActive = false;
  void* mUserData = nullptr;
  float mPosition[3] = {};
  float mMinDistance = 0.0f;
  float mMaxDistance = 0.0f;
  float mDistanceRange = 0.0f;
  float mLevel = 1.0f;  // in instance mode: the gain at the listener its unit is heard at

 private:
  TUNE_RESULT allocChannelProperties(int instance);
  TUNE_RESULT checkChannel(int instance, int channel) const;
  TUNE_RESULT sendToUnit(int instance, const TUNE_REVERB_PROPERTIES& previous);
  int mChannelCount = 0;
};

}  // namespace TUNE
