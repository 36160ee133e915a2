/*
 * Opens libraries with dlopen and searches them for functions in the order given; one failure of
 * either kind clears complete_ for good.
 */
#include "standin/shared_library.h"

#include <dlfcn.h>

namespace standin {

SharedLibraries::SharedLibraries(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // A name past the fourth opened library counts as missing.
    void* handle = count_ < kMaxLibraries ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
      complete_ = false;
      continue;
    }
    handles_[count_++] = handle;
  }
}

void* SharedLibraries::find(const char* name) {
  for (int i = 0; i < count_; ++i) {
    if (void* address = dlsym(handles_[i], name)) return address;
  }
  complete_ = false;
  return nullptr;
}

}  // namespace standin
