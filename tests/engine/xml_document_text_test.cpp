// Documents that end inside a multi-byte character. The XML library is not
// built with the sanitizers, so an over-read inside it is caught here by an
// unreadable page right after the text it was handed.
#include "engine/vfs/xml_document_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The file that was read past its end while the belt-pack table loaded:
// 44 bytes, ending in the first two bytes of a three-byte character.
const std::string kTruncatedCharacterFile = kDeclaration + "<a>\xE1\xA6";

// Holds bytes whose last one is the last readable byte before a page that
// may not be read at all: one byte read past them faults at once.
class BytesBeforeAGuardPage {
 public:
  explicit BytesBeforeAGuardPage(const std::string& bytes) : page_(sysconf(_SC_PAGESIZE)) {
    pages_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages_ == MAP_FAILED || bytes.size() > page_ ||
        mprotect(static_cast<char*>(pages_) + page_, page_, PROT_NONE) != 0)
      return;
    data_ = static_cast<char*>(pages_) + page_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~BytesBeforeAGuardPage() {
    if (pages_ != MAP_FAILED) munmap(pages_, 2 * page_);
  }
  const char* data() const { return data_; }

 private:
  size_t page_;
  void* pages_ = MAP_FAILED;
  char* data_ = nullptr;
};

bool ParseBeforeAGuardPage(const std::string& text) {
  BytesBeforeAGuardPage guarded(text);
  if (guarded.data() == nullptr) return false;
  TiXmlDocument document;
  document.Parse(guarded.data(), nullptr, TIXML_ENCODING_UNKNOWN);
  return true;
}

TEST(XmlDocumentText, TheTextIsFollowedByItsPadding) {
  const std::string text = VFS::XmlDocumentText(kTruncatedCharacterFile);
  ASSERT_EQ(kTruncatedCharacterFile.size(), 44u);
  ASSERT_EQ(text.size(), kTruncatedCharacterFile.size() + VFS::kXmlTextPadding);
  EXPECT_EQ(text.compare(0, kTruncatedCharacterFile.size(), kTruncatedCharacterFile), 0);
  EXPECT_EQ(text.find_first_not_of('\0', kTruncatedCharacterFile.size()), std::string::npos);
  // Past the terminator, a step from a four-byte lead byte reaches three bytes further.
  EXPECT_GE(VFS::kXmlTextPadding, 4u);
}

// Every place a text can end in an unfinished character: an element's text,
// an attribute value, a name, a comment, the declaration, and every lead byte
// length cut after each of its bytes.
TEST(XmlDocumentText, TextsEndingInsideACharacterAreReadWithinTheirPadding) {
  const std::string starts[] = {
      kDeclaration + "<a>",        kDeclaration + "<a b='",  kDeclaration + "<a",
      kDeclaration + "<a><!-- ",   kDeclaration + "<a></a",  kDeclaration,
      "<?xml version=\"1.0\" encoding=\"utf-8\" ",
      "\xEF\xBB\xBF<a>",  // a byte-order mark says UTF-8 too
  };
  const std::string cuts[] = {"\xC3", "\xE1", "\xE1\xA6", "\xF0", "\xF0\x9F", "\xF0\x9F\x98", "\xEF", "\xEF\xBB"};
  for (const std::string& start : starts) {
    for (const std::string& cut : cuts) {
      SCOPED_TRACE(testing::PrintToString(start + cut));
      EXPECT_TRUE(ParseBeforeAGuardPage(VFS::XmlDocumentText(start + cut)));
    }
  }
}

// The guard page does catch the fault: the same file with its terminator
// alone after it is read past its end.
TEST(XmlDocumentTextDeathTest, TheUnpaddedFileIsReadPastItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ParseBeforeAGuardPage(kTruncatedCharacterFile + '\0'), "");
}

TEST(XmlDocumentText, TheLoaderRefusesTheFileAsUnfinished) {
  VFS::IStreamPtr stream = new VFS::MemoryStream(kTruncatedCharacterFile);
  VFS::LoaderXml xml(stream.get(), "res/belt_pack.xml");
  EXPECT_TRUE(xml.HasFailed());
  EXPECT_FALSE(xml.EnterNode("a"));
  xml.LeaveNode();
}

}  // namespace
