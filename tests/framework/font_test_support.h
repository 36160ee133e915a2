// Shared pieces of the font, button and dialog tests: a temporary
// application folder mounted through the platform, and a font data object
// whose error reports and image lookups the test sees.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/app_base.h"
#include "framework/font_data.h"
#include "framework/image.h"

namespace fonttest {

// Mounts a fresh temporary folder as the application directory.
class MountedFolder {
 public:
  MountedFolder();
  ~MountedFolder();
  void Write(const std::string& name, const std::string& bytes);

  std::filesystem::path root;
};

// The folder tools/fixtures/fonts.py fills: its "app/res" holds the atlas
// with the test fonts, button looks and frames.
std::filesystem::path FixtureDir();

// An application whose fatal-error report is recorded instead of ending the
// process. It reads the atlas of the mounted folder when it is made.
class TestApp : public Stage::AppBase {
 public:
  void Popup(const std::string& text) override { popups.push_back(text); }
  std::vector<std::string> popups;
};

class TestFontData : public Stage::FontData {
 public:
  // Images the lookup answers, by resolved path.
  std::map<std::string, Stage::Image*> images;
  std::vector<std::string> reports;
  std::vector<std::string> lookups;

 protected:
  void ReportError(const std::string& report) override { reports.push_back(report); }
  Stage::Image* LookUpImage(const std::string& path) override;
};

// Font data whose layers need no glyphs: the layout tests measure layers
// without images, whose sizes nothing bounds (the content's fonts have them
// checked against their glyphs).
class GlyphlessFontData : public TestFontData {
 protected:
  std::string SizesFault() const override { return std::string(); }
};

}  // namespace fonttest
