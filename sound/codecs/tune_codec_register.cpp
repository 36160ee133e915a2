/*
 * Builds one table that pairs the description of each built-in codec with its priority and, for
 * some, a place to store the handle, then feeds the table row by row to the plugin factory. The
 * codec classes supply both description and priority, so this code holds no codec logic of its
 * own. Rows are registered from top to bottom, and the first failure ends the run with its result.
 */
#include "sound/codecs/tune_codec_register.h"

#include "sound/codecs/tune_codec_aiff.h"
#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/codecs/tune_codec_dls.h"
#include "sound/codecs/tune_codec_flac.h"
#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_midi.h"
#include "sound/codecs/tune_codec_mod.h"
#include "sound/codecs/tune_codec_mpeg.h"
#include "sound/codecs/tune_codec_oggvorbis.h"
#include "sound/codecs/tune_codec_playlist.h"
#include "sound/codecs/tune_codec_raw.h"
#include "sound/codecs/tune_codec_s3m.h"
#include "sound/codecs/tune_codec_tag.h"
#include "sound/codecs/tune_codec_tsb.h"
#include "sound/codecs/tune_codec_user.h"
#include "sound/codecs/tune_codec_wav.h"
#include "sound/codecs/tune_codec_xm.h"
#include "sound/core/tune_pluginfactory.h"

namespace TUNE {

TUNE_RESULT registerCodecs(PluginFactory* factory, const CodecHandles& handles) {
  struct Entry {
    const CodecDescription* description;
    int priority;
    // Null where the caller keeps no handle; otherwise the pointer taken from CodecHandles, which
    // may itself be null, since its members default to that.
    uint32_t* handle;
  };
  // The getDescription calls run while this table is built, before the first registration. A new
  // codec belongs at the row that fits its priority, because handles follow registration order.
  const Entry entries[] = {
      {CodecTag::getDescription(), CodecTag::kPriority, nullptr},
      {CodecTsb::getDescription(), CodecTsb::kPriority, handles.tsb},
      {CodecWav::getDescription(), CodecWav::kPriority, handles.wav},
      {CodecOggVorbis::getDescription(), CodecOggVorbis::kPriority, nullptr},
      {CodecAiff::getDescription(), CodecAiff::kPriority, nullptr},
      {CodecFlac::getDescription(), CodecFlac::kPriority, nullptr},
      {CodecMod::getDescription(), CodecMod::kPriority, nullptr},
      {CodecS3M::getDescription(), CodecS3M::kPriority, nullptr},
      {CodecXm::getDescription(), CodecXm::kPriority, nullptr},
      {CodecIT::getDescriptionEx(), CodecIT::kPriority, nullptr},
      {CodecMIDI::getDescriptionEx(), CodecMIDI::kPriority, nullptr},
      {CodecDLS::getDescriptionEx(), CodecDLS::kPriority, nullptr},
      {CodecAudioQueue::getDescription(), CodecAudioQueue::kPriority, nullptr},
      {CodecMpeg::getDescription(), CodecMpeg::kPriority, handles.mpeg},
      {CodecPlaylist::getDescription(), CodecPlaylist::kPriority, nullptr},
      {CodecRaw::getDescription(), CodecRaw::kPriority, nullptr},
      {CodecUser::getDescription(), CodecUser::kPriority, nullptr},
  };
  for (const Entry& entry : entries) {
    TUNE_RESULT result =
        factory->registerCodec(entry.description, entry.handle, static_cast<uint32_t>(entry.priority));
    // Codecs registered before the failing one are not taken back here.
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

}  // namespace TUNE
