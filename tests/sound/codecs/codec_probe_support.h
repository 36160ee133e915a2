// Opens a file (from disk or memory) and walks the registered codecs the way sound creation does,
// so that the codecs are seen as the probe sees them: which one accepts, what the tag reader
// gathered before it, and the accepting codec itself (which owns the file) for reads and seeks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_system.h"

namespace tunetest {

struct Probe {
  TUNE_RESULT result = TUNE_ERR_FORMAT;
  TUNE_RESULT lastAnswer = TUNE_ERR_FORMAT;  // the last codec's own open result (22 is not made 25)
  TUNE::Codec* codec = nullptr;      // the accepting codec, or null
  TUNE::TagList* tags = nullptr;     // what the tag reader gathered, or null
  uint32_t startOffset = 0;          // the file's start offset after the tag reader

  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe();
  int type() const { return codec ? codec->mType : 0; }
};

// `bytes` non-empty: a memory file of those bytes (named `path` for the plain-list check is not
// possible then); otherwise the file at `path`.
void probe(TUNE::SystemI* system, const std::string& path, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
           Probe* out, const std::vector<uint8_t>& bytes = {});

// The tags of one name in list order, as text (integers as their decimal text).
std::vector<std::string> tagValues(TUNE::TagList* tags, const char* name);
// Every tag name in list order.
std::vector<std::string> tagNames(TUNE::TagList* tags);

}  // namespace tunetest
