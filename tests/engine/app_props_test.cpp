/*
 * Feeds property XML and key presses to the property store and the key-binding object and checks
 * what comes out. A fixture holds both, with a log of the commands sent: loading XML sets
 * properties or adds bindings to the live key-binding object, pressing keys runs those bindings,
 * and taking the log gives the commands to compare. A key-binding object must exist when bindings
 * are loaded, and they must be loaded before the keys are pressed. Further tables pin the code a
 * key description parses to and its match with the code derived from an SDL key.
 */
#include "engine/app_props.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content_errors.h"
#include "engine/kbd_binds.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"
#include "standin/key_codes.h"
#include "tests/engine/command_log.h"
#include "tests/engine/resource_test_support.h"

namespace {

// The key-binding object is built with the fixture, so it exists before a test body loads XML.
// Load gets no pointer to it, which is why a test that wants none resets binds_ first.
class AppPropsTest : public ::testing::Test {
 protected:
  // DeveloperMode is global and one test ends with it set, so it is cleared here to keep it from
  // leaking into the next test.
  void TearDown() override { DeveloperMode = false; }

  // Reads the properties from memory; the path is just the name handed to the archive. The archive
  // works on a raw stream pointer, so the stream is declared first and destroyed last.
  bool LoadText(const std::string& text) {
    VFS::IStreamPtr stream(new VFS::MemoryStream(text));
    VFS::LoaderXml archive(stream.get(), "res/properties/test.xml");
    return props_.Load(archive);
  }
  // Presses each character's key without modifiers.
  void Type(const std::string& keys) {
    // Upper-case letters double as key codes ('F' is 70), so sequences are typed in capitals here.
    // The cast keeps a character above 127 from turning into a negative code.
    for (char c : keys) binds_->OnKeyDown(static_cast<uint8_t>(c), 0);
  }

