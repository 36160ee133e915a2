/*
 * Checks the temporary folders of the fuzz targets, whose names carry a prefix, the owner's pid
 * and six random characters. The first test feeds names straight to the parser that recovers the
 * pid. The second builds a folder tree by hand and runs the cleanup over it, and the last lets a
 * Folder object create and remove a real one under a redirected TMPDIR.
 */
#include "fuzz/fuzz_temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A pid no process holds: a child that has exited and been reaped.
pid_t deadPid() {
  const pid_t child = fork();
  // _exit skips the exit handlers and stdio flushing that the child inherited from the test
  // process.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is reaped, the ended child is a zombie that still holds its pid.
  waitpid(child, &status, 0);
  return child;
}

TEST(FuzzTempFolder, OwnerIsReadFromOurNamesOnly) {
  struct Case {
    const char* name;
    pid_t owner;
  };
  // An owner of 0 means the name is not ours. The fourteen-digit pid is there because it does not
  // fit a 32-bit pid_t.
  const Case cases[] = {
      {"al_fuzz_atlas_4242_aB3xYz", 4242},
      {"al_fuzz_atlas_file_4242_aB3xYz", 0},  // a longer prefix
      {"al_fuzz_atl_4242_aB3xYz", 0},
      {"al_fuzz_atlas_aB3xYz", 0},            // no pid
      {"al_fuzz_atlas_42x2_aB3xYz", 0},
      {"al_fuzz_atlas_0_aB3xYz", 0},
      {"al_fuzz_atlas_4242_aB3xY", 0},        // not mkdtemp's six characters
      {"al_fuzz_atlas_99999999999999_aB3xYz", 0},
      {"al_fuzz_atlas", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fuzztemp::ownerOf(c.name, "al_fuzz_atlas"), c.owner) << c.name;
}

// What a run that ended on a finding left behind goes; what a live run or another target owns stays.
TEST(FuzzTempFolder, LeftoversOfEndedRunsAreRemoved) {
  const fs::path base = fs::path(::testing::TempDir()) / ("fuzz_temp_folder_test_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const std::string dead = std::to_string(deadPid());
  const std::string live = std::to_string(getpid());
  const fs::path ended = base / ("al_fuzz_atlas_" + dead + "_aB3xYz");
  fs::create_directories(ended / "inner");
  std::ofstream(ended / "inner" / "file") << "data";
  const fs::path running = base / ("al_fuzz_atlas_" + live + "_aB3xYz");
  const fs::path otherTarget = base / ("al_fuzz_scene_" + dead + "_aB3xYz");
  // Prefix and dead pid both match here, so only its not being a folder keeps it.
  const fs::path plainFile = base / ("al_fuzz_atlas_" + dead + "_zZ9zZ9");
  fs::create_directories(running);
  fs::create_directories(otherTarget);
  std::ofstream(plainFile) << "not a folder";

  fuzztemp::removeLeftovers(base, "al_fuzz_atlas");

  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(otherTarget));
  EXPECT_TRUE(fs::exists(plainFile));
  fs::remove_all(base);
}

TEST(FuzzTempFolder, FolderIsMadeUnderTmpdirAndRemovedWithItsContents) {
  const fs::path base = fs::path(::testing::TempDir()) / ("fuzz_temp_folder_made_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", base.c_str(), 1);
  fs::path made;
  {
    const fuzztemp::Folder folder("al_fuzz_probe");
    made = folder.path();
    std::ofstream(made / "file") << "data";
    EXPECT_EQ(made.parent_path(), base);
    EXPECT_EQ(fuzztemp::ownerOf(made.filename().string(), "al_fuzz_probe"), getpid());
  }
  // An unset TMPDIR is unset again, since an empty value is not the same as none.
  if (saved) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_FALSE(fs::exists(made));
  fs::remove_all(base);
}

}  // namespace
