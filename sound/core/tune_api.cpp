// The flat entry points. Each refuses a null object (or, for systems, one that is not in the list
// of live systems) with 37 before anything is touched, then forwards to the public handle, whose
// result comes back unchanged.
#include "sound/core/tune.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_system.h"

using TUNE::ChannelGroup;
using TUNE::SoundGroup;
using TUNE::System;
using TUNE::SystemI;

namespace {

// Null is tested before validate is called. Any validate result other than TUNE_OK counts as not
// listed, so its own code is lost and the caller answers 37. The SystemI it finds is dropped,
// because callers go on through the public handle.
bool isListed(System* system) {
  if (!system) return false;
  SystemI* found = nullptr;
  return System::validate(system, &found) == TUNE_OK;
}

}  // namespace

TUNE_RESULT TUNE_System_Create(System** system) {
  if (!system) return TUNE_ERR_INVALID_PARAM;
  // Starts as null so that a create which fails without setting it gives the caller a null handle
  // together with the error. The caller's pointer is written on failure too, and receives
  // made->handle(), not the SystemI itself.
  SystemI* made = nullptr;
  TUNE_RESULT result = SystemI::create(&made);
  *system = made ? made->handle() : nullptr;
  return result;
}

// Differs from its neighbours: only null is caught at this level, with TUNE_ERR_INVALID_HANDLE,
// and the list of live systems is not consulted before release() is called.
TUNE_RESULT TUNE_System_Release(System* system) {
  if (!system) return TUNE_ERR_INVALID_HANDLE;
  return system->release();
}

TUNE_RESULT TUNE_System_SetOutput(System* system, int outputType) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->setOutput(outputType);
}

TUNE_RESULT TUNE_System_GetNumDrivers(System* system, int* numDrivers) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->getNumDrivers(numDrivers);
}

// Only the system is checked here; id, the buffer, its length and guid reach the handle as given.
TUNE_RESULT TUNE_System_GetDriverInfo(System* system, int id, char* name, int nameLength, TUNE_GUID* guid) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->getDriverInfo(id, name, nameLength, guid);
}

TUNE_RESULT TUNE_System_GetDriver(System* system, int* driver) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->getDriver(driver);
}

// The callbacks are forwarded in the order they are declared, null ones included, so a change to
// this parameter list must be made in step with System::setFileSystem.
TUNE_RESULT TUNE_System_SetFileSystem(System* system, TUNE_FILE_OPENCALLBACK open,
                                      TUNE_FILE_CLOSECALLBACK close, TUNE_FILE_READCALLBACK read,
                                      TUNE_FILE_SEEKCALLBACK seek, TUNE_FILE_ASYNCREADCALLBACK asyncRead,
                                      TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel, int blockAlign) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->setFileSystem(open, close, read, seek, asyncRead, asyncCancel, blockAlign);
}

TUNE_RESULT TUNE_System_Init(System* system, int maxChannels, unsigned flags, void* extraDriverData) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->init(maxChannels, flags, extraDriverData);
}

TUNE_RESULT TUNE_System_Update(System* system) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->update();
}

TUNE_RESULT TUNE_System_CreateSoundGroup(System* system, const char* name, SoundGroup** soundGroup) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->createSoundGroup(name, soundGroup);
}

TUNE_RESULT TUNE_System_GetMasterChannelGroup(System* system, ChannelGroup** channelGroup) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->getMasterChannelGroup(channelGroup);
}

TUNE_RESULT TUNE_System_GetMasterSoundGroup(System* system, SoundGroup** soundGroup) {
  if (!isListed(system)) return TUNE_ERR_INVALID_PARAM;
  return system->getMasterSoundGroup(soundGroup);
}

// The flag is an int, and anything but 0 pauses: 2 and -1 act like 1. The group is tested for null
// only, not looked up in a list.
TUNE_RESULT TUNE_ChannelGroup_SetPaused(ChannelGroup* channelGroup, int paused) {
  if (!channelGroup) return TUNE_ERR_INVALID_PARAM;
  return channelGroup->setPaused(paused != 0);
}

TUNE_RESULT TUNE_SoundGroup_Release(SoundGroup* soundGroup) {
  if (!soundGroup) return TUNE_ERR_INVALID_PARAM;
  return soundGroup->release();
}

// The volume is not clamped or tested here; a negative number or a NaN reaches
// SoundGroup::setVolume as it is.
TUNE_RESULT TUNE_SoundGroup_SetVolume(SoundGroup* soundGroup, float volume) {
  if (!soundGroup) return TUNE_ERR_INVALID_PARAM;
  return soundGroup->setVolume(volume);
}

TUNE_RESULT TUNE_SoundGroup_GetVolume(SoundGroup* soundGroup, float* volume) {
  if (!soundGroup) return TUNE_ERR_INVALID_PARAM;
  return soundGroup->getVolume(volume);
}

// Takes no system, as the figures come from the one global pool. The flush runs before the figures
// are read, so whatever it allocates or frees is counted. Blocking with two null pointers still
// flushes. gGlobal must be set up, unless blocking is 0 and both pointers are null.
TUNE_RESULT TUNE_Memory_GetStats(unsigned* currentAllocated, unsigned* maxAllocated, int blocking) {
  if (blocking) {
    // The list is a ring: the walk starts after the head and ends on reaching it again, so the
    // head's own data is never read and a ring holding just the head flushes nothing. The next
    // link is read after the flush, so a node must still be linked when its flush returns.
    TUNE::LinkedListNode* head = TUNE::gGlobal->mSystemHead;
    for (TUNE::LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
      static_cast<SystemI*>(n->mNodeData)->flushDSPConnectionRequests(true);
    }
  }
  // One pointer is enough to ask the pool, and the other may be null. The answer of getStats is
  // not passed on: the call returns TUNE_OK either way.
  if (currentAllocated || maxAllocated) TUNE::gGlobal->mMemPool->getStats(currentAllocated, maxAllocated);
  return TUNE_OK;
}
