// Time to reach one small file that sits behind several megabytes of text in a
// solid 7z block: the archive mounted as a ".bar", the file opened and read,
// beside libarchive opening the same archive and reading the same file, both
// in this process. And every file of a solid block opened and read in archive
// order through the mount, beside one libarchive pass over the same archive.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "bench/peer_ratio.h"

// The program runs from main below, so this entry point does nothing and returns 0.
KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

namespace fs = std::filesystem;

constexpr int kManyFiles = 300;

// The first call writes the text files, packs them into game.bar and many.bar and keeps the root
// path in a static. Later calls return the same path without building again, so benchmarks can
// call it freely. The process id in the name keeps two simultaneous runs apart.
const fs::path& workFolder() {
  static fs::path folder = [] {
    fs::path root = fs::temp_directory_path() / ("al_archive_bench_" + std::to_string(getpid()));
    fs::path tree = root / "tree";
    fs::create_directories(tree);
    // A fixed seed gives the same words, and so the same archives, on each run.
    std::mt19937 random(5);
    const char* words[] = {"lantern", "amber", "scene", "object", "hidden", "level", "board", "sprite"};
    std::ofstream big(tree / "a_big.txt");
    // The words average 5.6 letters, so a line of eight with their spaces and the newline is about
    // 54 bytes, and 120,000 lines come to roughly 6.5 MB.
    for (int line = 0; line < 120000; ++line) {
      for (int w = 0; w < 8; ++w) big << words[random() % 8] << ' ';
      big << '\n';
    }
    // Closed before the archiver starts, or the buffered tail of the text would be missing from
    // the archive.
    big.close();
    std::ofstream(tree / "z_small.txt") << "small file at the end\n";
    // Packing from inside the tree stores bare names such as z_small.txt, which both readers look
    // up. The archive is written one level up, so it does not pack itself.
    std::string command =
        "cd '" + tree.string() + "' && 7zz a -bso0 -bsp0 -m0=LZMA -ms=on ../game.bar . >/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "7zz failed\n");
    // Many content-sized files in one solid block.
    fs::path many = root / "many";
    fs::create_directories(many);
    for (int i = 0; i < kManyFiles; ++i) {
      // Counting from 1000 keeps four digits in each name, file1000 to file1299, so order by name
      // is also order by number.
      std::ofstream file(many / ("file" + std::to_string(1000 + i) + ".txt"));
      for (int line = 0; line < 400; ++line) {
        for (int w = 0; w < 8; ++w) file << words[random() % 8] << ' ';
        file << i << '\n';
      }
    }
    command = "cd '" + many.string() + "' && 7zz a -bso0 -bsp0 -m0=LZMA -ms=on ../many.bar . >/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "7zz failed\n");
    return root;
  }();
  return folder;
}

// The folder is mounted first because the archive is named only relative to it. The result is the
// archive's mount, null on failure, and the folder's mount comes back through the reference.
Mount* mountArchive(Mount*& folder) {
  setlocale(LC_CTYPE, "C.UTF-8");
  folder = mountAdd(fileMountInit, workFolder().c_str());
  return mountAdd(barMountInit, "game.bar");
}

// The mount is made once before the loop, so only opening, reading and closing are timed.
// oneFileOurs below includes mounting as well.
void BM_OpenFromMountedArchive(benchmark::State& state) {
  Mount* folder = nullptr;
  if (!mountArchive(folder)) {
    state.SkipWithError("mount failed");
    return;
  }
  for (auto _ : state) {
    KDFile* file = kdFopen("z_small.txt", "rb");
    char buffer[64];
    benchmark::DoNotOptimize(kdFread(buffer, 1, sizeof buffer, file));
    kdFclose(file);
  }
  mountRemoveAll();
}

