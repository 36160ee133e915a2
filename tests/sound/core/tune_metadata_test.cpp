/*
 * Checks the list that stores a sound's tags, each with a name, type, data and an updated mark.
 * Adding sets the mark and reading clears it; index -1 asks for an entry still marked, while other
 * indexes count through the list or through the entries of one name. A unique add replaces the
 * entry with the same type and name instead of appending. The last tests cover moving entries
 * between lists and an allocation that fails halfway through an add.
 */
#include "sound/core/tune_metadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound/core/tune_alloc.h"

namespace {

using TUNE::TagList;

class TuneTagList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TagList::create(&list_), TUNE_OK); }
  void TearDown() override {
    // Teardown runs even if setup failed, when there may be no list to release.
    if (list_) list_->release();
  }
  TUNE_RESULT addText(const char* name, const char* text, bool unique) {
    // The length passed leaves out the terminating zero, so the list has to add its own.
    return list_->add(TUNE_TAGTYPE_ID3V2, name, text, static_cast<uint32_t>(std::strlen(text)),
                      TUNE_TAGDATATYPE_STRING, unique);
  }
  TagList* list_ = nullptr;
};

TEST_F(TuneTagList, EmptyListHasNoTag) {
  TUNE_TAG tag;
  EXPECT_EQ(list_->get(nullptr, 0, &tag), TUNE_ERR_TAGNOTFOUND);
  EXPECT_EQ(list_->get(nullptr, -1, &tag), TUNE_ERR_TAGNOTFOUND);
  // Starting at -1 shows that zero was really written.
  int total = -1;
  int updated = -1;
  list_->count(&total, &updated);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(updated, 0);
}

// A text keeps the length it was added with; zeros after it (two for UTF-16) end it all the same.
TEST_F(TuneTagList, TextKeepsItsLengthAndIsStoredTerminated) {
  ASSERT_EQ(addText("TITLE", "8 bytes!", false), TUNE_OK);
  const char wide[] = {'h', 0, 'i', 0};
  ASSERT_EQ(list_->add(TUNE_TAGTYPE_ID3V2, "TT2", wide, 4, TUNE_TAGDATATYPE_STRING_UTF16, false), TUNE_OK);
  const unsigned char raw[] = {1, 2, 3};
  ASSERT_EQ(list_->add(TUNE_TAGTYPE_ID3V2, "RAW", raw, 3, TUNE_TAGDATATYPE_BINARY, false), TUNE_OK);

  TUNE_TAG tag;
  ASSERT_EQ(list_->get("TITLE", 0, &tag), TUNE_OK);
  EXPECT_EQ(tag.datalen, 8u);
  // The text fills exactly eight bytes, so index 8 lies just past the reported length, where the
  // terminator must be.
  EXPECT_EQ(static_cast<const char*>(tag.data)[8], 0);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "8 bytes!");
  EXPECT_EQ(tag.type, TUNE_TAGTYPE_ID3V2);
  EXPECT_EQ(tag.datatype, TUNE_TAGDATATYPE_STRING);
  ASSERT_EQ(list_->get("TT2", 0, &tag), TUNE_OK);
  EXPECT_EQ(tag.datalen, 4u);
  EXPECT_EQ(static_cast<const char*>(tag.data)[4], 0);
  // UTF-16 needs a whole zero unit, hence two zero bytes after the four of "hi".
  EXPECT_EQ(static_cast<const char*>(tag.data)[5], 0);
  ASSERT_EQ(list_->get("RAW", 0, &tag), TUNE_OK);
  EXPECT_EQ(tag.datalen, 3u);
}

