// Archives whose headers claim more than their bytes hold are refused before
// the archive reader sizes anything from them; honest archives pass the same
// check and mount, and an entry whose chain of coders the reader cannot unpack
// is named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kd_archive.h"
#include "platform/kd_archive_claims.h"
#include "platform/kd_file.h"
#include "tests/platform/file_test_support.h"

namespace {

using testsupport::mediaFixtures;
using testsupport::readHostFile;
using testsupport::readKdFile;

std::filesystem::path claimFixtures() {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(dir ? dir : AL_FIXTURE_DIR) / "archive_claims";
}

std::filesystem::path foundByFuzzing(const char* name) {
  return std::filesystem::path(AL_SOURCE_DIR) / "tests/fuzz-corpus/archive" / name;
}

class ArchiveClaims : public testsupport::MountedFolders {
 protected:
  // The archive copied into the application folder as "game.bar".
  void place(const std::filesystem::path& archive) {
    std::filesystem::copy_file(archive, app / "game.bar", std::filesystem::copy_options::overwrite_existing);
  }

  KDint check() {
    KDFile* file = kdFopen("game.bar", "rb");
    if (!file) return -1;
    KDint result = checkArchiveClaims(file);
    kdFclose(file);
    return result;
  }
};

TEST_F(ArchiveClaims, HeadersThatClaimMoreThanTheArchiveHoldsAreRefusedAtOnce) {
  const std::filesystem::path cases[] = {
      claimFixtures() / "hundred_million_streams.bar",
      claimFixtures() / "hundred_million_entries.bar",
      claimFixtures() / "hundred_million_folders.bar",
      claimFixtures() / "packed_header_many_entries.bar",
      claimFixtures() / "packed_header_terabyte.bar",
      claimFixtures() / "header_past_end.bar",
      claimFixtures() / "packed_stream_past_end.bar",
      claimFixtures() / "archive_property_hides_entries.bar",
      claimFixtures() / "packed_header_dictionary_4gb.bar",
      claimFixtures() / "lzma_dictionary_4gb.bar",
      claimFixtures() / "lzma2_dictionary_4gb.bar",
      claimFixtures() / "ppmd_model_4gb.bar",
      claimFixtures() / "bcj2_side_streams_terabyte.bar",
      claimFixtures() / "stored_folder_longer_than_its_bytes.bar",
      // found by the fuzzer: a coder whose properties claim terabytes, a packed header of no
      // bytes that claims to unpack to some, archive properties whose sizes the reader takes
      // without their data, reaching an entry table of 83,943,680 entries (7.4 GB), packed
      // headers whose dictionaries claim 2 GB, and 1 GB or 48 MB again at every entry opened, and
      // a stored folder claiming more than it stores, whose entries the reader waited for forever
      foundByFuzzing("huge_allocation_in_header"),
      foundByFuzzing("empty_packed_header"),
      foundByFuzzing("archive_properties_hide_entries"),
      foundByFuzzing("packed_header_dictionary_2gb"),
      foundByFuzzing("packed_header_dictionary_1gb_per_open"),
      foundByFuzzing("packed_header_dictionary_48mb_per_open"),
      foundByFuzzing("stored_folder_longer_than_its_bytes"),
  };
  Mount* folder = mountApp();
  ASSERT_NE(folder, nullptr);
  for (const std::filesystem::path& archive : cases) {
    SCOPED_TRACE(archive.filename().string());
    place(archive);
    EXPECT_EQ(check(), KD_EILSEQ);
    EXPECT_EQ(mountAdd(barMountInit, "game.bar"), nullptr);
    EXPECT_EQ(folder->next, nullptr);
  }
}

TEST_F(ArchiveClaims, HonestArchivesPassTheCheck) {
  const std::filesystem::path cases[] = {
      claimFixtures() / "plain_header.bar",         claimFixtures() / "lzma_header.bar",
      claimFixtures() / "lzma_dictionary_16mb.bar", claimFixtures() / "bcj2_side_streams_small.bar",
      mediaFixtures() / "archives/lzma_solid.bar",  mediaFixtures() / "archives/lzma2_nonsolid.bar",
      mediaFixtures() / "archives/bcj_lzma.bar",    mediaFixtures() / "archives/bcj2_lzma2.bar",
      mediaFixtures() / "archives/case.bar",        mediaFixtures() / "archives/stored.bar",
  };
  ASSERT_NE(mountApp(), nullptr);
  for (const std::filesystem::path& archive : cases) {
    SCOPED_TRACE(archive.filename().string());
    place(archive);
    EXPECT_EQ(check(), 0);
  }
}

// Archives of every coder, filter and header form the tool writes pass the check and mount; the
// entries of coders and filters the reader decodes read back exactly, the others do not open.
TEST_F(ArchiveClaims, ArchivesOfEveryKindTheToolWritesPassTheCheckAndMount) {
  struct Kind {
    const char* name;
    bool decoded;
  };
  const Kind kinds[] = {
      {"copy", true},
      {"lzma", true},
      {"lzma2", true},
      {"ppmd", true},
      {"bzip2", true},
      {"deflate", true},
      {"deflate64", false},
      {"delta_lzma", true},
      {"bcj_lzma2", true},
      {"bcj2_lzma", true},
      {"arm_lzma", false},
      {"lzma_nonsolid", true},
      {"lzma_two_per_block", true},
      {"lzma_plain_header", true},
      {"copy_plain_header", true},
      {"lzma2_plain_header", true},
      {"ppmd_plain_header", true},
      {"deflate_plain_header", true},
      {"bcj2_lzma_plain_header", true},
      {"delta_lzma_plain_header", true},
      {"lzma2_all_times", true},
      {"lzma_encrypted", false},
  };
  const std::filesystem::path tree = mediaFixtures() / "kinds_tree";
  Mount* folder = mountApp();
  ASSERT_NE(folder, nullptr);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    place(mediaFixtures() / "archives/kinds" / (std::string(kind.name) + ".bar"));
    EXPECT_EQ(check(), 0);
    Mount* archive = mountAdd(barMountInit, "game.bar");
    ASSERT_NE(archive, nullptr);
    int files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(tree)) {
      if (!item.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(item.path(), tree).string();
      const std::string bytes = readHostFile(item.path());
      EXPECT_EQ(readKdFile(name.c_str()), kind.decoded || bytes.empty() ? bytes : "<missing>") << name;
      ++files;
    }
    EXPECT_EQ(files, 5);
    mountRemove(archive);
  }
  // A header the reader cannot decrypt is no header to it, nor to the check.
  place(mediaFixtures() / "archives/kinds/lzma_encrypted_header.bar");
  EXPECT_EQ(check(), KD_EILSEQ);
  EXPECT_EQ(folder->next, nullptr);
}

