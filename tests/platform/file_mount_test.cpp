// The mount list, the "file" driver, its path mapping and the ".kdtmp"
// replacement of saved files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/failing_writes.h"
#include "tests/support/sync_recorder.h"

namespace {

using testsupport::readHostFile;
using testsupport::readKdFile;
using testsupport::writeHostFile;

class FileMount : public testsupport::MountedFolders {};

struct MapCase {
  const char* path;
  const char* expected;  // relative to the app folder, "@data" prefix for the data folder; null: refused
  KDint error;
};

TEST_F(FileMount, MapPathJoinsRootsAndRefusesEscapes) {
  Mount* mount = mountApp();
  ASSERT_NE(mount, nullptr);
  const MapCase cases[] = {
      {"res/a.png", "res/a.png", 0},
      {"data/x.dat", "@data/x.dat", 0},
      {"", "", 0},
      {"a/..b/...", "a/..b/...", 0},
      {"..", nullptr, KD_EACCES},
      {"res/../../etc/passwd", nullptr, KD_EACCES},
      {"data/../x", nullptr, KD_EACCES},
      {"res/..", nullptr, KD_EACCES},
  };
  for (const MapCase& c : cases) {
    char out[1024];
    kdSetError(0);
    char* mapped = mountMapPath(mount, c.path, out, sizeof out);
    if (!c.expected) {
      EXPECT_EQ(mapped, nullptr) << c.path;
      EXPECT_EQ(kdGetError(), c.error) << c.path;
      continue;
    }
    ASSERT_NE(mapped, nullptr) << c.path;
    std::string expected = c.expected;
    if (expected.rfind("@data", 0) == 0) {
      expected = data().string() + expected.substr(5);
    } else if (!expected.empty()) {
      expected = app.string() + "/" + expected;
    }
    EXPECT_EQ(std::string(mapped), expected) << c.path;
  }
  char out[1024];
  EXPECT_EQ(mountMapPath(mount, nullptr, out, sizeof out), nullptr);
}

TEST_F(FileMount, OverlongNamesAreRefusedNotCut) {
  Mount* mount = mountApp();
  std::string name = "res/" + std::string(2000, 'a');
  char out[1024];
  kdSetError(0);
  EXPECT_EQ(mountMapPath(mount, name.c_str(), out, sizeof out), nullptr);
  EXPECT_EQ(kdGetError(), KD_ENAMETOOLONG);
  // A name that fits only without its temporary suffix is refused too.
  std::string exact = "data/" + std::string(1024 - data().string().size() - 2, 'b');
  EXPECT_EQ(kdFopen(exact.c_str(), "wb"), nullptr);
  EXPECT_EQ(mountAdd(fileMountInit, std::string(300, 'p').c_str()), nullptr);
  EXPECT_EQ(mountFirst(), mount);
}

TEST_F(FileMount, LeadingDotsAndSlashesAreSkipped) {
  writeHostFile(app / "res/a.txt", "A");
  mountApp();
  for (const char* name : {"res/a.txt", "./res/a.txt", "/res/a.txt", "../res/a.txt"})
    EXPECT_EQ(readKdFile(name), "A") << name;
  EXPECT_EQ(readKdFile("res/missing.txt"), "<missing>");
}

TEST_F(FileMount, LocalisedFoldersComeFirst) {
  setenv("KD_LOCALE", "fr-CA", 1);
  writeHostFile(app / "res_fr-CA/img/a.txt", "fr-CA");
  writeHostFile(app / "res_fr/img/a.txt", "fr");
  writeHostFile(app / "res/img/a.txt", "default");
  mountApp();
  EXPECT_STREQ(kdGetLocale(), "fr-CA");
  EXPECT_EQ(readKdFile("res/img/a.txt"), "fr-CA");
  std::filesystem::remove(app / "res_fr-CA/img/a.txt");
  EXPECT_EQ(readKdFile("res/img/a.txt"), "fr");
  std::filesystem::remove(app / "res_fr/img/a.txt");
  EXPECT_EQ(readKdFile("res/img/a.txt"), "default");
  // Names outside "res/" are never localised.
  writeHostFile(app / "other_fr/x.txt", "no");
  EXPECT_EQ(readKdFile("other/x.txt"), "<missing>");
}

TEST_F(FileMount, LocaleLongerThanFiveCharactersIsIgnored) {
  setenv("KD_LOCALE", "toolong", 1);
  EXPECT_STREQ(kdGetLocale(), "");
  localeCacheReset();
  setenv("KD_LOCALE", "de", 1);
  EXPECT_STREQ(kdGetLocale(), "de");
  setenv("KD_LOCALE", "it", 1);
  EXPECT_STREQ(kdGetLocale(), "de");  // cached
}

TEST_F(FileMount, SavedFileReplacesTargetOnlyAtClose) {
  mountApp();
  writeHostFile(data() / "profiles.dat", "old");
  KDFile* file = kdFopen("data/profiles.dat", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(kdFwrite("new bytes", 1, 9, file), 9u);
  EXPECT_TRUE(std::filesystem::exists(data() / "profiles.dat.kdtmp"));
  EXPECT_EQ(readHostFile(data() / "profiles.dat"), "old");
  EXPECT_EQ(kdFclose(file), 0);
  EXPECT_EQ(readHostFile(data() / "profiles.dat"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(data() / "profiles.dat.kdtmp"));
}

// The new bytes reach the disk before the rename, and the folder after it, so
// that a power cut at any moment leaves either the old save or the new one.
TEST_F(FileMount, ReplacementSyncsTheFileThenRenamesThenSyncsTheFolder) {
  mountApp();
  writeHostFile(data() / "profiles.dat", "old");
  const std::string folder = std::filesystem::canonical(data()).string();
  testsupport::SyncRecorder recorder;
  KDFile* file = kdFopen("data/profiles.dat", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(kdFwrite("new bytes", 1, 9, file), 9u);
  ASSERT_EQ(kdFclose(file), 0);
  const std::string temporary = (data() / "profiles.dat.kdtmp").string();
  const std::string target = (data() / "profiles.dat").string();
  const std::vector<testsupport::SyncCall> expected = {
      {"fsync", folder + "/profiles.dat.kdtmp", ""},
      {"rename", temporary, target},
      {"fsync", folder, ""},
  };
  EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(FileMount, AppendAndUpdateWriteInPlace) {
  mountApp();
  for (const char* mode : {"ab", "r+b", "a", "w+"}) {
    writeHostFile(data() / "log.txt", "x");
    KDFile* file = kdFopen("data/log.txt", mode);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_FALSE(std::filesystem::exists(data() / "log.txt.kdtmp")) << mode;
    kdFclose(file);
  }
}

// The permission bits of a name, in octal ("644").
std::string modeOf(const std::filesystem::path& path) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(std::filesystem::status(path).permissions()));
  return text;
}

// Saved files are the player's alone whatever the umask and however the
// folders came to be there: the game's own folder and every folder in it,
// and the web engine's folder beside it, found open to others, are closed
// to them; every file written in it, new, replaced, appended to, updated,
// or a temporary left behind, ends readable by its owner alone. The folder
// the user named for the saved data stays as it is, and so does a folder a
// link in the tree leads to.
TEST_F(FileMount, SavedFilesAreTheOwnersAloneInAFolderThatWasOpenToOthers) {
  const mode_t umaskBefore = umask(022);
  const std::filesystem::path outside = root / "outside";
  const std::filesystem::path openFolders[] = {data(),
                                               data() / "crossad",
                                               data() / "crossad" / "site" / "pictures",
                                               data() / "profiles",
                                               documents / "web-engine",
                                               documents / "web-engine" / "registry"};
  for (const auto& folder : openFolders) std::filesystem::create_directories(folder);
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, data() / "elsewhere");
  for (const auto& folder : openFolders) std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::permissions(outside, std::filesystem::perms(0755));
  std::filesystem::permissions(documents, std::filesystem::perms(0755));
  for (const char* name : {"appended.log", "updated.dat", "replaced.dat", "left.dat.kdtmp"}) {
    writeHostFile(data() / name, "old");
    std::filesystem::permissions(data() / name, std::filesystem::perms(0644));
  }
  mountApp();
  const struct {
    const char* name;
    const char* mode;
  } writes[] = {
      {"profiles.dat", "wb"}, {"crossad.log", "at"}, {"appended.log", "ab"}, {"updated.dat", "r+b"},
      {"replaced.dat", "wb"}, {"left.dat", "wb"},    {"created.txt", "w+"},  {"made/site.txt", "wt"},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    const std::string path = std::string("data/") + write.name;
    if (std::strchr(write.name, '/')) ASSERT_EQ(kdMkdir("data/made"), 0);
    KDFile* file = kdFopen(path.c_str(), write.mode);
    ASSERT_NE(file, nullptr) << write.mode;
    EXPECT_EQ(kdFwrite("new", 1, 3, file), 3u);
    EXPECT_EQ(kdFclose(file), 0);
    EXPECT_EQ(modeOf(data() / write.name), "600");
  }
  for (const auto& folder : openFolders) EXPECT_EQ(modeOf(folder), "700") << folder;
  EXPECT_EQ(modeOf(data() / "made"), "700");
  EXPECT_EQ(modeOf(documents), "755") << "the user's own folder is left as the user made it";
  EXPECT_EQ(modeOf(outside), "755") << "a link in the tree is not followed";
  umask(umaskBefore);
}

TEST_F(FileMount, FailedRenameKeepsTheOldTarget) {
  mountApp();
  // A non-empty folder cannot be replaced by a file: the rename fails.
  writeHostFile(data() / "slot/kept.txt", "old save");
  KDFile* file = kdFopen("data/slot", "wb");
  ASSERT_NE(file, nullptr);
  kdFwrite("new", 1, 3, file);
  kdSetError(0);
  EXPECT_EQ(kdFclose(file), -1);
  EXPECT_NE(kdGetError(), 0);
  EXPECT_EQ(readHostFile(data() / "slot/kept.txt"), "old save");
  EXPECT_FALSE(std::filesystem::exists(data() / "slot.kdtmp"));
}

TEST_F(FileMount, FailedWriteKeepsTheOldTarget) {
  mountApp();
  writeHostFile(data() / "save.dat", "old save");
  KDFile* file = kdFopen("data/save.dat", "wb");
  ASSERT_NE(file, nullptr);
  kdFwrite("new", 1, 3, file);
  // No byte more may be written to a file, as on a disk that is full: the
  // buffered bytes' flush at the close fails.
  KDint closed = 0, error = 0;
  {
    const al_test::NoRoomLeft noRoom;
    closed = kdFclose(file);
    error = kdGetError();
  }
  EXPECT_EQ(closed, -1);
  EXPECT_EQ(error, KD_EFBIG);
  EXPECT_EQ(readHostFile(data() / "save.dat"), "old save");
  EXPECT_FALSE(std::filesystem::exists(data() / "save.dat.kdtmp"));
}

TEST_F(FileMount, NameContainingTheSuffixIsNotTreatedAsTemporary) {
  mountApp();
  writeHostFile(data() / "a", "keep me");
  writeHostFile(data() / "a.kdtmp.log", "");
  KDFile* file = kdFopen("data/a.kdtmp.log", "ab");
  ASSERT_NE(file, nullptr);
  kdFwrite("x", 1, 1, file);
  EXPECT_EQ(kdFclose(file), 0);
  EXPECT_EQ(readHostFile(data() / "a"), "keep me");
  EXPECT_EQ(readHostFile(data() / "a.kdtmp.log"), "x");
}

TEST_F(FileMount, NullFileCallsSetInvalidArgument) {
  kdSetError(0);
  EXPECT_EQ(kdFclose(nullptr), -1);
  EXPECT_EQ(kdGetError(), KD_EINVAL);
  char buffer[4];
  kdSetError(0);
  EXPECT_EQ(kdFread(buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(kdGetError(), KD_EINVAL);
  EXPECT_EQ(kdFtell(nullptr), -1);
  EXPECT_EQ(kdFseek(nullptr, 0, KD_SEEK_SET), -1);
  EXPECT_EQ(kdFgets(buffer, 4, nullptr), nullptr);
  EXPECT_EQ(kdCloseDir(nullptr), -1);
  EXPECT_EQ(kdGetError(), KD_EBADF);
}

TEST_F(FileMount, SeekTellAndWholeFile) {
  writeHostFile(app / "ten.bin", "0123456789");
  mountApp();
  KDFile* file = kdFopen("ten.bin", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(kdFseek(file, -4, KD_SEEK_END), 0);
  EXPECT_EQ(kdFtell(file), 6);
  EXPECT_EQ(kdGetc(file), '6');
  EXPECT_EQ(kdFseek(file, -2, KD_SEEK_CUR), 0);
  EXPECT_EQ(kdFtell(file), 5);
  KDStat stat{};
  EXPECT_EQ(kdFstat(file, &stat), 0);
  EXPECT_EQ(stat.size, 10);
  KDsize size = 0;
  void* whole = fileLoadWhole(file, &size);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(whole), size), "0123456789");
  fileUnloadWhole(file, whole);
  EXPECT_EQ(kdFclose(file), 0);
}

// The rest of a file up to a limit: a file that holds more, however much,
// is told by one byte past the limit, never read whole.
TEST_F(FileMount, ReadAtMostReadsToTheLimitAndNoFurther) {
  constexpr KDsize kLimit = 20000;  // past one read's chunk
  struct Case {
    const char* what;
    std::uintmax_t size;
    KDint result;
  } cases[] = {
      {"empty", 0, 0},
      {"at its limit", kLimit, 0},
      {"a byte past it", kLimit + 1, KD_EFBIG},
      {"3 GB", std::uintmax_t{3} << 30, KD_EFBIG},
  };
  mountApp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeHostFile(app / "grown.bin", "head");
    std::filesystem::resize_file(app / "grown.bin", c.size);
    KDFile* file = kdFopen("grown.bin", "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes = "left over";
    EXPECT_EQ(fileReadAtMost(file, kLimit, &bytes), c.result);
    EXPECT_EQ(bytes.size(), c.result == 0 ? c.size : 0);
    if (c.size >= 4 && c.result == 0) EXPECT_EQ(bytes.substr(0, 4), "head");
    EXPECT_EQ(kdFclose(file), 0);
  }
}

TEST_F(FileMount, GetsAndEndOfFile) {
  writeHostFile(app / "lines.txt", "one\ntwo");
  mountApp();
  KDFile* file = kdFopen("lines.txt", "r");
  char line[16];
  EXPECT_STREQ(kdFgets(line, sizeof line, file), "one\n");
  EXPECT_STREQ(kdFgets(line, sizeof line, file), "two");
  EXPECT_EQ(kdFgets(line, sizeof line, file), nullptr);
  EXPECT_EQ(kdFEOF(file), -1);
  kdFclose(file);
}

TEST_F(FileMount, DirectoryAndNameCalls) {
  mountApp();
  EXPECT_EQ(kdMkdir("data/saves"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data() / "saves"));
  writeHostFile(data() / "saves/a", "1");
  EXPECT_EQ(kdRename("data/saves/a", "data/saves/b"), 0);
  EXPECT_EQ(readHostFile(data() / "saves/b"), "1");
  std::vector<std::string> names;
  KDDir* dir = kdOpenDir("data/saves");
  ASSERT_NE(dir, nullptr);
  while (KDDirent* entry = kdReadDir(dir)) names.push_back(entry->d_name);
  EXPECT_EQ(kdCloseDir(dir), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "b"), names.end());
  EXPECT_EQ(kdRemove("data/saves/b"), 0);
  EXPECT_EQ(kdRmdir("data/saves"), 0);
  kdSetError(0);
  EXPECT_EQ(kdRemove("data/missing"), -1);
  EXPECT_EQ(kdGetError(), KD_ENOENT);
  writeHostFile(root / "outside.txt", "x");
  EXPECT_EQ(kdRemove("data/../../outside.txt"), -1);
  EXPECT_EQ(kdRename("../outside.txt", "data/in.txt"), -1);
  EXPECT_TRUE(std::filesystem::exists(root / "outside.txt"));
  EXPECT_EQ(kdOpenDir("res/../.."), nullptr);
}

// A stand-in for the network driver: opens any name that begins with "http"
// or names "res/over.txt", so the list order can be seen.
KDint fakeHttpInit(Mount* mount) {
  mount->typeName = "http";
  mount->ops.open = [](Mount*, const char* path, const char*) -> void* {
    static char token;
    return std::strncmp(path, "http", 4) == 0 || std::strcmp(path, "res/only_in_archive.txt") == 0 ? &token
                                                                                                   : nullptr;
  };
  mount->ops.close = [](Mount*, void*) -> KDint { return 0; };
  mount->ops.read = [](Mount*, void* buffer, KDsize size, KDsize count, void*) -> KDsize {
    if (size * count < 4) return 0;
    std::memcpy(buffer, "http", 4);
    return 4 / size;
  };
  return 0;
}

TEST_F(FileMount, DefaultsMountFolderArchivesThenNetwork) {
  copyArchive("lzma_solid.bar", "game.bar");
  copyArchive("lzma2_nonsolid.bar", "x.bar.old");
  writeHostFile(app / "res/over.txt", "loose\n");
  writeHostFile(app / "notes.txt", "");
  mountSetHttpDriver(fakeHttpInit);
  mountDefaults();
  mountSetHttpDriver(nullptr);
  std::vector<std::string> types, paths;
  for (Mount* m = mountFirst(); m; m = m->next) {
    types.push_back(m->typeName);
    paths.push_back(m->path);
  }
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0], "file");
  EXPECT_EQ(paths[0], app.string() + "/");
  EXPECT_EQ(types[1], "bar");
  EXPECT_EQ(types[2], "bar");
  EXPECT_EQ(types[3], "http");
  EXPECT_NE(std::find(paths.begin(), paths.end(), "x.bar.old"), paths.end());
  EXPECT_EQ(readKdFile("res/over.txt"), "loose\n");                    // loose file before archive
  EXPECT_EQ(readKdFile("res/only_in_archive.txt"), "archive only\n");  // archive before network
  EXPECT_EQ(readKdFile("http://example.invalid/a"), "http");
  KDStat stat{};
  EXPECT_EQ(kdStat("res/only_in_archive.txt", &stat), 0);
  EXPECT_EQ(stat.size, 13);
  EXPECT_EQ(kdStat("res/nowhere.txt", &stat), -1);
}

