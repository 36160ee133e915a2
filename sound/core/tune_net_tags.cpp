/*
 * Turns what a stream server sends as text into entries of the caller's tag list. A header line is
 * compared with two prefix tables, and a match adds its value under the table's name and settles
 * the protocol; a metadata block is searched for its two keys, and a title with a dash is split
 * there. Both paths end in addText, which stores 8-bit text. No state is kept here: list and
 * protocol belong to the caller.
 */
#include "sound/core/tune_net_tags.h"

#include <cstring>

#include "sound/core/tune_metadata.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

struct HeaderTag {
  const char* prefix;
  const char* name;
};

// The colon is part of the "icy-" prefixes; the "ice-" ones also need the blank after it.
constexpr HeaderTag kIcyHeaders[] = {
    {"icy-br:", "icy-br"},         {"icy-pub:", "icy-pub"},   {"icy-notice1:", "icy-notice1"},
    {"icy-notice2:", "icy-notice2"}, {"icy-name:", "icy-name"}, {"icy-genre:", "icy-genre"},
    {"icy-url:", "icy-url"},       {"icy-irc:", "icy-irc"},   {"icy-icq:", "icy-icq"},
    {"icy-aim:", "icy-aim"},
};
constexpr HeaderTag kIceHeaders[] = {
    {"ice-bitrate: ", "ice-bitrate"},       {"ice-description: ", "ice-description"},
    {"ice-public: ", "ice-public"},         {"ice-name: ", "ice-name"},
    {"ice-genre: ", "ice-genre"},           {"ice-url: ", "ice-url"},
    {"ice-irc: ", "ice-irc"},               {"ice-icq: ", "ice-icq"},
    {"ice-aim: ", "ice-aim"},               {"ice-audio-info: ", "ice-audio-info"},
    {"ice-private: ", "ice-private"},
};

// Case counts here: "Icy-Name:" does not match "icy-name:".
bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The length goes along because a value may be a slice of a larger block, with no zero at its end.
TUNE_RESULT addText(TagList* tags, int type, const char* name, const char* value, size_t length, bool unique) {
  return tags->add(type, name, value, static_cast<uint32_t>(length), TUNE_TAGDATATYPE_STRING, unique);
}

// The value of "Key='value';" in the block: from after the opening quote to the next ";" with the
// closing quote dropped; false when the key is not there.
bool quotedValue(const char* block, const char* key, const char** value, size_t* length) {
  const char* start = TUNE_strstr(block, key);
  if (!start) return false;
  start += std::strlen(key);
  const char* end = std::strchr(start, ';');
  if (!end) end = start + std::strlen(start);
  // The test for an empty range matters: in "StreamUrl=';" the character before end is the key's
  // own opening quote, and dropping it would make the length negative.
  if (end > start && end[-1] == '\'') --end;
  *value = start;
  *length = static_cast<size_t>(end - start);
  return true;
}

}  // namespace

TUNE_RESULT addHeaderTag(const char* line, TagList* tags, int* protocol, bool* matched) {
  if (!line || !tags || !protocol || !matched) return TUNE_ERR_INVALID_PARAM;
  *matched = false;
  auto add = [&](const HeaderTag& header, int type, int headerProtocol) {
    *matched = true;
    const char* value = line + std::strlen(header.prefix);
    while (*value == ' ' || *value == '\t') ++value;
    // The first matching header decides; a protocol set earlier stays.
    if (*protocol == kNetProtocolUnset) *protocol = headerProtocol;
    // Not unique, so a repeated header adds a further entry.
    return addText(tags, type, header.name, value, std::strlen(value), false);
  };
  for (const HeaderTag& header : kIcyHeaders) {
    if (startsWith(line, header.prefix)) return add(header, TUNE_TAGTYPE_ICY_HEADER, kNetProtocolIcy);
  }
  for (const HeaderTag& header : kIceHeaders) {
    if (startsWith(line, header.prefix)) return add(header, TUNE_TAGTYPE_ICE_HEADER, kNetProtocolIce);
  }
  // Any other line is no error: *matched stays false, and list and protocol are untouched.
  return TUNE_OK;
}

TUNE_RESULT addMetadataBlockTags(const char* block, TagList* tags) {
  if (!block || !tags) return TUNE_ERR_INVALID_PARAM;
  const char* value = nullptr;
  size_t length = 0;
  if (quotedValue(block, "StreamTitle='", &value, &length)) {
    const char* dash = nullptr;
    // The bound keeps the three-character comparison inside the value. The first separator wins:
    // "A - B - C" gives artist "A" and title "B - C".
    for (const char* p = value; p + 3 <= value + length; ++p) {
      if (std::strncmp(p, " - ", 3) == 0) {
        dash = p;
        break;
      }
    }
    TUNE_RESULT result = TUNE_OK;
    if (dash) {
      // Unique, so the next block replaces the value and entries do not pile up.
      result = addText(tags, TUNE_TAGTYPE_ICY_HEADER, "ARTIST", value, static_cast<size_t>(dash - value), true);
      if (result == TUNE_OK) {
        const char* title = dash + 3;
        result = addText(tags, TUNE_TAGTYPE_ICY_HEADER, "TITLE", title,
                         static_cast<size_t>(value + length - title), true);
      }
    } else {
      result = addText(tags, TUNE_TAGTYPE_ICY_HEADER, "ARTIST", value, length, true);
    }
    if (result != TUNE_OK) return result;
  }
  if (quotedValue(block, "StreamUrl='", &value, &length)) {
    return addText(tags, TUNE_TAGTYPE_ICY_HEADER, "StreamUrl", value, length, true);
  }
  return TUNE_OK;
}

}  // namespace TUNE
