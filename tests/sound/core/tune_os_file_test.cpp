/*
 * Checks opening, reading, seeking and closing against a real ten-byte file in a temporary
 * directory. A successful open yields a size and a handle, and that handle is then passed to the
 * later calls, so opens that must work use ASSERT and stop the test before a bad handle travels
 * further. Opens that must fail are judged by their result code and by the handle being reset to
 * null.
 */
#include "sound/core/tune_os_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/core/tune_string.h"

namespace {

// A small file of known bytes in a fresh temporary directory.
class TuneOsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/tune_os_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/s\xC3\xA9q.bin";  // "séq.bin"
    FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
  }
  void TearDown() override {
    // rmdir only removes an empty directory, so the file goes first. A test that adds other
    // entries has to unlink them itself.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string path_;
};

TEST_F(TuneOsFile, OpensMeasuresReadsAndSeeks) {
  void* handle = nullptr;
  unsigned int size = 0;
  ASSERT_EQ(TUNE_OS_File_Open(path_.c_str(), "rb", false, &size, &handle), TUNE_OK);
  EXPECT_EQ(size, 10u);
  char buffer[16] = {};
  unsigned int read = 0;
  EXPECT_EQ(TUNE_OS_File_Read(handle, buffer, 4, &read), TUNE_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Offset 8 of ten bytes leaves only "89", so the next four-byte read must come up short.
  EXPECT_EQ(TUNE_OS_File_Seek(handle, 8), TUNE_OK);
  // Reaching the end gives 22 together with the bytes that were there.
  EXPECT_EQ(TUNE_OS_File_Read(handle, buffer, 4, &read), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(TUNE_OS_File_DriveStatus(handle), TUNE_OK);
  EXPECT_EQ(TUNE_OS_File_Close(handle), TUNE_OK);
}

TEST_F(TuneOsFile, OpensAWidePath) {
  std::vector<TUNE_WCHAR> wide;
  // The cast keeps a byte above 0x7F from being sign-extended where char is signed.
  for (const char c : dir_) wide.push_back(static_cast<unsigned char>(c));
  // Here é is the single unit 0xE9, while the name on disk holds the UTF-8 bytes C3 A9, so the
  // open only succeeds if the path is converted.
  const TUNE_WCHAR name[] = {'/', 's', 0xE9, 'q', '.', 'b', 'i', 'n', 0};
  for (const TUNE_WCHAR c : name) wide.push_back(c);
  void* handle = nullptr;
  unsigned int size = 0;
  ASSERT_EQ(TUNE_OS_File_Open(wide.data(), "rb", true, &size, &handle), TUNE_OK);
  EXPECT_EQ(size, 10u);
  TUNE_OS_File_Close(handle);
}

TEST_F(TuneOsFile, WidePathLongerThanTheLimitIsNotFound) {
  std::vector<TUNE_WCHAR> wide(600, 'a');
  // The last unit becomes the terminator, leaving a path of 599 characters.
  wide.back() = 0;
  // Starting from a non-null value proves that the failed open itself clears the handle.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(TUNE_OS_File_Open(wide.data(), "rb", true, nullptr, &handle), TUNE_ERR_FILE_NOTFOUND);
  EXPECT_EQ(handle, nullptr);
}

// A name that gives no regular file to read cannot be opened: 23 with a null handle, at once (a
// named pipe is never waited on), whether a size is asked for or not.
TEST_F(TuneOsFile, NameWithoutARegularFileIsNotFoundWithANullHandle) {
  const std::string pipe = dir_ + "/pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = dir_ + "/link.wav";
  ASSERT_EQ(symlink(pipe.c_str(), link.c_str()), 0);
  // The link leads to the pipe, so this entry shows that the target's type decides, not the
  // link's.
  const std::string names[] = {dir_ + "/missing.wav", dir_, pipe, link, "/dev/null"};
  for (const std::string& name : names) {
    for (const bool sized : {false, true}) {
      SCOPED_TRACE(name + (sized ? ", sized" : ""));
      void* handle = reinterpret_cast<void*>(1);
      unsigned int size = 0;
      EXPECT_EQ(TUNE_OS_File_Open(name.c_str(), "rb", false, sized ? &size : nullptr, &handle),
                TUNE_ERR_FILE_NOTFOUND);
      EXPECT_EQ(handle, nullptr);
    }
  }
  EXPECT_EQ(TUNE_OS_File_Close(nullptr), TUNE_OK);
  unlink(link.c_str());
  unlink(pipe.c_str());
}

}  // namespace
