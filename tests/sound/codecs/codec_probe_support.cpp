/*
 * Offers one open file to the registered codecs in list order until one accepts it or fails with
 * an error that ends the search. The same File object is lent to each candidate and taken back
 * before that candidate is released. It ends up with the accepting codec or is destroyed here. The
 * Probe keeps the outcome, along with any tags taken from the tag reader, and the tag helpers turn
 * such a list into strings.
 */
#include "tests/sound/codecs/codec_probe_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file_kinds.h"
#include "sound/core/tune_pluginfactory.h"

namespace tunetest {

using TUNE::Codec;
using TUNE::File;

// The tags were detached from the tag reader, so they need a release of their own.
Probe::~Probe() {
  if (codec) codec->release();
  if (tags) tags->release();
}

namespace {

template <typename Kind>
File* newFile() {
  // The object is built in memory from the sound system's allocator, so it must go back through
  // File::destroy and not through delete.
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Kind), 0x100);
  return memory ? new (memory) Kind() : nullptr;
}

}  // namespace

void probe(TUNE::SystemI* system, const std::string& path, uint32_t mode, TUNE_CREATESOUNDEXINFO* info,
           Probe* out, const std::vector<uint8_t>& bytes) {
  File* file = bytes.empty() ? newFile<TUNE::DiskFile>() : newFile<TUNE::MemoryFile>();
  ASSERT_NE(file, nullptr);
  file->init(system, 0, bytes.empty() ? 2048 : 0);
  const TUNE_RESULT opened = bytes.empty()
                                 ? file->open(path.c_str(), 0, false, nullptr)
                                 : file->open(bytes.data(), static_cast<uint32_t>(bytes.size()), false, nullptr);
  if (opened != TUNE_OK) {
    File::destroy(file);
    out->result = opened;
    return;
  }
  if (info && info->fileoffset) file->setStartOffset(info->fileoffset);
  const TUNE::LinkedListNode& codecs = system->mPluginFactory->codecList();
  // The list is a ring with its head as end mark. An empty list makes no pass and leaves the
  // result at its default, TUNE_ERR_FORMAT.
  for (const TUNE::LinkedListNode* node = codecs.mNodeNext; node != &codecs; node = node->mNodeNext) {
    const auto* entry = static_cast<const TUNE::PluginFactory::CodecEntry*>(node->mNodeData);
    const TUNE::CodecDescription& description = entry->mDescription;
    const int type = description.mType;
    // Raw and user codecs are tried only when the mode asks for them, and raw wins if both bits
    // are set.
    const bool wanted = (mode & TUNE_OPENRAWDATA)    ? type == TUNE::TUNE_SOUND_TYPE_RAW
                        : (mode & TUNE_OPENUSERDATA) ? type == TUNE::TUNE_SOUND_TYPE_USER
                                                     : type != TUNE::TUNE_SOUND_TYPE_RAW &&
                                                           type != TUNE::TUNE_SOUND_TYPE_USER;
    if (!wanted) continue;
    // A suggested type also skips the tag reader when it is not the type suggested, and then tags
    // stays null.
    if (info && info->suggestedsoundtype && type != info->suggestedsoundtype) continue;
    Codec* candidate = nullptr;
    ASSERT_EQ(system->mPluginFactory->createCodec(&description, &candidate), TUNE_OK);
    candidate->mMode = candidate->mOriginalMode = mode;
    candidate->mSystem = system;
    candidate->setFile(file);
    candidate->mFlags |= Codec::kFlagLengthExact;
    // lastAnswer keeps the codec's own word, while result may be rewritten at the end of the pass.
    out->result = out->lastAnswer = description.open(&candidate->mState, mode, info);
    if (out->result == TUNE_OK) {
      out->codec = candidate;
      break;
    }
    if (description.close) description.close(&candidate->mState);
    // The codec has just been closed, so the pointer is cleared to keep the release below from
    // closing it again.
    candidate->mDescription.close = nullptr;
    if (type == TUNE::TUNE_SOUND_TYPE_TAGREADER) {
      out->tags = candidate->mMetadata;
      // Clearing the pointer hands the list over to the Probe, so the reader's release does not
      // take it along.
      candidate->mMetadata = nullptr;
      file->getStartOffset(&out->startOffset);
    }
    // The file is detached before the release because the next candidate still needs it.
    candidate->mFile = nullptr;
    candidate->mState.filehandle = nullptr;
    candidate->release();
    // Only these two answers mean that the codec does not know the format. Running out of data
    // counts as TUNE_ERR_FORMAT, while any other error ends the walk and stands as the result.
    if (out->result != TUNE_ERR_FORMAT && out->result != TUNE_ERR_FILE_EOF) break;
    out->result = TUNE_ERR_FORMAT;
  }
  if (!out->codec) {
    file->close();
    File::destroy(file);
  }
}

std::vector<std::string> tagValues(TUNE::TagList* tags, const char* name) {
  std::vector<std::string> values;
  TUNE_TAG tag{};
  for (int i = 0; tags && tags->get(name, i, &tag) == TUNE_OK; ++i) {
    // Four bytes of datatype 1 are read as an integer, copied out because the data may not be
    // aligned. Everything else is taken as text without its trailing zeros.
    if (tag.datatype == 1 && tag.datalen == 4) {
      int32_t value = 0;
      std::memcpy(&value, tag.data, 4);
      values.push_back(std::to_string(value));
    } else {
      const auto* text = static_cast<const char*>(tag.data);
      std::string value(text ? text : "", text ? tag.datalen : 0);
      while (!value.empty() && value.back() == 0) value.pop_back();
      values.push_back(value);
    }
  }
  return values;
}

std::vector<std::string> tagNames(TUNE::TagList* tags) {
  std::vector<std::string> names;
  TUNE_TAG tag{};
  for (int i = 0; tags && tags->get(nullptr, i, &tag) == TUNE_OK; ++i) names.push_back(tag.name);
  return names;
}

}  // namespace tunetest
