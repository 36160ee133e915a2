/*
 * Tests how configuration text becomes a map: presets first, then the settings of a file, with
 * sections chosen by locale and ${...} replaced from the map. Most tests go through Read, which
 * writes a real file and has the library open it by its "data/" path. The locale and the server
 * host come from the environment, which the base fixture sets anew for each test, so a test
 * changes them before it reads.
 */
#include "crossad/config.h"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "crossad/library_state.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "tests/crossad/crossad_env.h"

namespace {

class ConfigTest : public crossad_test::CrossadTest {
 protected:
  // Writes the text as data/config.txt and reads it over the presets.
  crossad::ConfigMap Read(const std::string& text) {
    // The test writes by host path and the library reads by mount path; both name the same file
    // because dataDir() is what "data/" maps to.
    WriteFile(dataDir() + "/config.txt", text);
    crossad::ConfigMap map;
    crossad::PresetConfig(map);
    EXPECT_TRUE(crossad::ReadConfig("data/config.txt", map));
    return map;
  }

  void SetLocale(const char* locale) {
    setenv("KD_LOCALE", locale, 1);
    // Has to follow the change of the variable, or a locale looked up earlier could still be in
    // use.
    localeCacheReset();
  }
};

TEST_F(ConfigTest, SplitsAtTheFirstEqualsAndTrimsOnlyTheValue) {
  // The second line splits into "key " and " value \t\r": the blank before the equals sign stays
  // in the key. The third has no equals sign and sets nothing, and the fourth, lacking its closing
  // bracket, counts as a setting and not as a section.
  crossad::ConfigMap map = Read("a=b=c\nkey = value \t\r\nnot a setting\n[unclosed=1\n");
  EXPECT_EQ(map["a"], "b=c");
  EXPECT_EQ(map["key "], "value");
  EXPECT_EQ(map.count("key"), 0u);
  EXPECT_EQ(map["[unclosed"], "1");
}

TEST_F(ConfigTest, LaterSettingsReplaceEarlierOnes) {
  crossad::ConfigMap map = Read("x=1\nx=2\n");
  EXPECT_EQ(map["x"], "2");
}

TEST_F(ConfigTest, SectionsApplyByLocalePrefix) {
  SetLocale("de_DE");
  // "[]" has the empty name, a prefix of every locale, so it turns settings back on after the
  // skipped "[fr]".
  crossad::ConfigMap map = Read(
      "all=yes\n"
      "[de]\nlang=de\nde.only=1\n"
      "[fr]\nlang=fr\nfr.only=1\n"
      "[]\nagain=1\n"
      "[de_DE_and_more_than_15]\nlong=1\n");
  EXPECT_EQ(map["all"], "yes");
  EXPECT_EQ(map["lang"], "de");
  EXPECT_EQ(map["de.only"], "1");
  EXPECT_EQ(map.count("fr.only"), 0u);
  EXPECT_EQ(map["again"], "1");
  EXPECT_EQ(map.count("long"), 0u);  // a name too long for a section never applies
}

TEST_F(ConfigTest, LocaleMatchesByPrefix) {
  SetLocale("en_US");
  EXPECT_TRUE(crossad::LocaleMatches(""));
  EXPECT_TRUE(crossad::LocaleMatches("en"));
  EXPECT_TRUE(crossad::LocaleMatches("en_US"));
  // Sharing "en_" is not enough: the whole name has to be a prefix of the locale.
  EXPECT_FALSE(crossad::LocaleMatches("en_GB"));
  EXPECT_FALSE(crossad::LocaleMatches("de"));
}

TEST_F(ConfigTest, PresetsHoldTheServerTheDeviceAndThePlatform) {
  crossad::ConfigMap map;
  map["stale"] = "1";
  crossad::PresetConfig(map);
  // Three entries mean that "stale" was cleared. The size is checked first because operator[]
  // below would add a missing key and hide its absence.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map["site"], "");  // no server configured
  EXPECT_EQ(map["udid"], "test-udid");
  // The query may give null, which a std::string can't be compared with, so null stands for the
  // empty text.
  EXPECT_EQ(map["os"], kdQueryAttribcv(41) ? kdQueryAttribcv(41) : "");

  setenv(crossad::kServerHostAttribute, "promo.example.net:8080", 1);
  crossad::PresetConfig(map);
  EXPECT_EQ(map["site"], "http://promo.example.net:8080/v1/");
  // The map still holds the address of the call before, so an empty "site" also shows that a
  // refused host replaces the old value.
  setenv(crossad::kServerHostAttribute, "evil.example/path?x", 1);
  crossad::PresetConfig(map);
  EXPECT_EQ(map["site"], "");  // not a plain host: no server
}

TEST_F(ConfigTest, ExpandsMapEntriesButNeverTheEnvironment) {
  // Set for real, so that the unexpanded text below can't be explained by a variable that doesn't
  // exist.
  setenv("CROSSAD_TEST_SECRET", "secret", 1);
  // Each line is expanded as it is read, from what the map holds by then. "nested" comes before
  // "inner" and keeps its text; "inner" becomes "xx" from "base", so "nested2" becomes "xx!".
  // "site" is empty here, which leaves "id" ending in the slash.
  crossad::ConfigMap map = Read(
      "id=${udid}/${site}\n"
      "home=${HOME}\n"
      "secret=${CROSSAD_TEST_SECRET}\n"
      "missing=${nothing.here}\n"
      "open=${udid\n"
      "base=x\n"
      "nested=${inner}\n"
      "inner=${base}${base}\n"
      "nested2=${inner}!\n");
  EXPECT_EQ(map["id"], "test-udid/");
  EXPECT_EQ(map["home"], "${HOME}");
  EXPECT_EQ(map["secret"], "${CROSSAD_TEST_SECRET}");
  EXPECT_EQ(map["missing"], "${nothing.here}");
  EXPECT_EQ(map["open"], "${udid");
  EXPECT_EQ(map["nested"], "${inner}");  // not yet defined on that line
  EXPECT_EQ(map["nested2"], "xx!");
}

TEST_F(ConfigTest, SelfReferencesEndInBoundedText) {
  crossad::ConfigMap map;
  // Each replacement puts two references where one was, so expansion would never finish without a
  // limit.
  map["a"] = "${a}${a}";
  std::string text = "${a}";
  const int count = crossad::ExpandVariables(text, map);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 64);
  EXPECT_LE(text.size(), 8192u);
}

