// The cross-promotion library's "http" file driver is one of the default
// mounts, so it is handed to the platform before the process entry builds them.
#include "crossad/http_driver.h"
#include "platform/kd_file.h"

namespace {
const bool httpDriverRegistered = (mountSetHttpDriver(httpMountInit), true);
}  // namespace
