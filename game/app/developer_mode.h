// Developer mode unlocks what a player must not reach by typing a name or a
// key sequence: the debug commands, the developer key bindings and the
// built-in developer and cheat profiles. It is off unless a setting turns it
// on, and it is the same switch as the engine's developer key bindings.
#pragma once

namespace Orix {
class AnyProperties;
}

// The property and the environment attribute that turn developer mode on.
inline constexpr const char* kDeveloperModeProperty = "DeveloperMode";
inline constexpr const char* kDeveloperModeAttribute = "KD_DEVELOPER_MODE";

bool IsDeveloperMode();
void SetDeveloperMode(bool on);

// On when the application properties hold the bool "DeveloperMode" set to
// true, or the environment attribute "KD_DEVELOPER_MODE" is "1"; off
// otherwise. Properties may be null (none read yet).
void ReadDeveloperModeSetting(const Orix::AnyProperties* properties);
