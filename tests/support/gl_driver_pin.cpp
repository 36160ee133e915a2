// Linked into programs that tests run as whole processes: Mesa's libraries
// stay loaded to the end of the process, so that the leak checker can read
// the stacks of the driver's own lasting allocations (and the suppressions
// apply to them) instead of reporting them as leaks of unknown code.
#include <dlfcn.h>

namespace {
__attribute__((constructor)) void PinGlDriver() {
  const char* libraries[] = {"libEGL_mesa.so.0",
                             "libglapi.so.0",
                             "libGLESv1_CM.so.1",
                             "libEGL.so.1",
                             "libGLdispatch.so.0",
                             "libgbm.so.1",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char* library : libraries) dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
}  // namespace
