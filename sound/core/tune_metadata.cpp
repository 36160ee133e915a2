/*
 * Keeps a sound's tags as a linked list of nodes that own copies of their name and data. Entries
 * come in through add or are moved over from another list by merge, and both mark what they touch
 * as updated. get hands out one entry and clears that mark, so a caller can poll for changes,
 * while count only looks. A unique entry replaces the value of a matching one instead of
 * lengthening the list.
 */
#include "sound/core/tune_metadata.h"

#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

constexpr uint32_t kTagMemoryKind = kMemoryKindNormal;

// Terminating zeros stored after text data.
uint32_t terminatorBytes(int dataType) {
  switch (dataType) {
    case TUNE_TAGDATATYPE_STRING:
      return 1;
    case TUNE_TAGDATATYPE_STRING_UTF16:
    case TUNE_TAGDATATYPE_STRING_UTF16BE:
      return 2;
    default:
      return 0;
  }
}

TagNode* nodeOf(LinkedListNode* node) {
  return static_cast<TagNode*>(node->mNodeData);
}

// The node must be unlinked already, since nothing here repairs its neighbours. The destructor is
// called by hand because the node was built in pool memory with placement new.
void freeNode(TagNode* tag) {
  TUNE_MEMORY_FREE(tag->mName);
  TUNE_MEMORY_FREE(tag->mData);
  tag->~TagNode();
  TUNE_MEMORY_FREE(tag);
}

// A copy of the data followed by the terminating zeros of its type, so that a text given without
// its terminator still reads as one; the length kept is the one the adder gave (a codec counts
// a terminator of its own when its format has one).
void* copyData(const void* data, uint32_t dataLen, int dataType, uint32_t* storedLen) {
  const uint32_t extra = terminatorBytes(dataType);
  // Leaves room for the terminator and the pool's header, so neither sum can wrap.
  if (dataLen > UINT32_MAX - kMemoryHeaderSize - extra) return nullptr;
  // The cleared allocation supplies the terminator: a 5-byte STRING takes 6 bytes, the last one
  // zero, and its stored length stays 5.
  void* copy = TUNE_MEMORY_CALLOC(dataLen + extra, kTagMemoryKind);
  if (!copy) return nullptr;
  if (dataLen) std::memcpy(copy, data, dataLen);
  *storedLen = dataLen;
  return copy;
}

// Compares bytes only, not the data type, which is why callers set the type even when the value is
// unchanged.
bool sameValue(const TagNode* tag, const void* data, uint32_t length) {
  return tag->mDataLen == length && (length == 0 || std::memcmp(tag->mData, data, length) == 0);
}

}  // namespace