TEST_F(ConfigTest, MissingFileKeepsTheMapAndFails) {
  crossad::ConfigMap map;
  map["kept"] = "1";
  EXPECT_FALSE(crossad::ReadConfig("data/no-such-config.txt", map));
  EXPECT_EQ(map.size(), 1u);
}

// A configuration no larger than the most one may hold is read to its
// end; a larger one, whatever its size (a huge sparse file, a link to a
// device that never ends), is refused with a line, the map as it was,
// after no more than that was read of it.
TEST_F(ConfigTest, AFileLargerThanAnyConfigurationIsRefusedAfterTheBound) {
  const std::string path = dataDir() + "/config.txt";
  const std::string last = "last=1\n";
  const std::string tooLarge = "[crossad] warning: data/config.txt refused: larger than 1048576 bytes\n";
  // Empty lines set nothing, so "last=1" at the very end shows that the reader got there. "last"
  // is 7 bytes long and the filler is the bound less 7, which makes the first case exactly the
  // bound and the second one byte over it.
  const std::string filler = std::string(crossad::kMaxConfigBytes - last.size(), '\n');
  const struct {
    const char* what;
    std::function<void()> make;
    bool read;
    std::string told;
  } cases[] = {
      {"as large as a configuration may be", [&] { WriteFile(path, filler + last); }, true, ""},
      {"one byte more", [&] { WriteFile(path, filler + "\n" + last); }, false, tooLarge},
      {"3 GB, sparse",
       [&] {
         // The setting stands at the start here, so its absence from the map shows that nothing
         // read before the refusal was kept.
         WriteFile(path, last);
         // Growing the file this way takes hardly any disk space, and 3 << 30 is also past what a
         // signed 32-bit size can hold.
         std::filesystem::resize_file(path, uintmax_t{3} << 30);
       },
       false, tooLarge},
      // The file driver reads regular files only: the device is no file to read.
      {"a link to a device that never ends",
       [&] {
         // Creating a link fails where a file of that name exists.
         std::filesystem::remove(path);
         std::filesystem::create_symlink("/dev/zero", path);
       },
       false, "[crossad] warning: can't read data/config.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    crossad::ConfigMap map;
    crossad::PresetConfig(map);
    testing::internal::CaptureStderr();
    // Only the call between the two readings should count; doubling the bound below leaves room
    // for the small reads of the counter itself.
    const unsigned long long before = BytesRead();
    const bool read = crossad::ReadConfig("data/config.txt", map);
    const unsigned long long bytes = BytesRead() - before;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(map.count("last"), c.read ? 1u : 0u);
    EXPECT_LE(bytes, 2 * crossad::kMaxConfigBytes);
    if (c.read) EXPECT_EQ(log, "");
    else EXPECT_NE(log.find(c.told), std::string::npos) << log;
    // Removes the link itself in the last case, not the device it points to.
    std::filesystem::remove(path);
  }
}

}  // namespace
