// Translations of native strings for a locale, and the upload of native
// strings, against the loopback network.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "social/sn_session.h"
#include "social/sn_translations_loader.h"
#include "tests/social/social_env.h"
#include "tests/support/pump_until.h"

namespace {

using social::SNTranslationsLoader;
using social_test::Network;

// de_AT maps to a different name, de_DE, so a request that sent the caller's own locale unchanged
// would be noticed.
const char* const kLocaleMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>fr_FR</key><dict><key>sntLocale</key><string>fr_FR</string></dict>
  <key>de_AT</key><dict><key>sntLocale</key><string>de_DE</string></dict>
</dict></plist>)";

// Counts both outcomes, so a test can wait for either one and a failure ends the wait at once
// instead of running into the timeout.
struct Listener : social::SNTranslationsLoaderDelegate {
  int loaded = 0;
  int failed = 0;
  void translationsDidLoad() override { ++loaded; }
  void translationsDidFailWithError(const social::SNError&) override { ++failed; }
};

class TranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.ok());
    // The folder has to be there before the map can be written into it.
    mkdir((network_.root() + "/translations").c_str(), 0700);
    network_.writeFile("translations/AppleToSnLocales.plist", kLocaleMap);
    // The loader is shared by the whole process, so translations loaded by an earlier test would
    // still answer; the first look-up below expects none.
    SNTranslationsLoader::shared().reset();
    session_ = std::make_unique<social::SNSession>("the-key", "app-secret", "");
    // The loader's calls are given no session, so this one is made the shared one, even if another
    // already held that place.
    social::SNSession::setSession(session_.get());
  }
  // Runs before the members are destroyed, so the loader is reset while its session and the
  // network still exist.
  void TearDown() override { SNTranslationsLoader::shared().reset(); }
  Network network_;
  std::unique_ptr<social::SNSession> session_;
};

TEST_F(TranslationsTest, LoadedTranslationsAnswerLookUpsAndFallBackToTheNativeString) {
  SNTranslationsLoader& loader = SNTranslationsLoader::shared();
  std::string out;
  social::SNError raised;
  // Before anything is loaded a look-up fails outright; the native string is handed back only once
  // translations are there.
  EXPECT_FALSE(loader.getTranslationFor("Play", "menu", out, &raised));
  EXPECT_EQ(raised.domain, "TranslationsNotLoadedException");

  // The same native string comes twice, told apart only by its description, so a look-up has to
  // match both.
  network_.answerRest(
      "<intl_getTranslations_response list=\"true\"><item><strings list=\"true\">"
      "<string><native_string>Play</native_string><translations list=\"true\">"
      "<t><translation>Jouer</translation><description>menu</description></t>"
      "<t><translation>Pièce</translation><description>theatre</description></t>"
      "</translations></string></strings></item></intl_getTranslations_response>");
  Listener listener;
  // True means only that the load has begun; how it ended comes later through the listener, while
  // the loop is pumped.
  ASSERT_TRUE(loader.loadTranslationsForLocale("de_AT", &listener, &raised));
  EXPECT_EQ(loader.state(), SNTranslationsLoader::State::kLoading);
  ASSERT_TRUE(test::pumpUntil([&] { return listener.loaded + listener.failed > 0; }));
  EXPECT_EQ(listener.loaded, 1);
  auto fields = Network::formFields(network_.requests().back().body);
  EXPECT_EQ(fields["method"], "social.intl.getTranslations");
  EXPECT_EQ(fields["locale"], "de_DE") << "the network's name of the locale";

  EXPECT_TRUE(loader.getTranslationFor("Play", "menu", out, &raised));
  EXPECT_EQ(out, "Jouer");
  EXPECT_TRUE(loader.getTranslationFor("Play", "theatre", out, &raised));
  EXPECT_EQ(out, "Pièce");
  // A string without a translation is no error: the call returns true and gives the native text.
  EXPECT_TRUE(loader.getTranslationFor("Quit", "menu", out, &raised));
  EXPECT_EQ(out, "Quit");
  const std::string native = "Play", comment = "menu";
  EXPECT_TRUE(loader.stringWithString(&native, &comment, out, &raised));
  EXPECT_EQ(out, "Jouer");
  // The arguments are pointers so that a missing string can be told from an empty one; a missing
  // native string is refused.
  EXPECT_FALSE(loader.stringWithString(nullptr, &comment, out, &raised));
  EXPECT_EQ(raised.domain, "NilArgumentException");
}

