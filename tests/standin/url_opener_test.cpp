// The URL opener: headless it only records; an address that could pass for
// an option is refused either way.
#include "standin/url_opener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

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

TEST(UrlOpener, WithoutADesktopTheAddressIsOnlyRecorded) {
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
  EXPECT_EQ(standin::openURL("https://store.example/page?id=1"), 0);
  ASSERT_FALSE(standin::openedURLs().empty());
  EXPECT_EQ(standin::openedURLs().back(), "https://store.example/page?id=1");
}

TEST(UrlOpener, RefusesEmptyAddressesAndOptions) {
  const size_t before = standin::openedURLs().size();
  EXPECT_EQ(standin::openURL(nullptr), -1);
  EXPECT_EQ(standin::openURL(""), -1);
  EXPECT_EQ(standin::openURL("--help"), -1);
  EXPECT_EQ(standin::openedURLs().size(), before);
}

}  // namespace
