// The "http" mount: adapts the driver's 19 operations to HttpFile records.
#include "crossad/http_driver.h"

#include "crossad/http_file.h"

namespace {

using crossad::HttpFile;

// The handle must be a record that Open returned; the cast checks nothing.
HttpFile* AsFile(void* handle) {
  return static_cast<HttpFile*>(handle);
}

void Release(Mount*) {}

void* Open(Mount*, const char* path, const char* mode) {
  return HttpFile::Open(path, mode);
}

// Ends the record's life. HttpFile::Close sends the request if no earlier call did, so a POST that
// was only written goes out here. The delete also frees the bytes MapWhole handed out. The result
// is 0 whatever the server answered; Flush and Error are what tell of a failure.
KDint Close(Mount*, void* handle) {
  if (handle == nullptr) return -1;
  AsFile(handle)->Close();
  delete AsFile(handle);
  return 0;
}

KDint Flush(Mount*, void* handle) {
  return handle != nullptr ? AsFile(handle)->Flush() : -1;
}

KDsize Read(Mount*, void* buffer, KDsize size, KDsize count, void* handle) {
  return handle != nullptr ? AsFile(handle)->Read(buffer, size, count) : 0;
}

KDsize Write(Mount*, const void* buffer, KDsize size, KDsize count, void* handle) {
  return handle != nullptr ? AsFile(handle)->Write(buffer, size, count) : 0;
}

KDint GetByte(Mount*, void* handle) {
  return handle != nullptr ? AsFile(handle)->GetByte() : -1;
}

KDint PutByte(Mount*, KDint byte, void* handle) {
  return handle != nullptr ? AsFile(handle)->PutByte(byte) : -1;
}

char* Gets(Mount*, char* buffer, KDsize size, void* handle) {
  return handle != nullptr ? AsFile(handle)->Gets(buffer, size) : nullptr;
}

// Sends nothing: until the request has run the length is -1, so this gives 0 even when the body
// will turn out empty.
KDint Eof(Mount*, void* handle) {
  return handle != nullptr && AsFile(handle)->AtEnd() ? -1 : 0;
}

KDint Error(Mount*, void* handle) {
  return handle != nullptr ? AsFile(handle)->Error() : 0;
}

void ClearError(Mount*, void* handle) {
  if (handle != nullptr) AsFile(handle)->ClearError();
}

KDint Seek(Mount*, void* handle, KDoff offset, KDint origin) {
  return handle != nullptr ? AsFile(handle)->Seek(offset, origin) : -1;
}

KDoff Tell(Mount*, void* handle) {
  return handle != nullptr ? AsFile(handle)->Tell() : -1;
}

// Names on the server cannot be looked at without a request.
KDint Stat(Mount*, const char*, KDStat*) {
  return -1;
}

KDint Fstat(Mount*, void* handle, KDStat* out) {
  if (handle == nullptr || out == nullptr) return -1;
  AsFile(handle)->Fstat(out);
  return 0;
}

KDint Access(Mount*, const char*, KDint) {
  return -1;
}

void* MapWhole(Mount*, void* handle, KDsize* size) {
  if (handle == nullptr || size == nullptr) return nullptr;
  // The const_cast only fits the operation's signature: the bytes are the record's own buffer,
  // which later reads still use.
  return const_cast<void*>(AsFile(handle)->MapWhole(size));
}

// The answer stays owned by the record until it is closed.
void UnmapWhole(Mount*, void*, void*) {}

}  // namespace

KDint httpMountInit(Mount* mount) {
  mount->typeName = "http";
  // Filled by position, so the order must follow the members of MountOps. Close, Flush, GetByte,
  // Eof and Error share one signature: two of them swapped would still compile.
  mount->ops = MountOps{Release, Open,       Close, Flush, Read, Write, GetByte, PutByte,  Gets,      Eof,
                        Error,   ClearError, Seek,  Tell,  Stat, Fstat, Access,  MapWhole, UnmapWhole};
  return 0;
}
