// Pictures the program wrote for the input line "shot PATH": binary PPM,
// 8-bit RGB, top row first.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

// Asks a program driven by input lines for a picture every half second, one
// at a time, and reads each once the program says it is written.
class ShotTaker {
 public:
  explicit ShotTaker(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The picture that arrived since the last look, given the program's output
  // so far; none while it has not.
  std::optional<Shot> Arrived(const std::string& out) {
    if (!pending_ || out.find("[shot] " + Path(count_) + "\n") == std::string::npos) return std::nullopt;
    pending_ = false;
    return ReadShot(Path(count_));
  }
  // The input line that asks for the next picture once it is due, else "".
  std::string Ask() {
    const auto now = std::chrono::steady_clock::now();
    if (pending_ || now - lastAsked_ <= std::chrono::milliseconds(500)) return std::string();
    pending_ = true;
    lastAsked_ = now;
    return "shot " + Path(++count_) + "\n";
  }
  int count() const { return count_; }
  std::string Path(int n) const { return (folder_ / ("shot" + std::to_string(n) + ".ppm")).string(); }

 private:
  std::filesystem::path folder_;
  int count_ = 0;
  bool pending_ = false;
  std::chrono::steady_clock::time_point lastAsked_ = std::chrono::steady_clock::now();
};

}  // namespace al_test
