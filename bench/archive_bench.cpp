// Time to open one small file that sits behind several megabytes of text in a
// solid 7z block: through a ".bar" mount, beside the 7zz command extracting
// the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

namespace fs = std::filesystem;

const fs::path& workFolder() {
  static fs::path folder = [] {
    fs::path root = fs::temp_directory_path() / ("al_archive_bench_" + std::to_string(getpid()));
    fs::path tree = root / "tree";
    fs::create_directories(tree);
    std::mt19937 random(5);
    const char* words[] = {"lantern", "amber", "scene", "object", "hidden", "level", "board", "sprite"};
    std::ofstream big(tree / "a_big.txt");
    for (int line = 0; line < 120000; ++line) {
      for (int w = 0; w < 8; ++w) big << words[random() % 8] << ' ';
      big << '\n';
    }
    big.close();
    std::ofstream(tree / "z_small.txt") << "small file at the end\n";
    std::string command =
        "cd '" + tree.string() + "' && 7zz a -bso0 -bsp0 -m0=LZMA -ms=on ../game.bar . >/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "7zz failed\n");
    return root;
  }();
  return folder;
}

Mount* mountArchive(Mount*& folder) {
  setlocale(LC_CTYPE, "C.UTF-8");
  folder = mountAdd(fileMountInit, workFolder().c_str());
  return mountAdd(barMountInit, "game.bar");
}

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

void BM_MountAndOpen(benchmark::State& state) {
  for (auto _ : state) {
    Mount* folder = nullptr;
    mountArchive(folder);
    KDFile* file = kdFopen("z_small.txt", "rb");
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    kdFclose(file);
    mountRemoveAll();
  }
}

void BM_SevenZipCommand(benchmark::State& state) {
  std::string command =
      "7zz e -so '" + (workFolder() / "game.bar").string() + "' z_small.txt >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("7zz failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_OpenFromMountedArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MountAndOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenZipCommand)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(workFolder());
  return 0;
}