  Tarn::AppProps props_;
  std::unique_ptr<Tarn::KbdBinds> binds_ = std::make_unique<Tarn::KbdBinds>();
  restest::CommandLog log_;
};

TEST_F(AppPropsTest, PropertyFilesAreMergedInOrderWhenPresent) {
  restest::MountedFolder folder;
  // Wraps the properties in the two enclosing elements, so a call gives just the part that
  // differs.
  auto write = [&](const char* file, const std::string& props) {
    folder.Write(std::string("res/properties/") + file,
                 "<App.Properties><Props>" + props + "</Props></App.Properties>");
  };
  // Size and Dev come back in later files with other values or types, so the checks below can tell
  // which file was read last.
  write("properties_common.xml",
        "<Volume float=\"0.5\"/><Title>Hello</Title><Common bool=\"1\"/><Size int=\"1\"/><Dev int=\"0\"/>");
  // Size is given twice in one file as well: the later element wins, so 1 from the common file
  // becomes 2 and then 3.
  write("properties.xml", "<Size int=\"2\"/><Origin point=\"3 4\"/><Size int=\"3\"/>");
  write("!properties.dev.xml", "<Dev text=\"last\"/><Area rect=\"1 2 3 4\"/>");
  EXPECT_EQ(props_.LoadPropertyFiles(), 3);  // properties.dev.xml is not there

  ASSERT_NE(props_.GetFloat("volume"), nullptr);
  // The file says "Volume" and the lookup "volume": names match whatever their case.
  EXPECT_FLOAT_EQ(*props_.GetFloat("volume"), 0.5f);
  ASSERT_NE(props_.GetString("Title"), nullptr);
  EXPECT_EQ(*props_.GetString("Title"), "Hello");
  ASSERT_NE(props_.GetInt("Size"), nullptr);
  EXPECT_EQ(*props_.GetInt("Size"), 3);
  ASSERT_NE(props_.GetPoint("Origin"), nullptr);
  EXPECT_EQ(props_.GetPoint("Origin")->x, 3);
  ASSERT_NE(props_.GetRect("Area"), nullptr);
  EXPECT_EQ(props_.GetRect("Area")->height, 4);
  EXPECT_EQ(props_.GetInt("Dev"), nullptr);  // replaced by a string of the last file
  ASSERT_NE(props_.GetString("Dev"), nullptr);
  EXPECT_EQ(*props_.GetString("Dev"), "last");

  // The fourth file now exists and gives Dev as a float. It also carries TraceLevel, which stands
  // outside Props and sets a global instead of a property.
  folder.Write("res/properties/properties.dev.xml",
               "<App.Properties><Props><Dev float=\"2\"/></Props><TraceLevel val=\"3\"/></App.Properties>");
  EXPECT_EQ(props_.LoadPropertyFiles(), 4);
  EXPECT_EQ(*props_.GetString("Dev"), "last");  // "!properties.dev.xml" still comes last
  EXPECT_EQ(Tarn::TraceLevel, 3);
  EXPECT_FALSE(props_.LoadFile("res/properties/none.xml"));
  EXPECT_FALSE(LoadText("<Other/>"));

  // A file that is there but does not read whole is told; a missing one,
  // as each is optional, is not.
  const int errors = ContentErrorCount();
  EXPECT_FALSE(props_.LoadFile("res/properties/none.xml"));
  EXPECT_EQ(ContentErrorCount(), errors);
  // This file breaks off before its closing tags and the next one is empty. The common file and
  // "!properties.dev.xml" still read, hence a count of 2 instead of 4.
  folder.Write("res/properties/properties.xml", "<App.Properties><Props>\n<Size int=\"9\"/>\n");
  folder.Write("res/properties/properties.dev.xml", "");
  EXPECT_EQ(props_.LoadPropertyFiles(), 2);
  // Asking for just the errors added since the count was noted keeps earlier ones out. They come
  // in the order of loading, properties.xml before properties.dev.xml.
  const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
  ASSERT_EQ(told.size(), 2u);
  // A backward search from position 0 can match just at the start, so a result of 0 means the
  // message begins with the file's path.
  EXPECT_EQ(told[0].rfind("res/properties/properties.xml: ", 0), 0u) << told[0];
  EXPECT_EQ(told[1].rfind("res/properties/properties.dev.xml: ", 0), 0u) << told[1];
  EXPECT_NE(told[1].find("; its properties are left out"), std::string::npos) << told[1];
}

TEST_F(AppPropsTest, KeyDescriptionsGiveBindingCodes) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  // The key code sits from bit 16 up and the modifiers from bit 8: up 1, shift 2, alt 4, control
  // 8, cmd 16. "CTRL SHIFT F" thus gives 70 << 16 with 8 + 2 = 10 << 8. Without a known key the
  // whole code is 0, even if a modifier was named; of two keys the last counts, so "F1 F2" gives
  // 113, which is F2. Case and doubled spaces do not matter.
  const Case cases[] = {
      {"CTRL SHIFT F", 70u << 16 | 10u << 8},
      {"ctrl", 0},
      {"", 0},
      {"BACKSPACE", 8u << 16},
      {"alt  Return", 13u << 16 | 4u << 8},
      {"~", 192u << 16},
      {"UP esc", 27u << 16 | 1u << 8},
      {"cmd tab", 9u << 16 | 16u << 8},
      {"F1 F2", 113u << 16},
      {"control F12", 123u << 16 | 8u << 8},
      {"NoSuchKey", 0},
      {"meta shft opt menu 1", 49u << 16 | 22u << 8},
  };
  for (const Case& c : cases) EXPECT_EQ(Tarn::KbdBinds::ParseKey(c.text), c.code) << c.text;
}

