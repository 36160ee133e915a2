// Values the program holds that no line of its log and no text it shows may
// carry: an application's key and secret, a player's session key and secret,
// a log-in token. Outside text (a server's error, a page's address or title)
// may quote one; masking puts the name of its kind in its place.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// Holds `value` (nothing for an empty one) under its owner until the owner
// lets go of its values. `kind` names it in masked text ("session key").
void holdSecret(const void* owner, std::string_view kind, std::string_view value);
void letGoOfSecrets(const void* owner);

// The text with every held value, as it stands and as a URL's query escapes
// it, replaced by "[kind]"; the longest first where two overlap.
std::string maskHeldSecrets(std::string_view text);

}  // namespace standin
