// The plugin registry: outputs, codecs and DSP units as lists of copied description records, each
// with a handle (one counter for all three kinds). The system registers the built-in plugins into
// it, walks the codecs in priority order and asks it to make output objects and DSP units.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_output_description.h"
#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_description.h"

struct TUNE_OS_LIBRARY;

namespace TUNE {

class DSPI;
class Output;
class SystemI;

// Codec descriptions are the codec frame's records (sound/codecs/tune_codec.h).
using TUNE_CODEC_DESCRIPTION_EX = CodecDescription;

class PluginFactory {
 public:
  static constexpr int kPluginPathSize = 256;

  struct OutputEntry {
    LinkedListNode mNode;
    TUNE_OUTPUT_DESCRIPTION_EX mDescription;
  };
  struct CodecEntry {
    LinkedListNode mNode;
    TUNE_CODEC_DESCRIPTION_EX mDescription;
    uint32_t mPriority;
    uint32_t mHandle;
  };
  struct DSPEntry {
    LinkedListNode mNode;
    TUNE_DSP_DESCRIPTION_EX mDescription;
    uint32_t mHandle;
  };

  PluginFactory();
  ~PluginFactory();
  PluginFactory(const PluginFactory&) = delete;
  PluginFactory& operator=(const PluginFactory&) = delete;

  // Makes an empty registry in pool memory; 44 when memory runs out.
  static TUNE_RESULT create(PluginFactory** out);
  // Unloads every codec, DSP and output, then frees the registry.
  TUNE_RESULT release();

  void setSystem(SystemI* system) { mSystem = system; }
  TUNE_RESULT setPluginPath(const char* path);

  TUNE_RESULT registerOutput(const TUNE_OUTPUT_DESCRIPTION_EX* description, uint32_t* handle);
  TUNE_RESULT registerCodec(const TUNE_CODEC_DESCRIPTION_EX* description, uint32_t* handle,
                            uint32_t priority);
  TUNE_RESULT registerDSP(const TUNE_DSP_DESCRIPTION_EX* description, uint32_t* handle);

  TUNE_RESULT getNumOutputs(int* count) const;
  TUNE_RESULT getNumCodecs(int* count) const;
  TUNE_RESULT getNumDSPs(int* count) const;
  TUNE_RESULT getOutputHandle(int index, uint32_t* handle) const;
  TUNE_RESULT getCodecHandle(int index, uint32_t* handle) const;
  TUNE_RESULT getDSPHandle(int index, uint32_t* handle) const;
  TUNE_RESULT getOutput(uint32_t handle, TUNE_OUTPUT_DESCRIPTION_EX** description) const;
  TUNE_RESULT getCodec(uint32_t handle, CodecEntry** entry) const;
  TUNE_RESULT getDSP(uint32_t handle, TUNE_DSP_DESCRIPTION_EX** description) const;
  TUNE_RESULT unloadPlugin(uint32_t handle);

  // A new output object of the description's kind, owned by the registry's system.
  TUNE_RESULT createOutput(const TUNE_OUTPUT_DESCRIPTION_EX* description, Output** output);
  // A new DSP unit of the description's category (or `*dsp` reused when given), set up from the
  // description, its create callback run.
  TUNE_RESULT createDSP(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp);
  // A new codec instance of the description (Codec::create), owned by the registry's system.
  TUNE_RESULT createCodec(const CodecDescription* description, Codec** codec);

  const LinkedListNode& codecList() const { return mCodecHead; }

 private:
  char mPluginPath[kPluginPathSize] = {};
  LinkedListNode mDSPHead;
  LinkedListNode mCodecHead;
  LinkedListNode mOutputHead;
  SystemI* mSystem = nullptr;
  uint32_t mNextHandle = 1;
};

}  // namespace TUNE
