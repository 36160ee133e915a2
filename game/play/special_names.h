// Objects of the content that the hidden-object rules treat by name. They
// stay data hooks: content without these names never meets them.
#pragma once

#include <string>

namespace special_names {

// Finishing it frames the letter it reveals.
inline constexpr char kEnvelope[] = "WidowmereHoll.envelop";
// While this chain end is carried, the chain it belongs to does not glow.
inline constexpr char kCarriedChainEnd[] = "CableCar_Machinery.chan_ept";
inline constexpr char kChainGlowingAlone[] = "CableCar_Machinery.chan_ept_cont_chain";
// Finishing it asks the player for a review (a test object: no level of the
// demo has one).
inline constexpr char kReviewAsker[] = "Cabinet.AC_test";
// Lifting this handle out of its box ends the running dialog.
inline constexpr char kDialogEndingHandle[] = "1st_island_ark.handle2";
// When the first island's opening dialog ends, its stand-in object is found
// and the hint character plays its greeting.
inline constexpr char kFirstIslandLevel[] = "1st_island";
inline constexpr char kFirstIslandBeginDialog[] = "Dialogs/dialog_begin.xml";
inline constexpr char kFirstIslandDummy[] = "1st_island.Fedan_dummy";
inline constexpr char kFirstIslandHintAnima[] = "animas/begin";

}  // namespace special_names

// What finishing the named object does beyond the rules (nothing for most).
void FinishedNameHooks(const std::string& name);
