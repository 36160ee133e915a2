/*
 * Keeps three linked lists of copied plugin descriptions and builds runtime objects from such
 * descriptions. Registering allocates an entry, numbers it from one shared counter and links it;
 * lookups then go by list position or by handle. The create methods take a description, not a
 * handle, so a caller first fetches the record and then passes it in. New objects receive the
 * system pointer held here, which is null until setSystem is called.
 */
#include "sound/core/tune_pluginfactory.h"

#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_string.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_resampler.h"
#include "sound/dsp/tune_dsp_soundcard.h"
#include "sound/dsp/tune_dsp_wavetable.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindPlugin = kMemoryKindNormal;
// Memory kind for units that are built as DSPFilter but whose category is not kDSPCategoryFilter.
constexpr unsigned kMemoryKindFilterUnit = 0x200000;

template <typename Entry>
Entry* newEntry() {
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Entry), kMemoryKindPlugin);
  if (!memory) return nullptr;
  auto* entry = new (memory) Entry();
  // The node points back at its entry, which is how the list walks below get from a node to the
  // record. The entry is not linked yet; the caller picks the place.
  entry->mNode.mNodeData = entry;
  return entry;
}

template <typename Entry>
void freeEntry(Entry* entry) {
  // Unlinked while the node is still alive, so its neighbours do not keep pointers into freed
  // memory. No list head is needed.
  entry->mNode.removeNode();
  entry->~Entry();
  TUNE_MEMORY_FREE(entry);
}

int countList(const LinkedListNode& head) {
  int count = 0;
  // The list is a ring closed by its head, which holds no entry; an empty list's head points to
  // itself and gives 0.
  for (const LinkedListNode* n = head.mNodeNext; n != &head; n = n->mNodeNext) ++count;
  return count;
}

// The entry at a list position, null for a negative index or one past the end.
template <typename Entry>
Entry* entryAt(const LinkedListNode& head, int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (LinkedListNode* n = head.mNodeNext; n != &head; n = n->mNodeNext, ++i) {
    if (i == index) return static_cast<Entry*>(n->mNodeData);
  }
  return nullptr;
}

// An output's handle lies inside its description, a codec's or DSP's in the entry. This overload
// is preferred over the template for OutputEntry, so findHandle works for all three kinds.
uint32_t handleOf(const PluginFactory::OutputEntry* entry) {
  return entry->mDescription.mHandle;
}
template <typename Entry>
uint32_t handleOf(const Entry* entry) {
  return entry->mHandle;
}

template <typename Entry>
Entry* findHandle(const LinkedListNode& head, uint32_t handle) {
  for (LinkedListNode* n = head.mNodeNext; n != &head; n = n->mNodeNext) {
    auto* entry = static_cast<Entry*>(n->mNodeData);
    if (handleOf(entry) == handle) return entry;
  }
  return nullptr;
}

// Makes the unit object of a category in pool memory; null when memory runs out.
template <typename Unit>
DSPI* newUnit(size_t descriptionSize, unsigned kind) {
  // A description may ask for more room than the class needs, and the extra bytes follow the
  // object. A smaller size is raised to the class size, or the constructor would write past the
  // allocation.
  size_t size = descriptionSize > sizeof(Unit) ? descriptionSize : sizeof(Unit);
  void* memory = TUNE_DSP_CALLOC(size, kind);
  if (!memory) return nullptr;
  return new (memory) Unit();
}

}  // namespace

PluginFactory::PluginFactory() = default;

// Each freeEntry unlinks the first node, so the loops end with empty lists. Outputs, codecs and
// units made from the entries are not destroyed here.
PluginFactory::~PluginFactory() {
  while (!mCodecHead.isEmpty()) freeEntry(static_cast<CodecEntry*>(mCodecHead.mNodeNext->mNodeData));
  while (!mDSPHead.isEmpty()) freeEntry(static_cast<DSPEntry*>(mDSPHead.mNodeNext->mNodeData));
  while (!mOutputHead.isEmpty()) freeEntry(static_cast<OutputEntry*>(mOutputHead.mNodeNext->mNodeData));
}

TUNE_RESULT PluginFactory::create(PluginFactory** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(PluginFactory), kMemoryKindPlugin);
  *out = memory ? new (memory) PluginFactory() : nullptr;
  return *out ? TUNE_OK : TUNE_ERR_MEMORY;
}