TUNE_RESULT TagList::create(TagList** list) {
  if (!list) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_ALLOC(sizeof(TagList), kTagMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  *list = new (memory) TagList;
  return TUNE_OK;
}

TagNode* TagList::find(const char* name, int type) const {
  for (LinkedListNode* node = mHead.getNext(); node != &mHead; node = node->getNext()) {
    TagNode* tag = nodeOf(node);
    if (tag->mType == type && TUNE_strcmp(tag->mName, name) == 0) return tag;
  }
  return nullptr;
}

TUNE_RESULT TagList::add(int type, const char* name, const void* data, uint32_t dataLen, int dataType,
                         bool unique) {
  if (!name || (!data && dataLen)) return TUNE_ERR_INVALID_PARAM;
  if (unique) {
    if (TagNode* existing = find(name, type)) {
      // A value is stored the same way whether it is new or replaced, so an
      // unchanged text only marks the entry updated.
      uint32_t storedLen = 0;
      // The copy is made before the old value is touched, so running out of memory leaves the
      // existing entry as it was.
      void* copy = copyData(data, dataLen, dataType, &storedLen);
      if (!copy) return TUNE_ERR_MEMORY;
      if (sameValue(existing, copy, storedLen)) {
        TUNE_MEMORY_FREE(copy);
      } else {
        TUNE_MEMORY_FREE(existing->mData);
        existing->mData = copy;
        existing->mDataLen = storedLen;
      }
      existing->mDataType = dataType;
      existing->mUpdated = true;
      existing->mUnique = true;
      return TUNE_OK;
    }
  }

  void* memory = TUNE_MEMORY_ALLOC(sizeof(TagNode), kTagMemoryKind);
  if (!memory) return TUNE_ERR_MEMORY;
  TagNode* tag = new (memory) TagNode;
  // nodeOf reads this pointer to get from a list link back to its tag.
  tag->mNode.mNodeData = tag;
  tag->mName = TUNE_strdup(name);
  tag->mData = tag->mName ? copyData(data, dataLen, dataType, &tag->mDataLen) : nullptr;
  // The node is not linked yet, so a half-built one can simply be freed.
  if (!tag->mName || !tag->mData) {
    freeNode(tag);
    return TUNE_ERR_MEMORY;
  }
  tag->mType = type;
  tag->mDataType = dataType;
  tag->mUpdated = true;
  tag->mUnique = unique;
  tag->mNode.addBefore(&mHead);
  return TUNE_OK;
}

// A negative index asks for the first updated entry, so repeated calls walk through the changes
// until TUNE_ERR_TAGNOTFOUND. The name and data handed out still belong to the list and last only
// until the entry is replaced or freed.
TUNE_RESULT TagList::get(const char* name, int index, TUNE_TAG* out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  int seen = 0;
  for (LinkedListNode* node = mHead.getNext(); node != &mHead; node = node->getNext()) {
    TagNode* tag = nodeOf(node);
    if (name && TUNE_strcmp(tag->mName, name) != 0) continue;
    // Only entries that passed the name test are counted: with tags A, B, A, asking for name A and
    // index 1 gives the third.
    const bool match = index < 0 ? tag->mUpdated : seen++ == index;
    if (!match) continue;
    out->type = tag->mType;
    out->datatype = tag->mDataType;
    out->name = tag->mName;
    out->data = tag->mData;
    out->datalen = tag->mDataLen;
    out->updated = tag->mUpdated;
    tag->mUpdated = false;
    return TUNE_OK;
  }
  return TUNE_ERR_TAGNOTFOUND;
}

TUNE_RESULT TagList::count(int* total, int* updated) const {
  int all = 0;
  int changed = 0;
  for (LinkedListNode* node = mHead.getNext(); node != &mHead; node = node->getNext()) {
    ++all;
    if (nodeOf(node)->mUpdated) ++changed;
  }
  if (total) *total = all;
  if (updated) *updated = changed;
  return TUNE_OK;
}

// Empties the other list into this one without allocating, so it cannot fail halfway for lack of
// memory. The other list object itself stays alive and is still its owner's to release.
TUNE_RESULT TagList::merge(TagList* other) {
  if (!other) return TUNE_ERR_INVALID_PARAM;
  while (!other->mHead.isEmpty()) {
    LinkedListNode* node = other->mHead.getNext();
    TagNode* incoming = nodeOf(node);
    // Unlinking comes first because the node is then either linked into this list or freed, and
    // because it moves the loop towards its end.
    node->removeNode();
    TagNode* existing = nullptr;
    if (incoming->mUnique) {
      for (LinkedListNode* here = mHead.getNext(); here != &mHead; here = here->getNext()) {
        if (TUNE_strcmp(nodeOf(here)->mName, incoming->mName) == 0) {
          existing = nodeOf(here);
          break;
        }
      }
    }
    if (!existing) {
      node->addBefore(&mHead);
      continue;
    }
    // The incoming entry's stored value (with the zeros kept after it) moves over.
    if (!sameValue(existing, incoming->mData, incoming->mDataLen)) {
      TUNE_MEMORY_FREE(existing->mData);
      existing->mData = incoming->mData;
      existing->mDataLen = incoming->mDataLen;
      // Ownership has passed to the existing entry; without the null, freeNode below would free
      // the value just taken over.
      incoming->mData = nullptr;
    }
    existing->mDataType = incoming->mDataType;
    existing->mUpdated = true;
    freeNode(incoming);
  }
  return TUNE_OK;
}

// Ends the list object itself as well, so neither it nor pointers obtained from get may be used
// afterwards. It must have come from create, which takes its memory from the same pool.
TUNE_RESULT TagList::release() {
  while (!mHead.isEmpty()) {
    LinkedListNode* node = mHead.getNext();
    node->removeNode();
    freeNode(nodeOf(node));
  }
  this->~TagList();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

}  // namespace TUNE