// The mount a name is found in without opening it is the one kdFopen opens
// it from: a loose file before an archive's entry, an archive's entry, a
// resource's localised file first, nothing for a name no mount holds.
TEST_F(FileMount, TheMountHoldingANameIsTheOneItOpensFrom) {
  copyArchive("lzma_solid.bar", "game.bar");
  writeHostFile(app / "res/over.txt", "loose\n");
  writeHostFile(app / "res_en/only_in_archive.txt", "localised\n");
  mountDefaults();
  for (const char* name : {"res/over.txt", "/res/only_in_archive.txt", "res/nowhere.txt"}) {
    SCOPED_TRACE(name);
    KDFile* file = kdFopen(name, "rb");
    EXPECT_EQ(mountHolding(name), file ? file->mount : nullptr);
    if (file) kdFclose(file);
  }
  EXPECT_EQ(mountHolding("res/over.txt"), mountFirst());
  EXPECT_EQ(mountHolding("res/only_in_archive.txt"), mountFirst());  // its localised file
  std::filesystem::remove_all(app / "res_en");
  EXPECT_EQ(mountHolding("res/only_in_archive.txt"), mountFirst()->next);
  EXPECT_EQ(mountHolding("res/nowhere.txt"), nullptr);
  EXPECT_EQ(mountHolding(nullptr), nullptr);
}

