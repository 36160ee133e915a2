// Registers the codecs that need nothing of the system beyond the registry: the tag reader, AIFF,
// MIDI, DLS, the platform decoder, Ogg Vorbis, FLAC, playlists, raw and user data, XM and IT.
#pragma once

#include "sound/core/tune_result.h"

namespace TUNE {

class PluginFactory;

TUNE_RESULT registerFormatCodecs(PluginFactory* factory);

}  // namespace TUNE
