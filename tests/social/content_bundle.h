// The built demo content as the application's bundle: the social views'
// images ("SNConnect.bundle/images/...") are found there.
#pragma once

#include <cstdlib>

#include "platform/kd_file.h"

namespace social_test {

inline void mountContentBundle() {
  setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
  mountRemoveAll();
  mountDefaults();
}

}  // namespace social_test
