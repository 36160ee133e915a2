#include "sound/codecs/tune_codec_register.h"

#include "sound/codecs/tune_codec_aiff.h"
#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/codecs/tune_codec_dls.h"
#include "sound/codecs/tune_codec_midi.h"
#include "sound/codecs/tune_codec_flac.h"
#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_oggvorbis.h"
#include "sound/codecs/tune_codec_playlist.h"
#include "sound/codecs/tune_codec_raw.h"
#include "sound/codecs/tune_codec_tag.h"
#include "sound/codecs/tune_codec_user.h"
#include "sound/codecs/tune_codec_xm.h"
#include "sound/core/tune_pluginfactory.h"

namespace TUNE {

TUNE_RESULT registerFormatCodecs(PluginFactory* factory) {
  struct Entry {
    const CodecDescription* description;
    int priority;
  };
  const Entry entries[] = {
      {CodecTag::getDescription(), CodecTag::kPriority},
      {CodecAiff::getDescription(), CodecAiff::kPriority},
      {CodecMIDI::getDescriptionEx(), CodecMIDI::kPriority},
      {CodecDLS::getDescriptionEx(), CodecDLS::kPriority},
      {CodecAudioQueue::getDescription(), CodecAudioQueue::kPriority},
      {CodecOggVorbis::getDescription(), CodecOggVorbis::kPriority},
      {CodecFlac::getDescription(), CodecFlac::kPriority},
      {CodecPlaylist::getDescription(), CodecPlaylist::kPriority},
      {CodecRaw::getDescription(), CodecRaw::kPriority},
      {CodecUser::getDescription(), CodecUser::kPriority},
      {CodecXm::getDescription(), CodecXm::kPriority},
      {CodecIT::getDescriptionEx(), CodecIT::kPriority},
  };
  for (const Entry& entry : entries) {
    TUNE_RESULT result =
        factory->registerCodec(entry.description, nullptr, static_cast<uint32_t>(entry.priority));
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

}  // namespace TUNE