// The chains of coders and filters the tool makes, each with a sound and a text: an entry either
// reads back exactly or does not open, with one line naming the archive, the entry and its chain
// (the reader unpacks the Delta filter only before LZMA or LZMA2, neither ARM64 nor BCJ before
// PPMd, and not every PPMd block).
TEST_F(ArchiveClaims, EveryChainTheToolMakesUnpacksOrIsNamed) {
  const struct {
    const char* archive;
    const char* soundChain;  // of the entry that does not open, or null when it reads back
    const char* textChain;
  } chains[] = {
      {"Copy", "Delta before Copy", nullptr},
      {"LZMA", nullptr, nullptr},
      {"LZMA2", nullptr, nullptr},
      {"PPMd", "Delta before PPMD", nullptr},
      {"Deflate", "Delta before Deflate", nullptr},
      {"BZip2", "Delta before BZip2", nullptr},
      {"Copy_no_filter", nullptr, nullptr},
      {"LZMA_no_filter", nullptr, nullptr},
      {"LZMA2_no_filter", nullptr, nullptr},
      // The reader's PPMd decoder fails on this block, which spans the archive's 4096-byte reads.
      {"PPMd_no_filter", "PPMD", "PPMD"},
      {"Deflate_no_filter", nullptr, nullptr},
      {"BZip2_no_filter", nullptr, nullptr},
      {"Delta4_Copy", "Delta before Copy", "Delta before Copy"},
      {"BCJ_PPMd", "BCJ before PPMD", "BCJ before PPMD"},
      {"ARM64_LZMA2", "ARM64 before LZMA2", "ARM64 before LZMA2"},
  };
  const std::filesystem::path tree = mediaFixtures() / "chains_tree";
  Mount* folder = mountApp();
  ASSERT_NE(folder, nullptr);
  for (const auto& c : chains) {
    SCOPED_TRACE(c.archive);
    place(mediaFixtures() / "archives/chains" / (std::string(c.archive) + ".bar"));
    Mount* archive = mountAdd(barMountInit, "game.bar");
    ASSERT_NE(archive, nullptr);
    const struct {
      const char* name;
      const char* chain;
    } entries[] = {{"res/tone.wav", c.soundChain}, {"res/notes.txt", c.textChain}};
    for (const auto& entry : entries) {
      testing::internal::CaptureStderr();
      const std::string read = readKdFile(entry.name);
      const std::string told = testing::internal::GetCapturedStderr();
      if (!entry.chain) {
        EXPECT_TRUE(read == readHostFile(tree / entry.name))
            << entry.name << " read as " << read.size() << " bytes";
        EXPECT_EQ(told, "") << entry.name;
      } else {
        EXPECT_EQ(read, "<missing>") << entry.name;
        EXPECT_EQ(told, std::string("[bar] game.bar: cannot unpack ") + entry.name + " (packed with " +
                            entry.chain + ")\n");
      }
    }
    mountRemove(archive);
  }
}

TEST_F(ArchiveClaims, HandWrittenArchivesMountAndRead) {
  ASSERT_NE(mountApp(), nullptr);
  place(claimFixtures() / "plain_header.bar");
  Mount* plain = mountAdd(barMountInit, "game.bar");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(readKdFile("res/a.txt"), "first file\n");
  EXPECT_EQ(readKdFile("res/b.txt"), "second\n");
  mountRemove(plain);
  place(claimFixtures() / "lzma_header.bar");
  Mount* packed = mountAdd(barMountInit, "game.bar");
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(barEntryCount(packed), 2u);
  EXPECT_EQ(readKdFile("res/y.txt"), "");
  mountRemove(packed);
}

}  // namespace
