/*
 * Shared helpers the effect units call from their callbacks: mask tests with block copies,
 * parameter texts, default setup, the description record and delay-line memory. They keep no state
 * of their own; what they need comes from the arguments or from the unit's graph. Text and value
 * pointers may be null, and that output is then skipped.
 */
#include "sound/dsp/tune_dsp_effect.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE::effect {

int outputRate(TUNE_DSP_STATE* state) {
  DSPGraph* graph = graphOf(state);
  return graph ? graph->getOutputRate() : 0;
}

bool anySelected(uint32_t mask, int channels) {
  for (int c = 0; c < channels && c < kMaxChannels; ++c) {
    if (selected(mask, c)) return true;
  }
  return false;
}

// More than 16 channels is refused, since the mask has no bits for the rest; callers then take
// their per-channel path. Two channels want the bits 3, so mask 7 passes and mask 1 does not.
bool allSelected(uint32_t mask, int channels) {
  if (channels <= 0 || channels > kMaxChannels) return false;
  const uint32_t wanted = (1u << channels) - 1u;
  return (mask & wanted) == wanted;
}

void copyBlock(const float* in, float* out, unsigned length, int channels) {
  // An in-place block already holds its result, and memcpy must not be given overlapping memory.
  if (channels <= 0 || in == out) return;
  std::memcpy(out, in, static_cast<size_t>(length) * channels * sizeof(float));
}

bool passWhenNoneSelected(const float* in, float* out, unsigned length, int channels, uint32_t mask) {
  if (anySelected(mask, channels)) return false;
  copyBlock(in, out, length, channels);
  return true;
}

int doNothing(TUNE_DSP_STATE*) {
  return TUNE_OK;
}

int countNothing(TUNE_DSP_STATE*, MemoryTracker*) {
  return TUNE_OK;
}

void clearBlock(float* out, unsigned length, int channels) {
  if (channels <= 0) return;
  std::memset(out, 0, static_cast<size_t>(length) * channels * sizeof(float));
}

void valueText(char* text, const char* format, double value) {
  if (text) std::snprintf(text, kValueTextBytes, format, value);
}

void valueTextString(char* text, const char* value) {
  if (text) std::snprintf(text, kValueTextBytes, "%s", value);
}

void valueTextInt(char* text, int value) {
  if (text) std::snprintf(text, kValueTextBytes, "%d", value);
}

// An unknown index still returns TUNE_OK, with value and text left untouched.
int reportValue(const float* values, int count, int index, float* value, char* text) {
  if (index < 0 || index >= count) return TUNE_OK;
  if (value) *value = values[index];
  valueText(text, "%.02f", values[index]);
  return TUNE_OK;
}

TUNE_DSP_DESCRIPTION_EX makeDescription(const char* name, int kind, int32_t size, int channels,
                                        const TUNE_DSP_PARAMETERDESC* parameters, int numParameters,
                                        const EffectCallbacks& callbacks) {
  // Value-initialised, so fields not assigned below are zero; callbacks a unit did not supply
  // arrive as null from EffectCallbacks.
  TUNE_DSP_DESCRIPTION_EX description{};
  std::snprintf(description.name, sizeof(description.name), "%s", name);
  description.version = kVersion;
  description.channels = channels;
  description.create = callbacks.create;
  description.release = callbacks.release;
  description.reset = callbacks.reset;
  description.read = callbacks.read;
  description.numparameters = numParameters;
  description.paramdesc = parameters;
  description.setparameter = callbacks.setparameter;
  description.getparameter = callbacks.getparameter;
  description.getmemoryused = callbacks.getmemoryused;
  description.update = callbacks.update;
  description.mKind = kind;
  description.mSize = size;
  description.mCategory = kDSPCategoryFilter;
  return description;
}

int setDefaults(TUNE_DSP_STATE* state, const TUNE_DSP_PARAMETERDESC* parameters, int count) {
  DSPI* unit = state->instance;
  for (int i = 0; i < count; ++i) {
    int result = unit->setParameter(i, parameters[i].defaultval);
    // Put back after each call, so the next default and the caller's stateOf start from this same
    // unit.
    state->instance = unit;
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

void* allocLine(size_t bytes) {
  return TUNE_DSP_CALLOC(bytes, kMemoryKindUnits);
}

// Takes the pointer allocLine returned, not the one moved by alignLine.
void freeLine(void* block) {
  TUNE_DSP_FREE(block);
}

// An address ending in hex 09 moves up to 10, and one already on a boundary stays. The caller must
// allocate the bytes this can skip.
void* alignLine(void* memory) {
  auto address = reinterpret_cast<uintptr_t>(memory);
  return reinterpret_cast<void*>((address + 15u) & ~static_cast<uintptr_t>(15u));
}

}  // namespace TUNE::effect
