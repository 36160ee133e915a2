/*
 * Runs the profiler's server loop and packet delivery. create() starts the network, the listener,
 * the lock and the modules, and release() undoes whichever of these exist. Each due update()
 * accepts at most one viewer, runs the modules, then reads requests and writes queued bytes for
 * each viewer. Modules build packets and call broadcast(), which copies them into the buffers of
 * matching subscription slots; sendQueued() writes them out during the same or later passes. The
 * client list and its slots are shared state, and mCrit is held while broadcast() and update()
 * walk them.
 */
#include "sound/core/tune_profile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_os_net.h"
#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKind = 0x100;
constexpr int kBuiltInModules = 4;

// Writes the low byte first whatever the machine's own order, so 0x01020304 becomes 04 03 02 01.
void writeLe32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t nowMs() {
  uint64_t ms = 0;
  TUNE_OS_Time_GetMs(&ms);
  return ms;
}

// The node stores an untyped pointer, so T must be exactly the type that was put into mNodeData
// when the object was listed.
template <typename T>
T* nodeOwner(LinkedListNode* node) {
  return static_cast<T*>(node->mNodeData);
}

}  // namespace

// The time field stays 0 here because broadcast() stamps it. The size must be the whole packet
// with its header, since broadcast() copies that many bytes.
void Profiler::writeHeader(uint8_t* packet, uint32_t size, uint8_t type, uint8_t subtype, uint8_t version) {
  writeLe32(packet, size);
  writeLe32(packet + 4, 0);
  packet[8] = type;
  packet[9] = subtype;
  packet[10] = version;
  packet[11] = 0;
}

TUNE_RESULT Profiler::create(unsigned short port, Profiler** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Profiler), kMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  // Constructed in pool memory, so it must end through release(), which calls the destructor and
  // frees the block itself.
  auto* profiler = new (memory) Profiler();
  TUNE_RESULT result = TUNE_OS_Net_Init();
  if (result == TUNE_OK) {
    profiler->mNetStarted = true;
    // Only viewers on this machine: the address is fixed to the loopback one.
    result = TUNE_OS_Net_Listen(port ? port : kDefaultPort, &profiler->mListener, "127.0.0.1");
  }
  if (result == TUNE_OK) result = TUNE_OS_CriticalSection_Create(&profiler->mCrit, false);
  ProfileModule* modules[kBuiltInModules] = {};
  if (result == TUNE_OK) result = createProfileModules(modules, kBuiltInModules);
  // Runs even after a failure: modules that were made before another one failed join the list, so
  // release() below frees them too.
  for (ProfileModule* module : modules) {
    if (module) profiler->addModule(module);
  }
  if (result != TUNE_OK) {
    profiler->release();
    return result;
  }
  profiler->mStartMs = nowMs();
  *out = profiler;
  return TUNE_OK;
}

TUNE_RESULT Profiler::addModule(ProfileModule* module) {
  module->mNode.mNodeData = module;
  module->mNode.addBefore(&mModules);
  return TUNE_OK;
}

TUNE_RESULT Profiler::release() {
  if (mListener >= 0) TUNE_OS_Net_Close(mListener);
  mListener = -1;
  while (!mClients.isEmpty()) freeClient(nodeOwner<ProfileClient>(mClients.getNext()));
  while (!mModules.isEmpty()) {
    auto* module = nodeOwner<ProfileModule>(mModules.getNext());
    module->mNode.removeNode();
    module->~ProfileModule();
    TUNE_MEMORY_FREE(module);
  }
  if (mCrit) TUNE_OS_CriticalSection_Free(mCrit, false);
  mCrit = nullptr;
  if (mNetStarted) TUNE_OS_Net_Shutdown();
  this->~Profiler();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

// Wraps after about 49.7 days. Unsigned differences between two such times stay right across the
// wrap.
uint32_t Profiler::now() const {
  return static_cast<uint32_t>(nowMs() - mStartMs);
}

int Profiler::clientCount() const {
  int count = 0;
  for (const LinkedListNode* n = mClients.getNext(); n != &mClients; n = n->getNext()) ++count;
  return count;
}

void Profiler::freeClient(ProfileClient* client) {
  client->node.removeNode();
  if (client->socket >= 0) TUNE_OS_Net_Close(client->socket);
  for (ProfileSubscription& slot : client->slots) {
    if (slot.buffer) TUNE_MEMORY_FREE(slot.buffer);
  }
  client->~ProfileClient();
  TUNE_MEMORY_FREE(client);
}

TUNE_RESULT Profiler::acceptClient() {
  int socket = -1;
  // A failed accept counts as nobody waiting and is not an error, so the rest of the update still
  // runs.
  if (TUNE_OS_Net_Accept(mListener, &socket) != TUNE_OK) return TUNE_OK;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(ProfileClient), kMemoryKind);
  if (!memory) {
    TUNE_OS_Net_Close(socket);
    return TUNE_ERR_MEMORY;
  }
  auto* client = new (memory) ProfileClient();
  client->socket = socket;
  client->node.mNodeData = client;
  TUNE_OS_CriticalSection_Enter(mCrit);
  client->node.addBefore(&mClients);
  TUNE_OS_CriticalSection_Leave(mCrit);
  return TUNE_OK;
}

