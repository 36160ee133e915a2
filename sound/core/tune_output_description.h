// The record that describes an output plugin (a device, silence, a WAV file) and the state record
// handed to each of its operations. The plugin registry keeps copies of these records; the system
// makes an output object from one and calls its operations in a fixed order.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

struct TUNE_OS_LIBRARY;

namespace TUNE {
class Output;
class SoundI;
struct RecordingInfo;
}

struct TUNE_OUTPUT_STATE;

typedef TUNE_RESULT (*TUNE_OUTPUT_READFROMMIXER)(TUNE_OUTPUT_STATE* state, void* buffer, unsigned frames);

// Passed to every operation of an output. `plugindata` belongs to the plugin; `readfrommixer`
// renders the mix (set by the system before the output is started).
struct TUNE_OUTPUT_STATE {
  void* plugindata;
  TUNE_OUTPUT_READFROMMIXER readfrommixer;
  TUNE::Output* output;  // the object that owns this state
};

typedef TUNE_RESULT (*TUNE_OUTPUT_GETNUMDRIVERSCALLBACK)(TUNE_OUTPUT_STATE* state, int* numDrivers);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETDRIVERNAMECALLBACK)(TUNE_OUTPUT_STATE* state, int id, char* name,
                                                         int nameLength);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETDRIVERCAPSCALLBACK)(TUNE_OUTPUT_STATE* state, int id, unsigned* caps);
// `rate` and `format` may be changed by the output.
typedef TUNE_RESULT (*TUNE_OUTPUT_INITCALLBACK)(TUNE_OUTPUT_STATE* state, int selectedDriver, unsigned flags,
                                                int* rate, int channels, int* format, int blockLength,
                                                int numBlocks, void* extraDriverData);
// As init, and the speaker mode may be changed too.
typedef TUNE_RESULT (*TUNE_OUTPUT_INITEXCALLBACK)(TUNE_OUTPUT_STATE* state, int selectedDriver,
                                                  unsigned flags, int* rate, int* speakerMode, int* format,
                                                  int blockLength, int numBlocks, void* extraDriverData);
typedef TUNE_RESULT (*TUNE_OUTPUT_CALLBACK)(TUNE_OUTPUT_STATE* state);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETHANDLECALLBACK)(TUNE_OUTPUT_STATE* state, void** handle);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETPOSITIONCALLBACK)(TUNE_OUTPUT_STATE* state, unsigned* frames);
typedef TUNE_RESULT (*TUNE_OUTPUT_LOCKCALLBACK)(TUNE_OUTPUT_STATE* state, unsigned offset, unsigned length,
                                                void** pointer1, void** pointer2, unsigned* length1,
                                                unsigned* length2);
typedef TUNE_RESULT (*TUNE_OUTPUT_UNLOCKCALLBACK)(TUNE_OUTPUT_STATE* state, void* pointer1, void* pointer2,
                                                  unsigned length1, unsigned length2);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETDRIVERINFOCALLBACK)(TUNE_OUTPUT_STATE* state, int id, char* name,
                                                         int nameLength, void* guid);
typedef TUNE_RESULT (*TUNE_OUTPUT_GETSAMPLEMAXCHANNELSCALLBACK)(TUNE_OUTPUT_STATE* state, unsigned mode,
                                                                int format, int* maxChannels);
// Recording: start into a sound (loop flag), stop, the device's write position in its record
// buffer (frames), and a byte range of that buffer mapped as one or two pieces.
typedef TUNE_RESULT (*TUNE_OUTPUT_RECORDSTARTCALLBACK)(TUNE_OUTPUT_STATE* state, TUNE::RecordingInfo* recording,
                                                       TUNE::SoundI* sound, int loop);
typedef TUNE_RESULT (*TUNE_OUTPUT_RECORDSTOPCALLBACK)(TUNE_OUTPUT_STATE* state, TUNE::RecordingInfo* recording);
typedef TUNE_RESULT (*TUNE_OUTPUT_RECORDGETPOSITIONCALLBACK)(TUNE_OUTPUT_STATE* state,
                                                             TUNE::RecordingInfo* recording, unsigned* position);
