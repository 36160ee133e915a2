// Pictures the program wrote for the input line "shot PATH": binary PPM,
// 8-bit RGB, top row first.
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

namespace al_test {

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// An empty picture when the file is missing or not such a picture.
inline Shot ReadShot(const std::filesystem::path& path) {
  Shot shot;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return shot;
  int maxValue = 0;
  if (std::fscanf(file, "P6 %d %d %d", &shot.width, &shot.height, &maxValue) == 3 && maxValue == 255 &&
      std::fgetc(file) != EOF && shot.width > 0 && shot.height > 0) {
    shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
    if (std::fread(shot.rgb.data(), 1, shot.rgb.size(), file) != shot.rgb.size()) shot = Shot{};
  } else {
    shot = Shot{};
  }
  std::fclose(file);
  return shot;
}

}  // namespace al_test