// The key a binding names is the key the desktop's keyboard gives for it,
// whatever the layout's letters; the modifier keys give the codes the
// game reads the modifiers by (shift 16, control 17, alt 18), the up arrow
// (whose name is the "UP" modifier's) its own, a media key none.
TEST(KeyNames, ABindingsKeyIsTheKeyTheDesktopsKeyboardGives) {
  // The keycode says what the layout types, the scancode where the key sits. A latin letter
  // follows the keycode, so Q is Q even in A's place; with 0x444 the scancode decides, and so it
  // does for the digit key that types an ampersand.
  const struct {
    const char* name;
    int keycode;
    int scancode;
  } keys[] = {
      {"A", SDLK_a, SDL_SCANCODE_A},
      {"z", SDLK_z, SDL_SCANCODE_Z},
      {"Q", SDLK_q, SDL_SCANCODE_A},          // a layout whose Q sits where A does
      {"A", 0x444, SDL_SCANCODE_A},           // a layout without latin letters
      {"7", SDLK_7, SDL_SCANCODE_7},
      {"1", SDLK_AMPERSAND, SDL_SCANCODE_1},  // a digit typed with shift
      {"0", SDLK_0, SDL_SCANCODE_0},
      {"F1", SDLK_F1, SDL_SCANCODE_F1},
      {"F12", SDLK_F12, SDL_SCANCODE_F12},
      {"F13", SDLK_F13, SDL_SCANCODE_F13},
      {"F24", SDLK_F24, SDL_SCANCODE_F24},
      {"ESC", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
      {"RETURN", SDLK_RETURN, SDL_SCANCODE_RETURN},
      {"ENTER", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
      {"BACKSPACE", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
      {"TAB", SDLK_TAB, SDL_SCANCODE_TAB},
      {"SPACE", SDLK_SPACE, SDL_SCANCODE_SPACE},
      {"~", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
      {";", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
      {"=", SDLK_EQUALS, SDL_SCANCODE_EQUALS},
      {"[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
      {"]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
      {"\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
      {"LEFT", SDLK_LEFT, SDL_SCANCODE_LEFT},
      {"RIGHT", SDLK_RIGHT, SDL_SCANCODE_RIGHT},
      {"DOWN", SDLK_DOWN, SDL_SCANCODE_DOWN},
      {"HOME", SDLK_HOME, SDL_SCANCODE_HOME},
      {"END", SDLK_END, SDL_SCANCODE_END},
      {"PRIOR", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
      {"NEXT", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
      {"INSERT", SDLK_INSERT, SDL_SCANCODE_INSERT},
      {"DELETE", SDLK_DELETE, SDL_SCANCODE_DELETE},
      {"NUMPAD0", SDLK_KP_0, SDL_SCANCODE_KP_0},
      {"NUMPAD9", SDLK_KP_9, SDL_SCANCODE_KP_9},
      {"MULTIPLY", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
      {"ADD", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
      {"SUBTRACT", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS},
      {"DECIMAL", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
      {"DIVIDE", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
      {"NUMLOCK", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
      {"SCROLL", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
      {"PAUSE", SDLK_PAUSE, SDL_SCANCODE_PAUSE},
      {"CAPITAL", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
      {"SNAPSHOT", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN},
      {"LWIN", SDLK_LGUI, SDL_SCANCODE_LGUI},
      {"RWIN", SDLK_RGUI, SDL_SCANCODE_RGUI},
      {"APPS", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION},
  };
  for (const auto& key : keys) {
    // The shift drops the modifier bits and leaves the bare key code.
    const uint32_t named = Tarn::KbdBinds::ParseKey(key.name) >> 16;
    // A name that does not parse gives 0, which would equal the 0 of an SDL key without a code, so
    // it must be ruled out before comparing.
    ASSERT_NE(named, 0u) << key.name;
    EXPECT_EQ(standin::keyCodeOf(key.keycode, key.scancode), static_cast<int>(named)) << key.name;
  }
  // These codes are written out because the names cannot supply them: "UP", for one, parses as a
  // modifier and not as a key.
  const struct {
    int keycode;
    int scancode;
    int code;
  } others[] = {{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
                   {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},   {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
                   {SDLK_LALT, SDL_SCANCODE_LALT, 18},     {SDLK_RALT, SDL_SCANCODE_RALT, 18},
                   {SDLK_UP, SDL_SCANCODE_UP, 38},         {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0}};
  for (const auto& key : others) EXPECT_EQ(standin::keyCodeOf(key.keycode, key.scancode), key.code) << key.code;
}

TEST_F(AppPropsTest, BindingsRunByKeyAndByTypedSequence) {
  // The second binding with id "two" takes the place of the first, while the one without an id
  // stays. A binding without a command and one without key or sequence do not make the load fail.
  ASSERT_TRUE(
      LoadText("<App.Properties>"
               "<Bindings>"
               "<Bind cmd=\"cm:one\" key=\"CTRL F\"/>"
               "<Bind cmd=\"cm:two\" id=\"two\" key=\"ctrl f\"/>"
               "<Bind cmd=\"cm:replaced\" id=\"two\" key=\"CTRL F\"/>"
               "<Bind cmd=\"cm:code\" seq=\"idkfa\"/>"
               "<Bind cmd=\"cm:first\" key=\"F5\" priority=\"10\"/>"
               "<Bind key=\"F6\"/>"
               "<Bind cmd=\"cm:nothing\"/>"
               "</Bindings>"
               "<Bindings cat=\"40\"><Bind cmd=\"cm:never\" key=\"F7\"/></Bindings>"
               "<Bindings cat=\"0\"><Bind cmd=\"cm:late\" key=\"F5\"/></Bindings>"
               "</App.Properties>"));

  // Both bindings for control and F run, in the order they were added. The same key without
  // control runs nothing, so the modifiers have to match too.
  binds_->OnKeyDown('F', Tarn::KbdBinds::kControl);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"cm:one", "cm:replaced"}));
  binds_->OnKeyDown('F', 0);
  EXPECT_TRUE(log_.Take().empty());
  // A higher priority runs first.
  binds_->OnKeyDown(116, 0);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"cm:first", "cm:late"}));
  // Function keys count up from 112 for F1, so 118 is F7.
  binds_->OnKeyDown(118, 0);  // category 40: never from a key
  EXPECT_TRUE(log_.Take().empty());

  // The leading X does no harm, as the sequence is matched against the last keys typed. One key
  // short of it nothing runs; the A completes it.
  Type("XIDKF");
  EXPECT_TRUE(log_.Take().empty());
  Type("A");
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"cm:code"});
  Type("ZZZIDKFA");  // also once the typed keys have filled up
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"cm:code"});
}

TEST_F(AppPropsTest, DeveloperBindingsRunOnlyInDeveloperMode) {
  ASSERT_TRUE(
      LoadText("<App.Properties><Bindings devmode=\"\">"
               "<Bind cmd=\"cm:dev.key\" key=\"F9\"/>"
               "<Bind cmd=\"cm:dev.seq\" seq=\"GOD\"/>"
               "</Bindings></App.Properties>"));
  // The bindings are loaded once, before the mode changes, so the mode is looked at when a key is
  // pressed and not when the file is read.
  for (bool developer : {false, true}) {
    DeveloperMode = developer;
    binds_->OnKeyDown(120, 0);
    Type("GOD");
    // F9 (120) is pressed before the sequence is typed, which fixes the order of the two commands.
    const std::vector<std::string> expected =
        developer ? std::vector<std::string>{"cm:dev.key", "cm:dev.seq"} : std::vector<std::string>{};
    EXPECT_EQ(log_.Take(), expected) << developer;
  }
}

TEST_F(AppPropsTest, BindingsNeedTheApplicationsKeyBindingObject) {
  binds_.reset();
  EXPECT_EQ(Tarn::KbdBinds::Get(), nullptr);
  // Loading succeeds even though there is no object to take the bindings. They are not kept for
  // later: the object made next runs nothing on F1.
  EXPECT_TRUE(
      LoadText("<App.Properties><Bindings><Bind cmd=\"cm:x\" key=\"F1\"/></Bindings></App.Properties>"));
  Tarn::KbdBinds binds;
  EXPECT_EQ(Tarn::KbdBinds::Get(), &binds);
  binds.OnKeyDown(112, 0);
  EXPECT_TRUE(log_.Take().empty());

  // Actions added in code: a null action is ignored, a sequence is kept in
  // upper case.
  binds.Add(nullptr, 112u << 16, "ab");
  auto action = std::make_shared<Tarn::KbdBinds::Action>();
  action->id = "act";
  action->mask = 1;
  int runs = 0;
  action->callback = [&runs]() { ++runs; };
  // One action is bound to both F1 and a sequence. F1 runs it once and A followed by B once more,
  // so runs ends at 2.
  binds.Add(action, 112u << 16, "ab");
  binds.OnKeyDown(112, 0);
  binds.OnKeyDown('A', 0);
  binds.OnKeyDown('B', 0);
  EXPECT_EQ(runs, 2);
  std::string text = "mIxed 1!";
  Tarn::ToUpper(text);
  EXPECT_EQ(text, "MIXED 1!");
}

}  // namespace