typedef TUNE_RESULT (*TUNE_OUTPUT_RECORDLOCKCALLBACK)(TUNE_OUTPUT_STATE* state, TUNE::RecordingInfo* recording,
                                                      unsigned offset, unsigned length, void** pointer1,
                                                      void** pointer2, unsigned* length1, unsigned* length2);
typedef TUNE_RESULT (*TUNE_OUTPUT_RECORDUNLOCKCALLBACK)(TUNE_OUTPUT_STATE* state, TUNE::RecordingInfo* recording,
                                                        void* pointer1, void* pointer2, unsigned length1,
                                                        unsigned length2);
// Operations whose callers live elsewhere (extended driver queries, hardware samples, recording,
// hardware reverb, memory statistics) share this untyped slot shape until those callers exist.
typedef TUNE_RESULT (*TUNE_OUTPUT_OTHERCALLBACK)(TUNE_OUTPUT_STATE* state, ...);

struct TUNE_OUTPUT_DESCRIPTION_EX {
  const char* name;
  uint32_t version;
  int32_t polling;  // non-zero: driven by the polled mixer (getposition, lock, unlock)
  TUNE_OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
  TUNE_OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
  TUNE_OUTPUT_GETDRIVERCAPSCALLBACK getdrivercaps;
  TUNE_OUTPUT_INITCALLBACK init;
  TUNE_OUTPUT_CALLBACK close;
  TUNE_OUTPUT_CALLBACK update;
  TUNE_OUTPUT_GETHANDLECALLBACK gethandle;
  TUNE_OUTPUT_GETPOSITIONCALLBACK getposition;
  TUNE_OUTPUT_LOCKCALLBACK lock;
  TUNE_OUTPUT_UNLOCKCALLBACK unlock;
  void* mNodeNext;
  void* mNodePrev;
  void* mNodeData;
  int32_t mType;
  int32_t mSize;
  TUNE_OS_LIBRARY* mModule;
  uint32_t mHandle;
  TUNE_OUTPUT_GETSAMPLEMAXCHANNELSCALLBACK getsamplemaxchannels;
  TUNE_OUTPUT_GETDRIVERINFOCALLBACK getdriverinfo;
  TUNE_OUTPUT_OTHERCALLBACK getdriverinfow;
  TUNE_OUTPUT_OTHERCALLBACK getdrivercapsex;
  TUNE_OUTPUT_OTHERCALLBACK getdrivercapsex2;
  TUNE_OUTPUT_INITEXCALLBACK initex;
  TUNE_OUTPUT_CALLBACK start;
  TUNE_OUTPUT_CALLBACK stop;
  TUNE_OUTPUT_CALLBACK updatefinished;
  TUNE_OUTPUT_OTHERCALLBACK createsample;
  TUNE_OUTPUT_OTHERCALLBACK getsoundram;
  TUNE_OUTPUT_GETNUMDRIVERSCALLBACK record_getnumdrivers;
  TUNE_OUTPUT_GETDRIVERINFOCALLBACK record_getdriverinfo;
  TUNE_OUTPUT_OTHERCALLBACK record_getdriverinfow;
  TUNE_OUTPUT_OTHERCALLBACK record_getdrivercaps;
  TUNE_OUTPUT_RECORDSTARTCALLBACK record_start;
  TUNE_OUTPUT_RECORDSTOPCALLBACK record_stop;
  TUNE_OUTPUT_RECORDGETPOSITIONCALLBACK record_getposition;
  TUNE_OUTPUT_RECORDLOCKCALLBACK record_lock;
  TUNE_OUTPUT_RECORDUNLOCKCALLBACK record_unlock;
  TUNE_OUTPUT_OTHERCALLBACK reverb_setproperties;
  TUNE_OUTPUT_OTHERCALLBACK getmemoryused;
};

// Output type codes.
constexpr int TUNE_OUTPUT_TYPE_SOFTWARE = -2;

// Capability bits every output here adds to a driver's caps.
constexpr unsigned TUNE_OUTPUT_CAPS_SOFTWARE = 0xFC;
