// The profiler's built-in packet sources: CPU use, the DSP graph, channel counts and codec pools.
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_profile.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_codec.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKind = 0x100;
constexpr uint32_t kHeader = Profiler::kHeaderSize;

// Appends little-endian fields after the 12 header bytes, which Profiler::writeHeader fills
// separately. It checks no bounds, so the caller's buffer must hold everything written.
class PacketWriter {
 public:
  explicit PacketWriter(uint8_t* packet) : mAt(packet + kHeader) {}
  void u8(uint8_t value) { *mAt++ = value; }
  void u16(uint16_t value) {
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
  }
  void u32(uint32_t value) {
    u16(static_cast<uint16_t>(value));
    u16(static_cast<uint16_t>(value >> 16));
  }
  // Sends the float's raw bits, copied with memcpy because reading them through a cast pointer
  // would break the aliasing rules. 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  void f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
  }
  void bytes(const void* data, size_t count) {
    std::memcpy(mAt, data, count);
    mAt += count;
  }

 private:
  uint8_t* mAt;
};

class CpuModule : public ProfileModule {
 public:
  static constexpr uint32_t kSize = kHeader + 16;
  TUNE_RESULT update(Profiler* profiler, SystemI* system) override {
    float mixer = 0, stream = 0, geometry = 0, update = 0;
    system->getCPUUsage(&mixer, &stream, &geometry, &update, nullptr);
    uint8_t packet[kSize];
    Profiler::writeHeader(packet, kSize, Profiler::kCPU, 0, 1);
    PacketWriter out(packet);
    out.f32(mixer);
    out.f32(stream);
    // The packet has update before geometry, the reverse of the order in which getCPUUsage takes
    // them.
    out.f32(update);
    out.f32(geometry);
    return profiler->broadcast(packet);
  }
};

// One record per unit reached from the soundcard unit through the input lists.
class DspModule : public ProfileModule {
 public:
  static constexpr uint32_t kFixedSize = kHeader + 5;
  static constexpr uint32_t kRecordSize = 61;
  // Limits both the records in a packet and the entries on the visit stack. A full packet takes 17
  // + 61 * 1024 = 62481 bytes.
  static constexpr int kMaxUnits = 1024;
  static constexpr int kNameSize = 32;
  static constexpr int kStateBytes = 15;
  // Identity, parent, name, inputs, active and bypass, then the unit's state.
  static_assert(4 + 4 + kNameSize + 4 + 1 + 1 + kStateBytes == kRecordSize, "a record fills its 61 bytes");

  TUNE_RESULT update(Profiler* profiler, SystemI* system) override {
    DSPI* root = nullptr;
    // Having no graph yet counts as success, because an error from a module ends the profiler's
    // whole update pass.
    if (system->getDSPHead(&root) != TUNE_OK || !root) return TUNE_OK;
    const uint32_t capacity = kFixedSize + kRecordSize * kMaxUnits;
    auto* packet = static_cast<uint8_t*>(TUNE_MEMORY_ALLOC(capacity, kMemoryKind));
    if (!packet) return TUNE_ERR_MEMORY;
    float mixer = 0;
    system->getCPUUsage(&mixer, nullptr, nullptr, nullptr, nullptr);
    PacketWriter out(packet);
    out.f32(mixer / 100.0f);
    out.u8(static_cast<uint8_t>(system->largestChannelCount()));

    // Depth-first through the inputs; the graph holds still while the DSP lock is held.
    struct Visit {
      DSPI* unit;
      DSPI* parent;
    };
    Visit* stack = static_cast<Visit*>(TUNE_MEMORY_ALLOC(sizeof(Visit) * kMaxUnits, kMemoryKind));
    if (!stack) {
      TUNE_MEMORY_FREE(packet);
      return TUNE_ERR_MEMORY;
    }
    int depth = 0;
    int records = 0;
    stack[depth++] = {root, nullptr};
    system->lockDSP();
    // No visited set is kept, so a unit feeding two others is written twice, once under each
    // parent. The record limit also ends the walk, and inputs that find the stack full are left
    // out. The last input pushed is the first one visited.
    while (depth > 0 && records < kMaxUnits) {
      const Visit visit = stack[--depth];
      writeRecord(out, visit.unit, visit.parent);
      ++records;
      const LinkedListNode& inputs = visit.unit->mInputHead;
      for (LinkedListNode* n = inputs.getNext(); n != &inputs && depth < kMaxUnits; n = n->getNext()) {
        auto* connection = static_cast<DSPConnectionI*>(n->mNodeData);
        if (connection && connection->mInputUnit) stack[depth++] = {connection->mInputUnit, visit.unit};
      }
    }
    // Released before broadcast(), so the DSP lock is not held while the profiler takes its own.
    system->unlockDSP();
    TUNE_MEMORY_FREE(stack);
    // The size is known only after the walk, which is why the header is written last. Three
    // records give 17 + 3 * 61 = 200 bytes.
    const uint32_t size = kFixedSize + kRecordSize * static_cast<uint32_t>(records);
    Profiler::writeHeader(packet, size, Profiler::kDSP, 0, 2);
    const TUNE_RESULT result = profiler->broadcast(packet);
    // Can be freed at once, since broadcast() copies the packet into each subscriber's own buffer.
    TUNE_MEMORY_FREE(packet);
    return result;
  }