TEST_F(TuneTagList, UniqueTagKeepsOneEntryAndIsReadOnceAsUpdated) {
  ASSERT_EQ(addText("StreamTitle", "first", true), TUNE_OK);
  ASSERT_EQ(addText("StreamTitle", "second", true), TUNE_OK);
  int total = 0;
  list_->count(&total, nullptr);
  EXPECT_EQ(total, 1);

  TUNE_TAG tag;
  ASSERT_EQ(list_->get(nullptr, -1, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "second");
  // The tag reports the mark as it was before this read cleared it, so the next request for an
  // updated entry finds nothing.
  EXPECT_TRUE(tag.updated);
  EXPECT_EQ(list_->get(nullptr, -1, &tag), TUNE_ERR_TAGNOTFOUND);
  // Still there for a read by index.
  ASSERT_EQ(list_->get("StreamTitle", 0, &tag), TUNE_OK);
  EXPECT_FALSE(tag.updated);
}

TEST_F(TuneTagList, ReAddingTheSameValueOnlyMarksItUpdated) {
  ASSERT_EQ(addText("TITLE", "same", true), TUNE_OK);
  TUNE_TAG tag;
  // This read clears the mark. The second read with -1 can then succeed only because adding the
  // same text set it again.
  ASSERT_EQ(list_->get("TITLE", -1, &tag), TUNE_OK);
  const void* stored = tag.data;
  ASSERT_EQ(addText("TITLE", "same", true), TUNE_OK);
  ASSERT_EQ(list_->get("TITLE", -1, &tag), TUNE_OK);
  // The same address shows that the stored data was kept and not replaced by a new copy.
  EXPECT_EQ(tag.data, stored);
  EXPECT_EQ(tag.datalen, 4u);
}

TEST_F(TuneTagList, SameNameOfAnotherTypeIsAnotherEntry) {
  ASSERT_EQ(addText("TITLE", "a", true), TUNE_OK);
  ASSERT_EQ(list_->add(TUNE_TAGTYPE_VORBISCOMMENT, "TITLE", "b", 1, TUNE_TAGDATATYPE_STRING, true), TUNE_OK);
  int total = 0;
  list_->count(&total, nullptr);
  // Both adds were unique, yet both entries stay: the type is part of what makes a tag the same.
  EXPECT_EQ(total, 2);
}

TEST_F(TuneTagList, GetsByIndexWithAndWithoutName) {
  ASSERT_EQ(addText("ARTIST", "x", false), TUNE_OK);
  ASSERT_EQ(addText("COMMENT", "one", false), TUNE_OK);
  ASSERT_EQ(addText("COMMENT", "two", false), TUNE_OK);
  TUNE_TAG tag;
  // With a name, the index counts matching entries only, so 1 is the second comment. Without one
  // it counts the whole list, where 1 is the first comment, after the artist.
  ASSERT_EQ(list_->get("COMMENT", 1, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "two");
  ASSERT_EQ(list_->get(nullptr, 1, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "one");
  EXPECT_EQ(list_->get("COMMENT", 2, &tag), TUNE_ERR_TAGNOTFOUND);
  int total = 0;
  int updated = 0;
  list_->count(&total, &updated);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(updated, 1);  // two of three were read
}

TEST_F(TuneTagList, MergeMovesEntriesAndReplacesUniqueOnes) {
  ASSERT_EQ(addText("TITLE", "old", false), TUNE_OK);
  TagList* other = nullptr;
  ASSERT_EQ(TagList::create(&other), TUNE_OK);
  ASSERT_EQ(other->add(TUNE_TAGTYPE_ID3V2, "TITLE", "new", 3, TUNE_TAGDATATYPE_STRING, true), TUNE_OK);
  ASSERT_EQ(other->add(TUNE_TAGTYPE_ID3V2, "ALBUM", "al", 2, TUNE_TAGDATATYPE_STRING, false), TUNE_OK);
  // The unique title takes the place of the old one at index 0, although the old one was added as
  // not unique. The album is appended after it.
  ASSERT_EQ(list_->merge(other), TUNE_OK);
  int total = 0;
  other->count(&total, nullptr);
  EXPECT_EQ(total, 0);
  // Merging empties the other list but doesn't release it. The values are read only after this
  // release, so the moved entries must not depend on it.
  other->release();

  list_->count(&total, nullptr);
  EXPECT_EQ(total, 2);
  TUNE_TAG tag;
  ASSERT_EQ(list_->get(nullptr, 0, &tag), TUNE_OK);
  EXPECT_STREQ(tag.name, "TITLE");
  EXPECT_STREQ(static_cast<const char*>(tag.data), "new");
  ASSERT_EQ(list_->get(nullptr, 1, &tag), TUNE_OK);
  EXPECT_STREQ(tag.name, "ALBUM");
}

TEST_F(TuneTagList, OutOfMemoryLeavesTheListAsItWas) {
  ASSERT_EQ(addText("TITLE", "kept", false), TUNE_OK);
  TUNE::MemPool* pool = TUNE::gGlobal->mMemPool;
  // Let the entry itself be allocated, then fail the name's copy.
  static int allowed;
  // The counter is static because a lambda used as a plain function pointer can't capture a local.
  // It allows one allocation: the first call finds 1 and succeeds, the next finds 0 and gets null.
  allowed = 1;
  const TUNE::MemoryAllocCallback saved = pool->mAlloc;
  pool->mAlloc = [](unsigned int size, unsigned int kind) -> void* {
    return allowed-- > 0 ? TUNE_OS_Memory_Alloc(size, kind) : nullptr;
  };
  uint32_t before = 0;
  pool->getStats(&before, nullptr);
  const TUNE_RESULT result = addText("ALBUM", "lost", false);
  // Put back before any check, so a failed check can't leave the shared pool with the failing
  // allocator.
  pool->mAlloc = saved;
  EXPECT_EQ(result, TUNE_ERR_MEMORY);
  uint32_t after = 0;
  pool->getStats(&after, nullptr);
  // Equal totals show that the entry allocated before the failure was freed again.
  EXPECT_EQ(after, before);
  int total = 0;
  list_->count(&total, nullptr);
  EXPECT_EQ(total, 1);
}

}  // namespace
