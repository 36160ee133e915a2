/*
 * Checks the functions between the panel and its web pages that work on text alone: reading a
 * command out of a URL, building the scripts that push the configuration and the title, and
 * deciding which addresses may be opened or count as the site's own. No web view is involved: each
 * test passes strings in and compares what comes back. The scripts are compared as exact text, so
 * a change of their wording has to be made here too.
 */
#include "crossad/page_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using crossad::PageCommand;

TEST(PageBridge, CommandsAreReadFromTheUrl) {
  struct Case {
    std::string url;
    bool isCommand;
    std::string name;
    std::vector<std::string> arguments;
  };
  // The name runs from the first "@" to the "(", and commas split what stands in the parentheses.
  // An address without an "@" is no command, while a missing ")" costs the arguments but not the
  // command.
  const Case cases[] = {
      {"file:///d/crossad/x@tab(games.html)", true, "tab", {"games.html"}},
      {"file:///d/crossad/x@goto(data/crossad/news.html)", true, "goto", {"data/crossad/news.html"}},
      {"file:///d/crossad/x@exit()", true, "exit", {}},
      {"file:///d/crossad/x@back", true, "back", {}},
      {"x@ext(http://example.com/a(b)c)", true, "ext", {"http://example.com/a(b)c"}},  // to the last ")"
      {"x@ext(a,,b,)", true, "ext", {"a", "b"}},                                       // no empty arguments
      {"x@tab(unclosed", true, "tab", {}},
      {"x@a@b(c)", true, "a@b", {"c"}},  // the first "@" starts the name
      {"file:///d/crossad/games.html", false, "", {}},
  };
  for (const Case& c : cases) {
    // New for each case, so the arguments of the one before cannot pass for this one's.
    PageCommand command;
    EXPECT_EQ(crossad::ParsePageCommand(c.url, &command), c.isCommand) << c.url;
    // What the function leaves in the command when it returns false is not checked.
    if (!c.isCommand) continue;
    EXPECT_EQ(command.name, c.name) << c.url;
    EXPECT_EQ(command.arguments, c.arguments) << c.url;
  }
}

TEST(PageBridge, TheConfigurationIsPushedEncodedWhateverItHolds) {
  // The entries come out sorted by key, not as listed here: a, k"ey, q.
  const crossad::ConfigMap config = {
      {"a", "x&y"},
      {"q", "say \"hi\"\nbye"},
      {"k\"ey", "1"},  // a key the file may well hold: it stays inside its string
  };
  // A key is escaped as a script string, so its quote gets a backslash. A value is percent-encoded
  // and decoded again by the page, so & becomes %26 and the line feed %0A. The last 'ok' is the
  // script's result.
  EXPECT_EQ(crossad::ConfigPushScript(config),
            "with (window.localStorage) {\n"
            "setItem('crossad', 'live');\n"
            "setItem(\"crossad.a\", decodeURIComponent(\"x%26y\"));\n"
            "setItem(\"crossad.k\\\"ey\", decodeURIComponent(\"1\"));\n"
            "setItem(\"crossad.q\", decodeURIComponent(\"say%20%22hi%22%0Abye\"));\n"
            "'ok'}");
}

TEST(PageBridge, ALongValueIsPushedWhole) {
  // Far past any fixed buffer, and ending in a two-byte character whose
  // escapes a cut would separate.
  const std::string value = std::string(5000, ' ') + "\xC3\xA9";
  // 5000 blanks at three characters each and two more escapes of three make 15006 characters,
  // which have to be found in one piece.
  std::string encoded;
  for (int i = 0; i < 5000; ++i) encoded += "%20";
  encoded += "%C3%A9";
  const std::string script = crossad::ConfigPushScript({{"long", value}});
  EXPECT_NE(script.find("setItem(\"crossad.long\", decodeURIComponent(\"" + encoded + "\"));\n"), std::string::npos);
}

TEST(PageBridge, ATitleCannotLeaveItsString) {
  // The C++ literal escapes the script's own escapes once more: the page gets a backslash before
  // the apostrophe and each quote, and \r\n as four characters rather than a real line break.
  EXPECT_EQ(crossad::SetTitleScript("Tom & Jerry's \"best\"\r\nend \\"),
            "setTitle(\"Tom & Jerry\\'s \\\"best\\\"\\r\\nend \\\\\")");
  // The literal holds "tab", a tab character and "here". Control characters become \x and two
  // digits. The bytes E2 80 A8 are U+2028, which older script engines take as a line end inside a
  // string, so it is escaped too; the last character stays as it is.
  EXPECT_EQ(crossad::SetTitleScript(std::string("tab\there\x01") + "\xE2\x80\xA8" + "\xC3\xA9"),
            "setTitle(\"tab\\x09here\\x01\\u2028\xC3\xA9\")");
}

TEST(PageBridge, OnlyWebAddressesMayBeOpened) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://example.com/game", true},
      {"HTTPS://example.com", true},
      {"https://", false},
      {"http:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/", false},
      {"http://example.com/a b", false},
      {"http://example.com/\nsecond", false},
      {"data/crossad/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(crossad::IsWebAddress(c.url), c.allowed) << c.url;
}

TEST(PageBridge, OnlyFilesInsideTheSiteFolderAreTheSites) {
  // A plain path with a real blank, which the URLs may write as %20, so escapes are decoded for
  // the comparison. That is why %2e%2e and ..%2F count as steps out of the folder. A "./" is
  // refused although it stays inside, as are %00 and the broken escape %2.
  const std::string folder = "/home/player/saved data/crossad/";
  const struct {
    const char* url;
    bool inside;
  } cases[] = {
      {"file:///home/player/saved%20data/crossad/games.html", true},
      {"FILE:///home/player/saved data/crossad/img/ui.png?x=1#top", true},
      {"file:///home/player/saved%20data/crossad/", true},
      {"file:///home/player/saved%20data/crossad/../profiles.dat", false},
      {"file:///home/player/saved%20data/crossad/%2e%2e/profiles.dat", false},
      {"file:///home/player/saved%20data/crossad/..%2Fprofiles.dat", false},
      {"file:///home/player/saved%20data/crossad/./games.html", false},
      {"file:///home/player/saved%20data/crossadx/games.html", false},
      {"file:///home/player/saved%20data/crossad", false},
      {"file:///home/player/saved%20data/crossad/a%00.html", false},
      {"file:///home/player/saved%20data/crossad/a%2", false},
      {"file:///etc/passwd", false},
      {"https://example.com/home/player/saved%20data/crossad/games.html", false},
      {"/home/player/saved data/crossad/games.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(crossad::IsFileUrlInFolder(c.url, folder), c.inside) << c.url;
  // With no slash at its end, "/a" would also be the beginning of "/ab"; such a folder gives false
  // even for a file inside it.
  EXPECT_FALSE(crossad::IsFileUrlInFolder("file:///a/b", "/a")) << "a folder ends in '/'";
}

}  // namespace
