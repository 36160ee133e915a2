/*
 * Reads and writes the global DeveloperMode flag directly, keeping no copy of its own.
 */
#include "game/app/developer_mode.h"

#include <cstring>

#include "engine/any_properties.h"
#include "engine/kbd_binds.h"
#include "platform/kd_attrib.h"

bool IsDeveloperMode() {
  return DeveloperMode;
}

void SetDeveloperMode(bool on) {
  DeveloperMode = on;
}

void ReadDeveloperModeSetting(const Orix::AnyProperties* properties) {
  const bool* property = properties ? properties->GetBool(kDeveloperModeProperty) : nullptr;
  const char* attribute = envGet(kDeveloperModeAttribute);
  // Either source is enough: a property of false does not override an attribute of "1".
  SetDeveloperMode((property && *property) || (attribute && std::strcmp(attribute, "1") == 0));
}
