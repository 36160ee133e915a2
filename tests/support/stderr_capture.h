// What the program writes to its standard error (where its log goes) while
// a capture lives, kept in a file the test can read as it goes. Processes
// the program starts meanwhile write there too. The text goes on to the
// real standard error when the capture ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace test {

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = std::tmpfile();
    if (saved_ >= 0 && file_) dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    const std::string captured = text();
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    if (file_) std::fclose(file_);
    std::fwrite(captured.data(), 1, captured.size(), stderr);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far.
  std::string text() const {
    std::fflush(stderr);
    std::string all;
    if (!file_) return all;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t count = pread(fileno(file_), buffer, sizeof buffer, at);
      if (count <= 0) break;
      all.append(buffer, static_cast<size_t>(count));
      at += count;
    }
    return all;
  }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace test
