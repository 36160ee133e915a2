// The "http" mount driver: with it mounted, kdFopen of a name that begins
// with "http" sends an HTTP request (a POST when the mode holds "+").
#pragma once

#include "platform/kd_file.h"

// The mount's initialisation: type name "http" and the 19 operations; 0.
// Registered with mountSetHttpDriver before the platform builds its mounts.
KDint httpMountInit(Mount* mount);
