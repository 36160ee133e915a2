/*
 * Tests how the locale, language, folders, device traits and saved settings are worked out from
 * environment variables and files. The environment cases change variables through one helper whose
 * destructor puts them back, so no case leaves its values to the next. Several cases change a
 * variable and ask again within one process, so the functions under test must follow the
 * environment at each call and not keep an earlier answer. The file cases work in a fresh folder
 * under /tmp and delete it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "standin/device.h"
#include "standin/paths.h"
#include "standin/user_defaults.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  // A null value removes the variable, which lets a case table say "not set" with nullptr and keep
  // "" for "set but empty".
  void set(const char* name, const char* value) {
    // Only the first call for a name saves the old value. A test that sets KD_DATA_PATH twice
    // would otherwise save its own first value and restore that.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The text is copied because the pointer from getenv may no longer hold the old value after
      // setenv. An empty optional records that the variable was not set at all.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Variables that did not exist before are removed again and not left empty, since the two can
  // mean different things to the code that reads them.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Makes a new, uniquely named folder, which the caller has to delete. mkdtemp writes the name over
// the X's in place, so the pattern is a local array and not a pointer to a literal; the path
// copies it before the array goes away.
fs::path temporaryFolder() {
  char pattern[] = "/tmp/standin_test_XXXXXX";
  return fs::path(mkdtemp(pattern));
}

TEST(Paths, LocaleFromTheEnvironment) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* identifier;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty LC_ALL counts as not set. The
  // encoding and modifier are cut off, so "de_DE.UTF-8" gives "de_DE" and "fr_FR@euro" gives
  // "fr_FR". "C", "POSIX" and nothing at all give "en_US".
  for (Case c :
       {Case{nullptr, nullptr, nullptr, "en_US"}, Case{nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        Case{nullptr, nullptr, "C", "en_US"}, Case{nullptr, nullptr, "POSIX", "en_US"},
        Case{nullptr, nullptr, "fr_FR@euro", "fr_FR"}, Case{nullptr, "it_IT.UTF-8", "de_DE", "it_IT"},
        Case{"ja_JP.UTF-8", "it_IT", "de_DE", "ja_JP"}, Case{"", nullptr, "pt_BR", "pt_BR"}}) {
    // Built anew in each round, so the restoring happens between cases too.
    Environment environment;
    environment.set("LC_ALL", c.all);
    environment.set("LC_MESSAGES", c.messages);
    environment.set("LANG", c.lang);
    EXPECT_EQ(standin::currentLocaleIdentifier(), c.identifier) << (c.lang ? c.lang : "-");
  }
}

TEST(Paths, FirstPreferredLanguageFromTheLanguageListElseTheLocale) {
  struct Case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // The first entry of LANGUAGE decides and its underscore becomes a hyphen: "pt_BR:en" gives
  // "pt-BR" even with LANG at de_DE. An empty LANGUAGE or "C" there falls through to the locale.
  // With no real locale either the answer is plain "en", not "en-US".
  for (Case c : {Case{nullptr, nullptr, "en"}, Case{nullptr, "fr_CA.UTF-8", "fr-CA"},
                 Case{"pt_BR:en", "de_DE", "pt-BR"}, Case{"C", "de_DE", "de-DE"}, Case{nullptr, "C.UTF-8", "en"},
                 Case{"", "it_IT@euro", "it-IT"}}) {
    Environment environment;
    environment.set("LANGUAGE", c.language);
    environment.set("LC_ALL", nullptr);
    environment.set("LC_MESSAGES", nullptr);
    environment.set("LANG", c.lang);
    EXPECT_EQ(standin::firstPreferredLanguage(), c.expected) << (c.language ? c.language : "-");
  }
}

TEST(Paths, DocumentsUnderTheDataHomeUnlessOverridden) {
  fs::path folder = temporaryFolder();
  {
    Environment environment;
    // KD_DATA_PATH overrides the other two places, so a value from the caller's shell has to go
    // before they can be tested.
    environment.set("KD_DATA_PATH", nullptr);
    environment.set("XDG_DATA_HOME", folder.c_str());
    EXPECT_EQ(standin::documentsPath(), (folder / "amberlantern").string());
    // Asking for the path also creates the folder.
    EXPECT_TRUE(fs::is_directory(folder / "amberlantern"));
    environment.set("XDG_DATA_HOME", nullptr);
    environment.set("HOME", folder.c_str());
    EXPECT_EQ(standin::documentsPath(), (folder / ".local/share/amberlantern").string());
    // The override is taken as it stands, with no application folder added below it. It wins
    // although HOME is still set.
    environment.set("KD_DATA_PATH", (folder / "override").c_str());
    EXPECT_EQ(standin::documentsPath(), (folder / "override").string());
  }
  fs::remove_all(folder);
}

TEST(Paths, BundleIsTheContentFolderOrTheCurrentOne) {
  Environment environment;
  environment.set("KD_APP_PATH", "/some/content");
  EXPECT_EQ(standin::bundlePath(), "/some/content");
  environment.set("KD_APP_PATH", nullptr);
  EXPECT_EQ(standin::bundlePath(), fs::current_path().string());
}

// The platform enters the content folder at its start: a relative content or
// saved-data folder is the one beside where the program was started, before
// and after, never one under the content.
TEST(Paths, RelativeFoldersAreTakenFromWhereTheProgramStarted) {
  const fs::path started = fs::current_path();
  const fs::path elsewhere = temporaryFolder();
  const fs::path made = started / "al_relative_saved_data";
  // The test ends by deleting this folder with all it holds, so it stops here if the folder
  // already exists.
  ASSERT_FALSE(fs::exists(made));
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  Environment environment;
  // The trailing slash here and the leading "./" below must be gone from the results, which are
  // compared as plain strings.
  environment.set("KD_APP_PATH", "content/");
  environment.set("KD_DATA_PATH", "./al_relative_saved_data/");
  // Both paths are asked for while the current folder is a different one, and compared only after
  // the test has gone back, so a failed comparison cannot strand later tests in the scratch
  // folder.
  const std::string bundle = standin::bundlePath();
  const std::string documents = standin::documentsPath();
  ASSERT_EQ(chdir(started.c_str()), 0);
  EXPECT_EQ(bundle, (started / "content").string());
  EXPECT_EQ(documents, made.string());
  EXPECT_TRUE(fs::is_directory(made));
  // Shows that the saved-data folder was not created under the folder that was current at the
  // call.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove_all(made);
  fs::remove_all(elsewhere);
}

TEST(Device, SettingsSelectTabletAndScale2) {
  Environment environment;
  environment.set("AL_STANDIN_DEVICE", nullptr);
  environment.set("AL_STANDIN_SCALE", nullptr);
  EXPECT_EQ(standin::deviceIdiom(), standin::DeviceIdiom::kPhone);
  EXPECT_EQ(standin::mainScreenScale(), 1.0f);
  environment.set("AL_STANDIN_DEVICE", "tablet");
  environment.set("AL_STANDIN_SCALE", "2");
  EXPECT_EQ(standin::deviceIdiom(), standin::DeviceIdiom::kTablet);
  EXPECT_EQ(standin::mainScreenScale(), 2.0f);
  // The bounds stay 480 by 320 at scale 2: they are in points, not in pixels multiplied by the
  // scale.
  standin::ScreenBounds bounds = standin::mainScreenBounds();
  EXPECT_EQ(bounds.width, 480.0f);
  EXPECT_EQ(bounds.height, 320.0f);
  EXPECT_FALSE(standin::deviceMachine().empty());
  EXPECT_FALSE(standin::deviceIdentifier().empty());
}

// HMAC-SHA256 by the system's own tool, apart from the code under test:
// the digest's first 16 bytes in hexadecimal.
std::string hmacByTool(const std::string& keyHex, const std::string& messageHex) {
  // Octal escapes: the shell's printf knows no others.
  std::string bytes;
  // Each pair of hex digits becomes one escape: "ab" is 171, written as \253. Every byte is
  // escaped, printable ones too, so no quote or percent sign reaches the shell's printf as itself.
  for (size_t i = 0; i + 1 < messageHex.size(); i += 2) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(std::stoul(messageHex.substr(i, 2), nullptr, 16)));
    bytes += escape;
  }
  // The key is passed as hex digits, and -r makes the tool print the digest first on the line,
  // where the next step expects it.
  const std::string command =
      "printf '" + bytes + "' | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + keyHex + " -r";
  std::string digest;
  if (FILE* tool = popen(command.c_str(), "r")) {
    char line[160] = {};
    // 32 hex digits are 16 bytes, half of the SHA-256 digest. If the tool prints nothing, the
    // result stays empty.
    if (std::fgets(line, sizeof line, tool)) digest.assign(line, 32);
    pclose(tool);
  }
  return digest;
}

// As a version-4 UUID: the version and variant bits set.
std::string asUuidV4(std::string hex) {
  // Keeps the bits of one hex digit that the mask names and sets the given ones on top.
  auto setNibble = [&](size_t at, int mask, int bits) {
    const int value = (std::stoi(hex.substr(at, 1), nullptr, 16) & mask) | bits;
    hex[at] = "0123456789abcdef"[value];
  };
  // Mask 0 drops the old digit, so this one is always "4".
  setNibble(12, 0x0, 0x4);
  // Keeps the low two bits and sets the top one, giving 8, 9, a or b: "f" is 15, 15 & 3 is 3, and
  // 3 | 8 is 11, "b".
  setNibble(16, 0x3, 0x8);
  return hex;
}

// The device identifier is the machine's id hashed with a key of this
// application's own (HMAC-SHA256, as the system's machine-id advice asks):
// the same on every run, and the machine's own id never shows.
TEST(Device, TheIdentifierIsThisApplicationsHashOfTheMachineId) {
  // Fixed ids check the hashing on every machine, even one where the rest of the test is skipped
  // for want of a usable id.
  for (const char* machine : {"0123456789abcdef0123456789abcdef", "3d1219c7c4c5404aaa1f6d2a48adfda4"}) {
    EXPECT_EQ(standin::deviceIdentifierFor(machine), asUuidV4(hmacByTool(standin::kDeviceIdentifierKey, machine)))
        << machine;
  }
  std::string machine;
  std::ifstream file("/etc/machine-id");
  if (!file || !std::getline(file, machine) || machine.size() != 32) GTEST_SKIP() << "no machine id here";
  const std::string identifier = standin::deviceIdentifier();
  EXPECT_EQ(identifier, asUuidV4(hmacByTool(standin::kDeviceIdentifierKey, machine)));
  EXPECT_NE(identifier, machine);
  // Even the first eight digits of the machine's id must not turn up anywhere in the identifier.
  EXPECT_EQ(identifier.find(machine.substr(0, 8)), std::string::npos);
  EXPECT_EQ(standin::deviceIdentifier(), identifier);
}

TEST(UserDefaults, ValuesSurviveAReloadWithEscapes) {
  fs::path folder = temporaryFolder();
  std::string file = (folder / "userdefaults").string();
  {
    standin::UserDefaults defaults(file);
    defaults.setString("plain", "value");
    // The key holds the separator and the value holds a newline, a backslash and another
    // separator, so each must be escaped on writing for the line to be split in the right place on
    // reading.
    defaults.setString("a=b", "line one\nline two \\ = end");
    defaults.setString("empty", "");
    defaults.setString("gone", "x");
    defaults.removeObject("gone");
    ASSERT_TRUE(defaults.synchronize());
  }
  standin::UserDefaults reloaded(file);
  EXPECT_EQ(reloaded.stringForKey("plain"), "value");
  EXPECT_EQ(reloaded.stringForKey("a=b"), "line one\nline two \\ = end");
  // A key stored with an empty value is still there, unlike the removed key below, which gives no
  // value.
  EXPECT_EQ(reloaded.stringForKey("empty"), "");
  EXPECT_EQ(reloaded.stringForKey("gone"), std::nullopt);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  fs::remove_all(folder);
}

TEST(UserDefaults, BrokenLinesAreSkippedAndRegisteredValuesAnswerLast) {
  fs::path folder = temporaryFolder();
  std::string file = (folder / "userdefaults").string();
  {
    std::ofstream out(file);
    // In the file these are a line without "=", a key with the unknown escape \q, and a value
    // ending in a lone backslash. That backslash must not swallow the newline, or the KD_LOCALE
    // line after it would be lost.
    out << "good=1\nno separator\nbad\\q=2\ndangling=3\\\nKD_LOCALE=de_DE\n";
  }
  standin::UserDefaults defaults(file);
  // Registered before the lookups, yet the stored de_DE must win; a registered value answers only
  // for a key the file does not give.
  defaults.registerDefault("KD_LOCALE", "en_US");
  defaults.registerDefault("fallback", "yes");
  EXPECT_EQ(defaults.stringForKey("good"), "1");
  EXPECT_EQ(defaults.stringForKey("bad\\q"), std::nullopt);
  EXPECT_EQ(defaults.stringForKey("dangling"), std::nullopt);
  EXPECT_EQ(defaults.stringForKey("KD_LOCALE"), "de_DE");
  EXPECT_EQ(defaults.stringForKey("fallback"), "yes");
  fs::remove_all(folder);
}

TEST(UserDefaults, TheFileIsReadableByItsOwnerAlone) {
  fs::path folder = temporaryFolder();
  std::string file = (folder / "userdefaults").string();
  std::ofstream(file) << "old=1\n";
  // Opens the existing file to everybody, so the test fails if saving merely keeps the mode it
  // finds.
  fs::permissions(file, fs::perms::all);
  standin::UserDefaults defaults(file);
  defaults.setString("SNSessionSecret", "not for others");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(folder);
}

TEST(UserDefaults, SynchronizeFailsForAFolderThatIsNotThere) {
  // The missing parent folder is not created; the failure is reported by the return value.
  standin::UserDefaults defaults("/nonexistent-folder-for-test/userdefaults");
  defaults.setString("k", "v");
  EXPECT_FALSE(defaults.synchronize());
}

}  // namespace