// An application folder whose name the mount cannot hold is not mounted (nor
// any archive in it); the network driver still is.
TEST_F(FileMount, DefaultsMountTheNetworkWhenTheFolderCannotBeMounted) {
  copyArchive("lzma_solid.bar", "game.bar");
  setenv("KD_APP_PATH", (app.string() + "/" + std::string(300, 'p')).c_str(), 1);
  mountSetHttpDriver(fakeHttpInit);
  mountDefaults();
  mountSetHttpDriver(nullptr);
  std::vector<std::string> types;
  for (Mount* m = mountFirst(); m; m = m->next) types.push_back(m->typeName);
  EXPECT_EQ(types, std::vector<std::string>{"http"});
  EXPECT_EQ(readKdFile("http://example.invalid/a"), "http");
}

TEST_F(FileMount, RemoveRelinksTheList) {
  Mount* first = mountApp();
  Mount* second = mountAdd(fileMountInit, app.c_str());
  Mount* third = mountAdd(fileMountInit, app.c_str());
  mountRemove(second);
  EXPECT_EQ(first->next, third);
  EXPECT_EQ(third->prev, first);
  mountRemove(first);
  EXPECT_EQ(mountFirst(), third);
  EXPECT_EQ(third->prev, nullptr);
  mountRemoveAll();
  EXPECT_EQ(mountFirst(), nullptr);
}

}  // namespace