TUNE_RESULT PluginFactory::release() {
  // The object was constructed in pool memory by create, so its destructor is run by hand and the
  // memory goes back to the pool; delete would not match. The pointer is dead afterwards.
  this->~PluginFactory();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::setPluginPath(const char* path) {
  if (!path) return TUNE_ERR_INVALID_PARAM;
  // Leaves room for the terminator: 255 characters fit, 256 are refused. A refused path leaves the
  // previous one in place.
  if (TUNE_strlen(path) >= kPluginPathSize) return TUNE_ERR_INVALID_PARAM;
  TUNE_strncpy(mPluginPath, path, kPluginPathSize);
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::registerOutput(const TUNE_OUTPUT_DESCRIPTION_EX* description, uint32_t* handle) {
  if (!description) return TUNE_ERR_INVALID_PARAM;
  auto* entry = newEntry<OutputEntry>();
  if (!entry) return TUNE_ERR_MEMORY;
  // The record is copied, so the caller's may be temporary. The handle has to be set after the
  // copy, which would overwrite it.
  entry->mDescription = *description;
  entry->mDescription.mHandle = mNextHandle++;
  // Before the head means at the end of the ring, so list positions follow registration order.
  entry->mNode.addBefore(&mOutputHead);
  if (handle) *handle = entry->mDescription.mHandle;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::registerCodec(const TUNE_CODEC_DESCRIPTION_EX* description, uint32_t* handle,
                                         uint32_t priority) {
  if (!description) return TUNE_ERR_INVALID_PARAM;
  auto* entry = newEntry<CodecEntry>();
  if (!entry) return TUNE_ERR_MEMORY;
  entry->mDescription = *description;
  entry->mPriority = priority;
  entry->mHandle = mNextHandle++;
  // Sorting uses the unsigned mPriority, while the description shows it signed: 0xFFFFFFFF sorts
  // last but reads as -1 here.
  entry->mDescription.priority = static_cast<int32_t>(priority);
  entry->mDescription.handle = entry->mHandle;
  // Before the first entry of a larger priority: equal priorities keep their registration order.
  LinkedListNode* before = mCodecHead.mNodeNext;
  // With 100, 200 and 300 in the list, a new 200 passes the first two and stops at 300. Reaching
  // the head means the end of the list.
  while (before != &mCodecHead && priority >= static_cast<CodecEntry*>(before->mNodeData)->mPriority) {
    before = before->mNodeNext;
  }
  entry->mNode.addBefore(before);
  if (handle) *handle = entry->mHandle;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::createCodec(const CodecDescription* description, Codec** codec) {
  return Codec::create(description, mSystem, codec);
}

TUNE_RESULT PluginFactory::registerDSP(const TUNE_DSP_DESCRIPTION_EX* description, uint32_t* handle) {
  if (!description) return TUNE_ERR_INVALID_PARAM;
  auto* entry = newEntry<DSPEntry>();
  if (!entry) return TUNE_ERR_MEMORY;
  entry->mDescription = *description;
  // The handle is kept in the entry alone, so the description that getDSP hands out is not given
  // it here.
  entry->mHandle = mNextHandle++;
  entry->mNode.addBefore(&mDSPHead);
  if (handle) *handle = entry->mHandle;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::getNumOutputs(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = countList(mOutputHead);
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::getNumCodecs(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = countList(mCodecHead);
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::getNumDSPs(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = countList(mDSPHead);
  return TUNE_OK;
}

// Positions shift when an earlier entry is unloaded; handles do not, so a handle is the one to
// keep.
TUNE_RESULT PluginFactory::getOutputHandle(int index, uint32_t* handle) const {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  auto* entry = entryAt<OutputEntry>(mOutputHead, index);
  if (!entry) return TUNE_ERR_INVALID_PARAM;
  *handle = entry->mDescription.mHandle;
  return TUNE_OK;
}

// Positions follow priority, so registering a codec of lower priority number moves later ones up
// by one.
TUNE_RESULT PluginFactory::getCodecHandle(int index, uint32_t* handle) const {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  auto* entry = entryAt<CodecEntry>(mCodecHead, index);
  if (!entry) return TUNE_ERR_INVALID_PARAM;
  *handle = entry->mHandle;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::getDSPHandle(int index, uint32_t* handle) const {
  if (!handle) return TUNE_ERR_INVALID_PARAM;
  auto* entry = entryAt<DSPEntry>(mDSPHead, index);
  if (!entry) return TUNE_ERR_INVALID_PARAM;
  *handle = entry->mHandle;
  return TUNE_OK;
}

// Hands out a pointer into the registry's own entry, not a copy. It is valid until that plugin is
// unloaded or the registry released.
TUNE_RESULT PluginFactory::getOutput(uint32_t handle, TUNE_OUTPUT_DESCRIPTION_EX** description) const {
  if (!description) return TUNE_ERR_INVALID_PARAM;
  auto* entry = findHandle<OutputEntry>(mOutputHead, handle);
  if (!entry) return TUNE_ERR_PLUGIN_MISSING;
  *description = &entry->mDescription;
  return TUNE_OK;
}

// Gives the whole entry rather than the description, so priority and handle come along; it has the
// same lifetime as the pointer from getOutput.
TUNE_RESULT PluginFactory::getCodec(uint32_t handle, CodecEntry** out) const {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  auto* entry = findHandle<CodecEntry>(mCodecHead, handle);
  if (!entry) return TUNE_ERR_PLUGIN_MISSING;
  *out = entry;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::getDSP(uint32_t handle, TUNE_DSP_DESCRIPTION_EX** description) const {
  if (!description) return TUNE_ERR_INVALID_PARAM;
  auto* entry = findHandle<DSPEntry>(mDSPHead, handle);
  if (!entry) return TUNE_ERR_PLUGIN_MISSING;
  *description = &entry->mDescription;
  return TUNE_OK;
}

// The kinds share one counter, so a handle names an entry in one list and the search order does
// not matter. Pointers obtained earlier from the getters for this entry become invalid.
TUNE_RESULT PluginFactory::unloadPlugin(uint32_t handle) {
  if (auto* output = findHandle<OutputEntry>(mOutputHead, handle)) {
    freeEntry(output);
  } else if (auto* codec = findHandle<CodecEntry>(mCodecHead, handle)) {
    freeEntry(codec);
  } else if (auto* dsp = findHandle<DSPEntry>(mDSPHead, handle)) {
    freeEntry(dsp);
  } else {
    return TUNE_ERR_PLUGIN_MISSING;
  }
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::createOutput(const TUNE_OUTPUT_DESCRIPTION_EX* description, Output** output) {
  if (!description || !output) return TUNE_ERR_INVALID_PARAM;
  *output = nullptr;
  // The plugin's own fields live in its plugin data; the object is the base the system drives.
  Output* made = nullptr;
  // The polling flag alone picks the class; the description's mSize is not used for the
  // allocation.
  if (description->polling) {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(OutputPolled), kMemoryKindPlugin);
    if (memory) made = new (memory) OutputPolled();
  } else {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(Output), kMemoryKindPlugin);
    if (memory) made = new (memory) Output();
  }
  if (!made) return TUNE_ERR_MEMORY;
  // The output keeps its own copy, so it does not depend on the registry entry. The plugin's init
  // callback is not run here.
  made->mDescription = *description;
  made->mSystem = mSystem;
  // The callback through which a plugin pulls mixed frames, as the non-real-time WAV writer does
  // in its update.
  made->mState.readfrommixer = &Output::mixCallback;
  *output = made;
  return TUNE_OK;
}

TUNE_RESULT PluginFactory::createDSP(const TUNE_DSP_DESCRIPTION_EX* description, DSPI** dsp) {
  if (!description || !dsp) return TUNE_ERR_INVALID_PARAM;
  DSPI* unit = *dsp;
  // Remembers who owns the unit: one made here is destroyed on failure, one passed in stays with
  // the caller. To get a new unit, *dsp must be null on entry.
  const bool made = unit == nullptr;
  // The unit reports at least its class's size as its own memory.
  TUNE_DSP_DESCRIPTION_EX sized = *description;
  if (made) {
    const size_t size = description->mSize > 0 ? static_cast<size_t>(description->mSize) : 0;
    const int category = description->mCategory;
    // Checked before any allocation, because the last branch below takes every category the
    // earlier ones leave over.
    if (category < 0 || category > kDSPCategoryLast) return TUNE_ERR_INVALID_PARAM;
    size_t classSize = sizeof(DSPFilter);
    // Tested before the range up to 5 so that this category gets the ordinary unit memory kind;
    // both branches build the same class.
    if (category == kDSPCategoryFilter) {
      unit = newUnit<DSPFilter>(size, kMemoryKindUnits);
    } else if (category <= 5) {
      unit = newUnit<DSPFilter>(size, kMemoryKindFilterUnit);
    } else if (category == kDSPCategorySoundCard) {
      unit = newUnit<DSPSoundCard>(size, kMemoryKindUnits);
      classSize = sizeof(DSPSoundCard);
    } else if (category == kDSPCategoryResampler) {
      unit = newUnit<DSPResampler>(size, kMemoryKindUnits);
      classSize = sizeof(DSPResampler);
    } else {
      unit = newUnit<DSPWaveTable>(size, kMemoryKindUnits);
      classSize = sizeof(DSPWaveTable);
    }
    if (!unit) return TUNE_ERR_MEMORY;
    // A description size of 0 becomes the class size, while a larger one is kept. The caller's
    // description is not modified, and a reused unit gets its size unchanged.
    if (size < classSize) sized.mSize = static_cast<int32_t>(classSize);
  }
  // Set before setDescription and the create callback, so both can already reach the system
  // through the unit.
  unit->mSystem = mSystem;
  TUNE_RESULT result = static_cast<TUNE_RESULT>(unit->setDescription(&sized));
  if (result == TUNE_OK && description->create) {
    // The instance must be in the state before the callback runs, as the state is all the callback
    // receives.
    unit->mState.instance = unit;
    result = static_cast<TUNE_RESULT>(description->create(&unit->mState));
  }
  if (result != TUNE_OK) {
    if (made) unit->destroy();
    return result;
  }
  // Linked once setup has succeeded, and just when the node is in no list yet, so a reused unit
  // keeps its place. Without a system the unit stays unlinked.
  if (mSystem && unit->mNode.isEmpty()) unit->mNode.addBefore(&mSystem->mDSPUnitHead);
  *dsp = unit;
  return TUNE_OK;
}

}  // namespace TUNE