TEST_F(TranslationsTest, UnknownLocalesAreRefusedAndFailuresReported) {
  SNTranslationsLoader& loader = SNTranslationsLoader::shared();
  // An empty locale and one the map lacks are refused alike, before any load begins, so no
  // listener is needed.
  for (const char* locale : {"", "xx_XX"}) {
    social::SNError raised;
    EXPECT_FALSE(loader.supportsLocale(locale)) << locale;
    EXPECT_FALSE(loader.loadTranslationsForLocale(locale, nullptr, &raised)) << locale;
    EXPECT_EQ(raised.domain, "NoLocaleException");
    EXPECT_EQ(raised.description, "Locale was empty string, nil, not recognized, or could not be detected.");
  }
  EXPECT_TRUE(loader.supportsLocale("fr_FR"));
  EXPECT_EQ(loader.getFbtLocaleFor("fr_FR"), "fr_FR");

  network_.answerRest("<error_response><error_code>1</error_code><error_msg>no</error_msg></error_response>");
  Listener listener;
  ASSERT_TRUE(loader.loadTranslationsForLocale("fr_FR", &listener, nullptr));
  ASSERT_TRUE(test::pumpUntil([&] { return listener.loaded + listener.failed > 0; }));
  EXPECT_EQ(listener.failed, 1);
  // A failed load goes back to the starting state rather than staying at kLoading.
  EXPECT_EQ(loader.state(), SNTranslationsLoader::State::kNone);
}

TEST_F(TranslationsTest, NativeStringsUploadAsAJsonListAndTheCallerWaits) {
  EXPECT_EQ(social::SNNativeStringUploader::nativeStringsText({}), "[]");
  // The map keeps its keys sorted, "Play" before "Say", so the text below has a fixed order and
  // can be compared whole.
  const std::map<std::string, std::string> strings = {{"Play", "menu"}, {"Say \"hi\"", "a\\b"}};
  EXPECT_EQ(social::SNNativeStringUploader::nativeStringsText(strings),
            "[{\"text\" : \"Play\", \"description\" : \"menu\"}, "
            "{\"text\" : \"Say \\\"hi\\\"\", \"description\" : \"a\\\\b\"}]");

  network_.answerRest("<intl_uploadNativeStrings_response>2</intl_uploadNativeStrings_response>");
  social::SNError error, raised;
  // This call waits for the answer itself, so the answer has to be in place beforehand. It returns
  // 0 for success, not the count of 2 that the network sent.
  EXPECT_EQ(social::SNNativeStringUploader::uploadStringSet(&strings, &error, &raised), 0);
  auto fields = Network::formFields(network_.requests().back().body);
  EXPECT_EQ(fields["method"], "social.intl.uploadNativeStrings");
  EXPECT_EQ(fields["native_strings"], social::SNNativeStringUploader::nativeStringsText(strings));

  network_.answerRest("<error_response><error_code>7</error_code><error_msg>no</error_msg></error_response>");
  // Both kinds of failure return -1 and differ in where the reason goes: the network's refusal
  // fills error, a null map fills raised.
  EXPECT_EQ(social::SNNativeStringUploader::uploadStringSet(&strings, &error, &raised), -1);
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(social::SNNativeStringUploader::uploadStringSet(nullptr, &error, &raised), -1);
  EXPECT_EQ(raised.domain, "NilDictionaryException");
}

}  // namespace
