// What a stream server says about its stream, as tags: the station headers of the answer and the
// title blocks that come in the audio every "icy-metaint" bytes.
#pragma once

#include "sound/core/tune_result.h"

namespace TUNE {

class TagList;

enum NetProtocol : int { kNetProtocolUnset = -1, kNetProtocolHttp = 1, kNetProtocolIcy = 2, kNetProtocolIce = 3 };

// When the header line names a station value ("icy-name:", "ice-genre: ", ...), adds it to the list
// and sets the protocol it belongs to unless one is set; *matched tells whether it was one.
TUNE_RESULT addHeaderTag(const char* line, TagList* tags, int* protocol, bool* matched);

// Reads "StreamTitle='Artist - Title';" and "StreamUrl='...';" out of a zero-terminated block
// into the tags "ARTIST", "TITLE" and "StreamUrl", marked updated.
TUNE_RESULT addMetadataBlockTags(const char* block, TagList* tags);

}  // namespace TUNE