// Mount, open and read the small file, unmount.
bool oneFileOurs(char* buffer, size_t size) {
  Mount* folder = nullptr;
  mountArchive(folder);
  KDFile* file = kdFopen("z_small.txt", "rb");
  // Both ways out remove the mounts, so the next round has to mount the archive again and pays the
  // full cost.
  if (!file) {
    mountRemoveAll();
    return false;
  }
  benchmark::DoNotOptimize(kdFread(buffer, 1, size, file));
  kdFclose(file);
  mountRemoveAll();
  return true;
}

// The same with libarchive: open, walk the headers to the file, read it.
bool oneFileLibarchive(const std::string& path, char* buffer, size_t size) {
  struct archive* reader = archive_read_new();
  archive_read_support_format_7zip(reader);
  bool found = false;
  if (archive_read_open_filename(reader, path.c_str(), 1 << 16) == ARCHIVE_OK) {
    struct archive_entry* header = nullptr;
    while (archive_read_next_header(reader, &header) == ARCHIVE_OK) {
      // Passing over an entry does not avoid its cost: in a solid block the text before the small
      // file must be decompressed to reach it.
      if (std::strcmp(archive_entry_pathname(header), "z_small.txt") != 0) continue;
      benchmark::DoNotOptimize(archive_read_data(reader, buffer, size));
      found = true;
      break;
    }
  }
  archive_read_free(reader);
  return found;
}

void BM_OneFileBesideLibarchive(benchmark::State& state) {
  const std::string path = (workFolder() / "game.bar").string();
  char buffer[64];
  // Each side runs once here to prove that it finds the file, since the lambdas handed to the
  // comparison drop their results.
  if (!oneFileOurs(buffer, sizeof buffer) || !oneFileLibarchive(path, buffer, sizeof buffer)) {
    state.SkipWithError("the small file could not be read");
    return;
  }
  benchpeer::runBesidePeer(
      state, [&] { oneFileOurs(buffer, sizeof buffer); },
      [&] { oneFileLibarchive(path, buffer, sizeof buffer); });
}

// Every entry of the solid archive opened and read whole, in archive order.
void readEveryEntry(Mount* archive) {
  std::vector<char> buffer(1 << 16);
  for (KDsize i = 0; i < barEntryCount(archive); ++i) {
    KDFile* file = kdFopen(barEntryName(archive, i), "rb");
    if (!file) continue;
    // A short read ends the file. These files are about 23 KB against a 64 KiB buffer, so the
    // first read is normally also the last.
    while (kdFread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
    }
    kdFclose(file);
  }
}

void libarchivePass(const std::string& path) {
  struct archive* reader = archive_read_new();
  archive_read_support_format_7zip(reader);
  archive_read_open_filename(reader, path.c_str(), 1 << 16);
  std::vector<char> buffer(1 << 16);
  struct archive_entry* header = nullptr;
  while (archive_read_next_header(reader, &header) == ARCHIVE_OK) {
    while (archive_read_data(reader, buffer.data(), buffer.size()) > 0) {
    }
  }
  archive_read_free(reader);
}

// Both mounts are made before the comparison and stay up through it, whereas libarchivePass opens
// its archive anew on each call.
void BM_EveryFileInOrderBesideOnePass(benchmark::State& state) {
  Mount* folder = nullptr;
  setlocale(LC_CTYPE, "C.UTF-8");
  folder = mountAdd(fileMountInit, workFolder().c_str());
  Mount* archive = mountAdd(barMountInit, "many.bar");
  if (!folder || !archive) {
    state.SkipWithError("mount failed");
    return;
  }
  const std::string path = (workFolder() / "many.bar").string();
  benchpeer::runBesidePeer(state, [&] { readEveryEntry(archive); }, [&] { libarchivePass(path); });
  mountRemoveAll();
}

}  // namespace

BENCHMARK(BM_EveryFileInOrderBesideOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFileBesideLibarchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFromMountedArchive)->Unit(benchmark::kMillisecond);

// Written out instead of using the library's macro so that the work folder can be deleted once the
// benchmarks are done.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(workFolder());
  return 0;
}