// Time is gathered until at least 50 ms have passed: calls of 20, 20 and 20 ms run one pass with a
// step of 60. The accumulator starts at 50, so the very first call runs a pass.
TUNE_RESULT Profiler::update(SystemI* system, uint32_t elapsedMs) {
  mAccumulatorMs += elapsedMs;
  if (mAccumulatorMs < kUpdateStepMs) return TUNE_OK;
  const uint32_t step = mAccumulatorMs;
  mAccumulatorMs = 0;

  TUNE_RESULT result = acceptClient();
  if (result != TUNE_OK) return result;
  for (LinkedListNode* n = mModules.getNext(); n != &mModules; n = n->getNext()) {
    auto* module = nodeOwner<ProfileModule>(n);
    module->mElapsedMs += step;
    // The interval must be exceeded, not just reached: with 100 ms and steps of 50, the module
    // runs on the third pass, at 150.
    if (module->mIntervalMs != 0 && module->mElapsedMs <= module->mIntervalMs) continue;
    result = module->update(this, system);
    module->mElapsedMs = 0;
    if (result != TUNE_OK) return result;
  }

  // Taken only after the modules have run, because their broadcast() calls enter the same lock.
  TUNE_OS_CriticalSection_Enter(mCrit);
  for (LinkedListNode* n = mClients.getNext(); n != &mClients; n = n->getNext()) {
    auto* client = nodeOwner<ProfileClient>(n);
    readRequests(client);
    sendQueued(client);
  }
  // Reading and sending only set the error flag; the viewers are freed here, with the next node
  // fetched first because freeClient() destroys the current one.
  for (LinkedListNode* n = mClients.getNext(); n != &mClients;) {
    auto* client = nodeOwner<ProfileClient>(n);
    n = n->getNext();
    if (client->error) freeClient(client);
  }
  TUNE_OS_CriticalSection_Leave(mCrit);
  return TUNE_OK;
}

void Profiler::readRequests(ProfileClient* client) {
  while (!client->error) {
    uint8_t packet[kMaxIncomingSize];
    unsigned int got = 0;
    TUNE_RESULT result = TUNE_OS_Net_Read(client->socket, packet, kHeaderSize, &got);
    // Nothing waiting is the normal way out of the loop. A header that arrives only in part drops
    // the viewer.
    if (result == TUNE_ERR_NET_WOULD_BLOCK && got == 0) return;
    if (result != TUNE_OK || got != kHeaderSize) {
      client->error = true;
      return;
    }
    // The size is checked before anything more is read: a viewer never makes us read past it.
    const uint32_t size = le32(packet);
    if (size < kHeaderSize || size > kMaxIncomingSize) {
      client->error = true;
      return;
    }
    uint32_t have = kHeaderSize;
    // The rest of a packet may lag behind its header. The retries are counted for the whole
    // packet, each with a 1 ms sleep, and the 101st would-block drops the viewer.
    for (int retries = 0; have < size;) {
      unsigned int more = 0;
      result = TUNE_OS_Net_Read(client->socket, packet + have, size - have, &more);
      have += std::min<uint32_t>(more, size - have);
      if (result == TUNE_OK) continue;
      if (result != TUNE_ERR_NET_WOULD_BLOCK || ++retries > kMaxRestRetries) {
        client->error = true;
        return;
      }
      TUNE_OS_Time_Sleep(1);
    }
    // Other packets are ignored, but only after being read whole, so the next read starts at a
    // header.
    if (packet[8] != kRequest || packet[9] != 0) continue;
    if (size != kRequestSize) {
      client->error = true;
      return;
    }
    applyRequest(client, packet + kHeaderSize);
  }
}

