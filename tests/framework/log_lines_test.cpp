// Every log of the project takes a message into a buffer of 1024 bytes: one
// that does not fit is cut there and still ends its line, so that the next
// message starts a line of its own. The logs: the platform's log function
// (which the social glue and the game write through), the framework's log
// (the sound system's "[tune]" lines and the display's GL_EXTENSIONS, longer
// than a message on the software GL driver), and the cross-promotion
// library's usage log, in its file and on the console.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "crossad/usage_log.h"
#include "framework/log.h"
#include "platform/kd_file.h"
#include "platform/kd_string.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

class LogLines : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_ / "app");
    fs::create_directories(scratch_ / "documents");
    setenv("KD_APP_PATH", (scratch_ / "app").c_str(), 1);
    setenv("KD_DATA_PATH", (scratch_ / "documents").c_str(), 1);
    mountDefaults();
    ASSERT_NE(mountFirst(), nullptr);
    fs::create_directories(mountDataPath());
  }
  void TearDown() override {
    crossad::CloseUsageLog();
    mountRemoveAll();
  }

  // What the usage log's file holds, each line without its time stamp.
  static std::string UsageLogLines() {
    std::ifstream file(std::string(mountDataPath()) + "/crossad.log", std::ios::binary);
    std::string lines, line;
    while (std::getline(file, line)) {
      const size_t stamp = line.find("GMT] ");
      lines += (stamp == std::string::npos ? line : line.substr(stamp + 5)) + "\n";
    }
    return lines;
  }

  al_test::TempFolder folder_{"al_log_lines"};
  const fs::path& scratch_ = folder_.path();
};

// A message as a log of 1024-byte buffers keeps it: one that does not fit ends in the mark of a cut.
std::string Kept(const std::string& message) {
  const std::string mark = kLogCutMark;
  return message.size() < kLogMessageSize ? message : message.substr(0, kLogMessageSize - 1 - mark.size()) + mark;
}

TEST_F(LogLines, AMessageLongerThanItsBufferIsCutAndStillEndsItsLine) {
  struct Sink {
    const char* name;
    std::function<void(const std::string&)> log;
    // What the sink made of a message, given what it wrote.
    std::function<std::string(const std::string&)> expected;
    bool toFile;
  };
  const Sink sinks[] = {
      {"platform", [](const std::string& m) { kdLogMessagefKHR("%s", m.c_str()); }, Kept, false},
      {"framework", [](const std::string& m) { Stage::Log("%s", m.c_str()); }, Kept, false},
      {"usage log, console", [](const std::string& m) { crossad::Report("%s", m.c_str()); },
       [](const std::string& m) { return Kept("[crossad] " + Kept(m)); }, false},
      {"usage log, file", [](const std::string& m) { crossad::Report("%s", m.c_str()); }, Kept, true},
  };
  // The text's length, its line end not counted: well inside, the last that fits, the first that
  // does not, far past.
  for (const size_t length : {10, 1022, 1023, 5000}) {
    const std::string message = std::string(length, 'x') + "\n";
    for (const Sink& sink : sinks) {
      SCOPED_TRACE(std::string(sink.name) + ", " + std::to_string(length));
      crossad::CloseUsageLog();
      fs::remove(std::string(mountDataPath()) + "/crossad.log");
      crossad::OpenUsageLog();
      testing::internal::CaptureStderr();
      sink.log(message);
      sink.log("next\n");
      const std::string console = testing::internal::GetCapturedStderr();
      crossad::CloseUsageLog();
      const std::string written = sink.toFile ? UsageLogLines() : console;
      EXPECT_EQ(written, sink.expected(message) + sink.expected("next\n"));
    }
  }
}

}  // namespace