 private:
  // Keeps the low 32 bits of the address, the width of the field. It serves to match a record's
  // parent to that parent's own record; 0 in the parent field marks the root.
  static uint32_t identity(const DSPI* unit) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unit));
  }
  static void writeRecord(PacketWriter& out, DSPI* unit, DSPI* parent) {
    out.u32(identity(unit));
    out.u32(parent ? identity(parent) : 0);
    // One byte longer than the field sent and cleared beforehand, so the record takes exactly 32
    // bytes whatever the name's length.
    char name[kNameSize + 1] = {};
    unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    out.bytes(name, kNameSize);
    out.u32(static_cast<uint32_t>(unit->mNumInputs));
    out.u8(unit->hasFlags(kDSPFlagActive) ? 1 : 0);
    out.u8(unit->hasFlags(kDSPFlagBypass) ? 1 : 0);
    // The unit's state: its peak levels and how many channels they cover, the microseconds its
    // own work on the last block took, and its tree level (255 while it hangs in no tree).
    static_assert(DSPI::kPeakBytes + 5 == kStateBytes, "the record's state is 15 bytes");
    out.bytes(unit->mPeaks, DSPI::kPeakBytes);
    out.u16(unit->mNumPeakChannels);
    out.u16(unit->mCpuTimeLast);
    out.u8(static_cast<uint8_t>(unit->mTreeLevel));
  }
};

// A missing pool reports 0, so a packet has the same layout whichever outputs exist.
int channelsInUse(ChannelPool* pool) {
  int count = 0;
  if (pool) pool->getChannelsInUse(&count);
  return count;
}

int channelCount(ChannelPool* pool) {
  int count = 0;
  if (pool) pool->getNumChannels(&count);
  return count;
}

class ChannelModule : public ProfileModule {
 public:
  static constexpr uint32_t kSize = kHeader + 24;
  TUNE_RESULT update(Profiler* profiler, SystemI* system) override {
    ChannelPool* device = system->mOutput ? system->mOutput->mChannelPool : nullptr;
    ChannelPool* software = system->mSoftware ? system->mSoftware->mChannelPool : nullptr;
    ChannelPool* emulated = system->mEmulated ? system->mEmulated->mChannelPool : nullptr;
    uint8_t packet[kSize];
    Profiler::writeHeader(packet, kSize, Profiler::kChannels, 0, 0);
    PacketWriter out(packet);
    out.u32(static_cast<uint32_t>(channelsInUse(device)));
    out.u32(static_cast<uint32_t>(channelCount(device)));
    out.u32(static_cast<uint32_t>(channelsInUse(software)));
    out.u32(static_cast<uint32_t>(channelCount(software)));
    out.u32(static_cast<uint32_t>(channelsInUse(emulated)));
    // The last total is the system's own channel count, not the size of the emulated pool as in
    // the two pairs above.
    out.u32(static_cast<uint32_t>(system->mNumChannels));
    return profiler->broadcast(packet);
  }
};

class CodecModule : public ProfileModule {
 public:
  static constexpr uint32_t kSize = kHeader + 32;
  TUNE_RESULT update(Profiler* profiler, SystemI* system) override {
    // Cleared because only 16 of the 32 payload bytes are written below, two counters for each of
    // two pools. The rest go out as zeros instead of stack contents.
    uint8_t packet[kSize] = {};
    Profiler::writeHeader(packet, kSize, Profiler::kCodecs, 0, 0);
    PacketWriter out(packet);
    for (int p = 0; p < 2; ++p) {
      const DSPCodecPool* pool = system->mDSPCodecPools[p];
      uint32_t inUse = 0;
      const int count = pool ? pool->mNumUnits : 0;
      for (int i = 0; i < count; ++i) {
        // Starts as true so that an empty unit slot counts only if its mInUse flag is set. A unit
        // no longer marked in use still counts until it reports itself finished.
        bool finished = true;
        if (pool->mUnits[i]) pool->mUnits[i]->getFinished(&finished);
        if (pool->mInUse[i] || !finished) ++inUse;
      }
      out.u32(inUse);
      out.u32(static_cast<uint32_t>(count));
    }
    return profiler->broadcast(packet);
  }
};

// Uses pool memory and placement new because Profiler::release() destroys modules by an explicit
// destructor call and TUNE_MEMORY_FREE, not by delete.
template <typename Module>
ProfileModule* makeModule() {
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Module), kMemoryKind);
  return memory ? new (memory) Module() : nullptr;
}

}  // namespace

// Tries all four before checking them. On a memory error the array still holds the modules that
// were made, and the caller has to free them; Profiler::create does so by listing them and calling
// release().
TUNE_RESULT createProfileModules(ProfileModule** modules, int count) {
  if (!modules || count < 4) return TUNE_ERR_INVALID_PARAM;
  modules[0] = makeModule<CpuModule>();
  modules[1] = makeModule<DspModule>();
  modules[2] = makeModule<ChannelModule>();
  modules[3] = makeModule<CodecModule>();
  for (int i = 0; i < 4; ++i) {
    if (!modules[i]) return TUNE_ERR_MEMORY;
  }
  return TUNE_OK;
}

}  // namespace TUNE
