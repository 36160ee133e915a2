// The public System handle: each method checks that the handle names a live system, then forwards
// to it.
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

// Walks the global list of systems, so the cost grows with the number of systems. On failure *out
// is left as it was, which is why the callers below start from a null pointer and test the result
// before using it.
TUNE_RESULT System::validate(System* system, SystemI** out) {
  if (!system) return TUNE_ERR_INVALID_HANDLE;
  if (!out) return TUNE_ERR_INVALID_PARAM;
  // Only addresses are compared: the handle is never read before it is found in the list.
  LinkedListNode* head = gGlobal->mSystemHead;
  // The list is circular and its head carries no system: the walk starts after the head and ends
  // on coming back to it. With an empty list the body never runs and the result is
  // TUNE_ERR_INVALID_HANDLE.
  for (LinkedListNode* n = head->mNodeNext; n != head; n = n->mNodeNext) {
    auto* candidate = static_cast<SystemI*>(n->mNodeData);
    if (candidate->handle() == system) {
      *out = candidate;
      return TUNE_OK;
    }
  }
  return TUNE_ERR_INVALID_HANDLE;
}

TUNE_RESULT System::init(int maxChannels, unsigned flags, void* extraDriverData) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  // The conditional keeps the call from running on a failed check, when system is still null. The
  // call goes to the object found in the list, not to a cast of this.
  return result != TUNE_OK ? result : system->init(maxChannels, flags, extraDriverData);
}

TUNE_RESULT System::release() {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  // Nothing here touches this or system once the call returns, so the wrapper does not depend on
  // either outliving it.
  return result != TUNE_OK ? result : system->release();
}

TUNE_RESULT System::update() {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK ? result : system->update();
}

TUNE_RESULT System::setOutput(int outputType) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK ? result : system->setOutput(outputType);
}

TUNE_RESULT System::getNumDrivers(int* numDrivers) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK ? result : system->getNumDrivers(numDrivers);
}

TUNE_RESULT System::getDriverInfo(int id, char* name, int nameLength, TUNE_GUID* guid) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK ? result : system->getDriverInfo(id, name, nameLength, guid);
}

TUNE_RESULT System::getDriver(int* driver) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK ? result : system->getDriver(driver);
}

TUNE_RESULT System::setFileSystem(TUNE_FILE_OPENCALLBACK open, TUNE_FILE_CLOSECALLBACK close,
                                  TUNE_FILE_READCALLBACK read, TUNE_FILE_SEEKCALLBACK seek,
                                  TUNE_FILE_ASYNCREADCALLBACK asyncRead,
                                  TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel, int blockAlign) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  return result != TUNE_OK
             ? result
             : system->setFileSystem(open, close, read, seek, asyncRead, asyncCancel, blockAlign);
}

TUNE_RESULT System::createSoundGroup(const char* name, SoundGroup** soundGroup) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  // The handle is checked before the out pointer: a bad handle with a null soundGroup gives
  // TUNE_ERR_INVALID_HANDLE, and a bad handle leaves *soundGroup unwritten.
  if (result != TUNE_OK) return result;
  if (!soundGroup) return TUNE_ERR_INVALID_PARAM;
  SoundGroupI* group = nullptr;
  // The internal group becomes a public handle only on TUNE_OK; a failed creation stores null, so
  // the caller keeps no stale pointer.
  result = system->createSoundGroup(name, &group);
  *soundGroup = result == TUNE_OK ? group->handle() : nullptr;
  return result;
}

TUNE_RESULT System::getMasterChannelGroup(ChannelGroup** channelGroup) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  if (result != TUNE_OK) return result;
  if (!channelGroup) return TUNE_ERR_INVALID_PARAM;
  ChannelGroupI* group = nullptr;
  // Here the pointer decides, not the result: without a group the caller gets null, and the result
  // is passed on unchanged either way.
  result = system->getMasterChannelGroup(&group);
  *channelGroup = group ? group->handle() : nullptr;
  return result;
}

TUNE_RESULT System::getMasterSoundGroup(SoundGroup** soundGroup) {
  SystemI* system = nullptr;
  TUNE_RESULT result = validate(this, &system);
  if (result != TUNE_OK) return result;
  if (!soundGroup) return TUNE_ERR_INVALID_PARAM;
  SoundGroupI* group = nullptr;
  result = system->getMasterSoundGroup(&group);
  *soundGroup = group ? group->handle() : nullptr;
  return result;
}

}  // namespace TUNE
