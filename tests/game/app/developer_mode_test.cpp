// Developer mode is off unless a property or an environment attribute turns
// it on, and it is the engine's developer key-binding switch.
#include "game/app/developer_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/any_properties.h"
#include "engine/kbd_binds.h"

namespace {

TEST(DeveloperMode, OffUnlessASettingTurnsItOn) {
  unsetenv(kDeveloperModeAttribute);
  Orix::AnyProperties properties;
  ReadDeveloperModeSetting(nullptr);
  EXPECT_FALSE(IsDeveloperMode());
  properties.FindOrCreate(kDeveloperModeProperty) = std::string("true");  // not a bool
  ReadDeveloperModeSetting(&properties);
  EXPECT_FALSE(IsDeveloperMode());
  properties.FindOrCreate(kDeveloperModeProperty) = true;
  ReadDeveloperModeSetting(&properties);
  EXPECT_TRUE(IsDeveloperMode());
  EXPECT_TRUE(DeveloperMode);
  properties.FindOrCreate(kDeveloperModeProperty) = false;
  setenv(kDeveloperModeAttribute, "1", 1);
  ReadDeveloperModeSetting(&properties);
  EXPECT_TRUE(IsDeveloperMode());
  setenv(kDeveloperModeAttribute, "yes", 1);
  ReadDeveloperModeSetting(&properties);
  EXPECT_FALSE(IsDeveloperMode());
  unsetenv(kDeveloperModeAttribute);
}

}  // namespace
