// The records a unit's maker supplies: the unit description (name, channels, callbacks) and the
// parameter descriptions, and the state record handed to every callback.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"

namespace TUNE {

class DSPI;
class MemoryTracker;

// Passed to every description callback; `instance` is the unit, re-stored before each call.
struct TUNE_DSP_STATE {
  DSPI* instance;
  void* plugindata;
  uint32_t speakermask;
};

typedef int (*TUNE_DSP_CREATECALLBACK)(TUNE_DSP_STATE* state);
typedef int (*TUNE_DSP_RELEASECALLBACK)(TUNE_DSP_STATE* state);
typedef int (*TUNE_DSP_RESETCALLBACK)(TUNE_DSP_STATE* state);
typedef int (*TUNE_DSP_READCALLBACK)(TUNE_DSP_STATE* state, float* in, float* out, unsigned length,
                                     int inChannels, int outChannels);
typedef int (*TUNE_DSP_SETPOSITIONCALLBACK)(TUNE_DSP_STATE* state, unsigned position);
typedef int (*TUNE_DSP_SETPARAMCALLBACK)(TUNE_DSP_STATE* state, int index, float value);
// `valueText` is a buffer of 32 bytes.
typedef int (*TUNE_DSP_GETPARAMCALLBACK)(TUNE_DSP_STATE* state, int index, float* value, char* valueText);
typedef int (*TUNE_DSP_DIALOGCALLBACK)(TUNE_DSP_STATE* state, void* window, int show);
typedef int (*TUNE_DSP_MEMORYUSEDCALLBACK)(TUNE_DSP_STATE* state, MemoryTracker* tracker);
typedef int (*TUNE_DSP_UPDATECALLBACK)(TUNE_DSP_STATE* state);

// One parameter of an effect unit (48 bytes in the static tables).
struct TUNE_DSP_PARAMETERDESC {
  float min;
  float max;
  float defaultval;
  char name[16];
  char label[16];
  const char* description;
};

enum DSPCategory : int {
  kDSPCategoryFilter = 0,
  kDSPCategoryCodecMPEG = 1,
  kDSPCategoryCodecADPCM = 2,
  kDSPCategoryCodecRaw = 5,
  kDSPCategorySoundCard = 6,
  kDSPCategoryWaveTable = 7,
  kDSPCategoryResampler = 8,
  kDSPCategoryLast = 8,
};

struct TUNE_DSP_DESCRIPTION_EX {
  char name[32];
  uint32_t version;
  int32_t channels;  // 0 = follows the input
  TUNE_DSP_CREATECALLBACK create;
  TUNE_DSP_RELEASECALLBACK release;
  TUNE_DSP_RESETCALLBACK reset;
  TUNE_DSP_READCALLBACK read;
  TUNE_DSP_SETPOSITIONCALLBACK setposition;
  int32_t numparameters;
  const TUNE_DSP_PARAMETERDESC* paramdesc;
  TUNE_DSP_SETPARAMCALLBACK setparameter;
  TUNE_DSP_GETPARAMCALLBACK getparameter;
  TUNE_DSP_DIALOGCALLBACK config;
  int32_t configwidth;
  int32_t configheight;
  void* userdata;
  // Links the record into the plug-in registry's list of descriptions.
  LinkedListNode* mNodeNext;
  LinkedListNode* mNodePrev;
  void* mNodeData;
  int32_t mFormat;
  int32_t mKind;
  int32_t mSize;
  int32_t mCategory;
  int32_t mBlockFrames;
  uint32_t mReserved;
  DSPI* mWatch;
  TUNE_DSP_MEMORYUSEDCALLBACK getmemoryused;
  TUNE_DSP_UPDATECALLBACK update;
};

}  // namespace TUNE
