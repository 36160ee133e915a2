// The URL opener: an address goes to the desktop's opener, which is started
// and never waited for; without a desktop nothing can open it (-1), and an
// address that could pass for an option is refused either way.
#include "standin/url_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/url_recorder.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(UrlOpener, OnlyADesktopCanOpenAnAddress) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* driver;
    bool desktop;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {":0", nullptr, "offscreen", false},
      {nullptr, "wayland-0", "dummy", false},
      {":0", nullptr, nullptr, true},
      {nullptr, "wayland-0", "x11", true},
  };
  for (const Case& c : cases) {
    ScopedEnvironment display("DISPLAY", c.display);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedEnvironment driver("SDL_VIDEODRIVER", c.driver);
    EXPECT_EQ(standin::desktopOpenerAvailable(), c.desktop)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.driver ? c.driver : "-");
  }
  ScopedEnvironment display("DISPLAY", nullptr);
  ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(standin::openURL("https://store.example/page?id=1"), -1);
}

TEST(UrlOpener, RefusesEmptyAddressesAndOptionsBeforeAnyOpener) {
  al_test::RecordedUrls opened;
  EXPECT_EQ(standin::openURL(nullptr), -1);
  EXPECT_EQ(standin::openURL(""), -1);
  EXPECT_EQ(standin::openURL("--help"), -1);
  EXPECT_TRUE(opened.Get().empty());
  EXPECT_EQ(standin::openURL("mailto:?subject=hi"), 0);
  EXPECT_EQ(opened.Get(), std::vector<std::string>{"mailto:?subject=hi"});
}

// The desktop's opener may run as long as the browser it starts: openURL
// returns while it still runs (the stand-in opener here waits on a pipe the
// test writes to only afterwards). An opener that cannot be started is -1.
// It gets the desktop's part of the environment, without the game's
// settings (secrets among them), and none of the game's open files.
TEST(UrlOpener, TheDesktopOpenerIsStartedAndNeverWaitedFor) {
  al_test::TempFolder folder("al_url_opener");
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  const fs::path gate = folder.path() / "gate";
  const fs::path seen = folder.path() / "seen";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nenv > " << seen << ".env\nfor fd in /proc/$$/fd/*; do readlink \"$fd\"; done > "
           << seen << ".files\nprintf '%s' \"$1\" > " << seen << ".part && mv " << seen << ".part " << seen
           << "\nread line < " << gate << "\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnvironment display("DISPLAY", ":0");
  ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
  {
    ScopedEnvironment path("PATH", (folder.path() / "empty").c_str());
    EXPECT_EQ(standin::openURL("https://store.example/page"), -1);
  }
  ScopedEnvironment path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  ScopedEnvironment secret("KD_SN_API_SECRET", "app-secret");
  const fs::path held = folder.path() / "held-open.log";
  const int heldFile = open(held.c_str(), O_WRONLY | O_CREAT, 0600);  // no close-on-exec, as a log may be
  ASSERT_GE(heldFile, 0);
  ASSERT_EQ(standin::openURL("https://store.example/page?id=1&a=b"), 0);
  close(heldFile);
  // The opener got the address whole, as one argument; only now is it let go.
  for (int wait = 0; wait < 3000 && !fs::exists(seen); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream got(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "https://store.example/page?id=1&a=b");
  std::ifstream envFile(seen.string() + ".env"), filesFile(seen.string() + ".files");
  const std::string env(std::istreambuf_iterator<char>(envFile), {});
  const std::string files(std::istreambuf_iterator<char>(filesFile), {});
  EXPECT_NE(env.find("DISPLAY=:0\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("KD_SN_API_SECRET"), std::string::npos) << env;
  EXPECT_EQ(env.find("SDL_VIDEODRIVER"), std::string::npos) << env;
  EXPECT_EQ(files.find("held-open.log"), std::string::npos) << files;
  std::ofstream(gate) << "go\n";
}

}  // namespace
