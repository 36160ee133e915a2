// The network profiler: a TCP server on 127.0.0.1 that sends subscribed viewers periodic packets
// about the mixer (CPU use, the DSP graph, channels, codec pools). Every packet starts with a
// 12-byte little-endian header: total size, milliseconds since the profiler started, type,
// subtype, version, 0. A viewer subscribes with a type-0 packet: wanted type, subtype and interval.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class Profiler;
class SystemI;

// A source of one kind of packet, run every `mIntervalMs` (0: every profiler update).
class ProfileModule {
 public:
  virtual ~ProfileModule() = default;
  // Builds the module's packet for the system and hands it to the profiler's broadcast.
  virtual TUNE_RESULT update(Profiler* profiler, SystemI* system) = 0;

  LinkedListNode mNode;
  uint32_t mIntervalMs = 0;
  uint32_t mElapsedMs = 0;
};

struct ProfileSubscription {
  static constexpr uint8_t kFree = 255;
  uint8_t type = kFree;
  uint8_t subtype = 0;
  uint32_t intervalMs = 0;
  uint32_t lastTime = 0;
  uint32_t capacity = 0;
  uint8_t* buffer = nullptr;
  uint32_t queued = 0;
  uint32_t sent = 0;
};

struct ProfileClient {
  static constexpr int kSlots = 32;
  LinkedListNode node;
  bool error = false;
  int socket = -1;
  int cursor = 0;
  ProfileSubscription slots[kSlots];
};

class Profiler {
 public:
  static constexpr unsigned short kDefaultPort = 9264;
  static constexpr uint32_t kHeaderSize = 12;
  static constexpr uint32_t kRequestSize = kHeaderSize + 6;
  // The largest packet a viewer may send; a size field above it drops the viewer unread.
  static constexpr uint32_t kMaxIncomingSize = 256;
  static constexpr uint32_t kUpdateStepMs = 50;
  static constexpr int kMaxRestRetries = 100;
  enum PacketType : uint8_t { kRequest = 0, kDSP = 1, kCPU = 3, kChannels = 4, kCodecs = 5 };

  // Listens on 127.0.0.1 at the port (9264 for 0) with the four built-in modules; on any failure
  // nothing is kept and the error is returned.
  static TUNE_RESULT create(unsigned short port, Profiler** profiler);
  // Closes every connection, frees the modules and the profiler.
  TUNE_RESULT release();

  // Called at the end of every system update with the milliseconds since the last one.
  TUNE_RESULT update(SystemI* system, uint32_t elapsedMs);
  // Offers a finished packet (its size in its header) to every subscribed viewer.
  TUNE_RESULT broadcast(uint8_t* packet);
  int clientCount() const;
  int listeningSocket() const { return mListener; }

  static void writeHeader(uint8_t* packet, uint32_t size, uint8_t type, uint8_t subtype, uint8_t version);

 private:
  Profiler() = default;
  ~Profiler() = default;
  TUNE_RESULT addModule(ProfileModule* module);
  TUNE_RESULT acceptClient();
  void readRequests(ProfileClient* client);
  void applyRequest(ProfileClient* client, const uint8_t* payload);
  void sendQueued(ProfileClient* client);
  void freeClient(ProfileClient* client);
  uint32_t now() const;

  int mListener = -1;
  LinkedListNode mClients;
  LinkedListNode mModules;
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  uint32_t mAccumulatorMs = kUpdateStepMs;
  uint64_t mStartMs = 0;
  bool mNetStarted = false;
};

// The four built-in modules (CPU, DSP graph, channels, codec pools), made from the memory pool.
TUNE_RESULT createProfileModules(ProfileModule** modules, int count);

}  // namespace TUNE