// An interval of 0 cancels a subscription, and any other value adds one or changes its interval.
// The whole table is searched before a free slot is taken, so a type and subtype pair never fills
// two slots. With all 32 taken, a new request is dropped without an answer.
void Profiler::applyRequest(ProfileClient* client, const uint8_t* payload) {
  const uint8_t type = payload[0];
  const uint8_t subtype = payload[1];
  const uint32_t interval = le32(payload + 2);
  if (type == ProfileSubscription::kFree) return;
  ProfileSubscription* free = nullptr;
  for (ProfileSubscription& slot : client->slots) {
    if (slot.type == type && slot.subtype == subtype) {
      if (interval) {
        slot.intervalMs = interval;
      } else {
        if (slot.buffer) TUNE_MEMORY_FREE(slot.buffer);
        slot = ProfileSubscription{};
      }
      return;
    }
    if (!free && slot.type == ProfileSubscription::kFree) free = &slot;
  }
  if (!free || !interval) return;
  free->type = type;
  free->subtype = subtype;
  free->intervalMs = interval;
  free->lastTime = 0;
}

void Profiler::sendQueued(ProfileClient* client) {
  for (int i = 0; i < ProfileClient::kSlots && !client->error; ++i) {
    ProfileSubscription& slot = client->slots[(client->cursor + i) % ProfileClient::kSlots];
    // Both counters are 0 in an idle slot. They return to 0 once the last byte is written, which
    // lets broadcast() fill the slot again.
    if (slot.queued <= slot.sent) continue;
    unsigned int sent = 0;
    const TUNE_RESULT result =
        TUNE_OS_Net_Write(client->socket, slot.buffer + slot.sent, slot.queued - slot.sent, &sent);
    slot.sent += std::min<uint32_t>(sent, slot.queued - slot.sent);
    if (result != TUNE_OK && result != TUNE_ERR_NET_WOULD_BLOCK) client->error = true;
    if (slot.sent == slot.queued) slot.queued = slot.sent = 0;
  }
  client->cursor = (client->cursor + 1) % ProfileClient::kSlots;
}

TUNE_RESULT Profiler::broadcast(uint8_t* packet) {
  if (!packet) return TUNE_ERR_INVALID_PARAM;
  const uint32_t size = le32(packet);
  TUNE_RESULT result = TUNE_OK;
  TUNE_OS_CriticalSection_Enter(mCrit);
  const uint32_t time = now();
  writeLe32(packet + 4, time);
  for (LinkedListNode* n = mClients.getNext(); n != &mClients; n = n->getNext()) {
    auto* client = nodeOwner<ProfileClient>(n);
    if (client->error) continue;
    for (ProfileSubscription& slot : client->slots) {
      if (slot.type != packet[8] || slot.subtype != packet[9]) continue;
      // A slot still holding unsent bytes skips this packet and keeps its lastTime, so a slow
      // viewer loses packets instead of building up a queue.
      if (slot.queued != 0 || time - slot.lastTime <= slot.intervalMs) break;
      if (slot.capacity < size) {
        void* grown = slot.buffer ? TUNE_MEMORY_REALLOC(slot.buffer, size * 2)
                                  : TUNE_MEMORY_CALLOC(size, kMemoryKind);
        if (!grown) {
          result = TUNE_ERR_MEMORY;
          break;
        }
        // Must run before slot.buffer is replaced, as the old pointer tells which size was asked
        // for: the exact size the first time, twice the size on later growth.
        slot.capacity = slot.buffer ? size * 2 : size;
        slot.buffer = static_cast<uint8_t*>(grown);
      }
      std::memcpy(slot.buffer, packet, size);
      slot.queued = size;
      slot.sent = 0;
      slot.lastTime = time;
      break;
    }
  }
  TUNE_OS_CriticalSection_Leave(mCrit);
  return result;
}

}  // namespace TUNE
