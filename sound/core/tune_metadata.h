// Tag lists: the metadata codecs collect for a sound (ID3 frames, Vorbis
// comments, stream titles, ...) and the public tag queries read. A list is a
// sentinel node; entries keep their own copies of name and data.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

// Where a tag came from.
enum TUNE_TAGTYPE : int {
  TUNE_TAGTYPE_ID3V1 = 1,
  TUNE_TAGTYPE_ID3V2 = 2,
  TUNE_TAGTYPE_VORBISCOMMENT = 3,
  TUNE_TAGTYPE_ICY_HEADER = 4,  // "icy-" stream headers and the in-stream titles
  TUNE_TAGTYPE_ICE_HEADER = 5,  // "ice-" stream headers
  TUNE_TAGTYPE_PLAYLIST = 8,
};

// How a tag's data is to be read. The three text kinds are stored with
// terminating zeros (one for 8-bit text, two for 16-bit text).
enum TUNE_TAGDATATYPE : int {
  TUNE_TAGDATATYPE_BINARY = 0,
  TUNE_TAGDATATYPE_INT = 1,
  TUNE_TAGDATATYPE_STRING = 3,
  TUNE_TAGDATATYPE_STRING_UTF16 = 4,  // with a byte order mark
  TUNE_TAGDATATYPE_STRING_UTF16BE = 5,
  TUNE_TAGDATATYPE_STRING_UTF8 = 6,
};

// A tag as the queries hand it out; name and data point into the list.
struct TUNE_TAG {
  int type;
  int datatype;
  const char* name;
  const void* data;
  uint32_t datalen;
  bool updated;
};

namespace TUNE {

class TagNode {
 public:
  LinkedListNode mNode;
  int mType = 0;
  int mDataType = 0;
  char* mName = nullptr;
  void* mData = nullptr;
  uint32_t mDataLen = 0;
  bool mUpdated = false;  // added or changed and not read since
  bool mUnique = false;   // keeps one entry per name and type
};

class TagList {
 public:
  // A new empty list from the memory pool; 44 when memory runs out.
  static TUNE_RESULT create(TagList** list);

  // With unique set, an entry of the same name and type takes the new value;
  // otherwise a new entry goes to the end. 44 when memory runs out (the list
  // is then as before).
  TUNE_RESULT add(int type, const char* name, const void* data, uint32_t dataLen, int dataType, bool unique);
  // index >= 0: the index-th entry with that name (any name when null);
  // index < 0: the first updated entry. Reading clears the updated flag.
  // 78 when there is no such entry.
  TUNE_RESULT get(const char* name, int index, TUNE_TAG* tag);
  TUNE_RESULT count(int* total, int* updated) const;
  // Moves every entry of the other list to the end of this one; a unique
  // entry whose name is here already gives this entry its value instead.
  // The other list stays, empty.
  TUNE_RESULT merge(TagList* other);
  // Frees every entry and the list itself.
  TUNE_RESULT release();

  LinkedListNode mHead;

 private:
  TagNode* find(const char* name, int type) const;
};

}  // namespace TUNE
