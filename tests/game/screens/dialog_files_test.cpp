// The dialog file reader: every attribute and its default, positions scaled
// onto both screens, the colour buffer shared by a speaker's colours, text
// look-up through the tables, and every rejected file failing whole.
#include "game/screens/dialog_files.h"

#include <gtest/gtest.h>

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "game/app/settings.h"
#include "tests/game/screens/dialog_test_support.h"

namespace {

using GameDialog::DialogDesc;
using GameDialog::LoadDialogFile;

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
// WriteDialog comes from the base and returns the path that is then handed to the loader.
class DialogFilesTest : public dlgtest::DialogTest {};

// One file mixes good, empty, malformed, repeated and absent values, because the loader answers
// each differently. The unknown element and the ComplexObjFileName on a Character must pass
// without an error and without changing the result.
TEST_F(DialogFilesTest, ReadsEveryAttribute) {
  const std::string path = WriteDialog("d/full.xml", R"(<Dialog ComplexObjFileName="scene.xml" CheckObjectToBeAlive="Key" DontDisableHint="0" DisableAutoZoom="">
  <Fade mask="m" pos="1,2"/>
  <Character id="a" path="NodeA"/>
  <Character id="a" path="Other"/>
  <Character id="b" path="NodeB" ComplexObjFileName="ignored"/>
  <Speaker id="a" pos_start="512,384" pos_talk="1024,768" color_start="255,0,0,255" time_transition="-3" CrossfadeTime="9">
    <Text text="KEY_ONE" time="2.5" pos="100,200" WindowWidth="512" tutorial="" particles="" image="pic" RelativeWinPos="RB" Align="Justify" color="1,2,3,4" Notify="x"/>
    <Text text="KEY_TWO" RelativeWinPos="cc" Align="Right" time="nope"/>
    <PSystem id="PS_GLOW" rect="1,2,3,4" z="7"/>
  </Speaker>
  <Speaker id="b" color_start="10,20" color_talk="30" color_end=",,,40">
    <Text text="KEY_THREE"/>
  </Speaker>
  <Unknown/>
</Dialog>)");
  DialogDesc d;
  ASSERT_TRUE(LoadDialogFile(d, path));
  EXPECT_EQ(d.name, path);
  EXPECT_EQ(d.complexObjFileName, "scene.xml");
  EXPECT_EQ(d.checkObjectToBeAlive, "Key");
  // Flags count by presence, not by value: "0" and the empty string both switch them on.
  EXPECT_TRUE(d.dontDisableHint);
  EXPECT_TRUE(d.disableAutoZoom);
  EXPECT_TRUE(d.fade);
  EXPECT_EQ(d.characters.at("a"), "NodeA");  // the first path of a repeated id wins
  EXPECT_EQ(d.characters.at("b"), "NodeB");
  ASSERT_EQ(d.speakers.size(), 2u);

  const GameDialog::SpeakerDesc& a = d.speakers[0];
  // Positions are authored on a 1024x768 plane: 512 * 480 / 1024 = 240 and 384 * 320 / 768 = 160.
  EXPECT_FLOAT_EQ(a.posStart[0], 240.0f);
  EXPECT_FLOAT_EQ(a.posStart[1], 160.0f);
  EXPECT_FLOAT_EQ(a.posTalk[0], 480.0f);
  // pos_end is absent from the file, so it stays at zero rather than following pos_talk.
  EXPECT_FLOAT_EQ(a.posEnd[0], 0.0f);
  // Only color_start is written; the talk and end colours come out equal to it.
  for (const Color& c : {a.colorStart, a.colorTalk, a.colorEnd}) EXPECT_EQ(c, Color(255, 0, 0, 255));
  // A negative transition, here -3, is raised to zero.
  EXPECT_FLOAT_EQ(a.timeTransition, 0.0f);
  ASSERT_EQ(a.texts.size(), 2u);
  const GameDialog::TextDesc& t = a.texts[0];
  EXPECT_EQ(t.key, "KEY_ONE");
  EXPECT_EQ(t.text, "KEY_ONE");  // no table knows it in this application
  EXPECT_FLOAT_EQ(t.time, 2.5f);
  EXPECT_FLOAT_EQ(t.pos[0], 46.0f);  // floor(100 * 480 / 1024)
  EXPECT_FLOAT_EQ(t.pos[1], 83.0f);  // floor(200 * 320 / 768)
  // The window width scales like an x position: 512 * 480 / 1024 = 240.
  EXPECT_FLOAT_EQ(t.width, 240.0f);
  EXPECT_TRUE(t.tutorial);
  EXPECT_TRUE(t.particles);
  EXPECT_EQ(t.image, "pic");
  EXPECT_EQ(t.anchor, 0x44);
  EXPECT_EQ(t.align, 3);
  EXPECT_EQ(t.colour, Color(1, 2, 3, 4));
  const GameDialog::TextDesc& t2 = a.texts[1];
  EXPECT_EQ(t2.anchor, 0x11);  // names are upper case
  // The name is kept as written even though the anchor fell back to the value of "LT".
  EXPECT_EQ(t2.anchorName, "cc");
  EXPECT_EQ(t2.align, 1);
  // An unreadable number reads as 0. The default time applies only when the attribute is absent,
  // as for the second speaker's text.
  EXPECT_FLOAT_EQ(t2.time, 0.0f);
  EXPECT_EQ(t2.colour, Settings.DefaultDialogTextColor);
  ASSERT_EQ(a.placements.size(), 1u);
  EXPECT_EQ(a.placements[0].rect[2], 3);
  EXPECT_FLOAT_EQ(a.placements[0].z, 7.0f);

  const GameDialog::SpeakerDesc& b = d.speakers[1];
  // One buffer: each colour keeps the channels the one before gave.
  EXPECT_EQ(b.colorStart, Color(10, 20, 0, 255));
  // "30" replaces red alone, so green stays at the 20 that color_start gave.
  EXPECT_EQ(b.colorTalk, Color(30, 20, 0, 255));
  // An empty field between commas counts as a given 0, unlike a field missing at the end: ",,,40"
  // clears red and green instead of keeping 30 and 20.
  EXPECT_EQ(b.colorEnd, Color(0, 0, 0, 40));
  EXPECT_FLOAT_EQ(b.texts[0].time, Settings.ShowDialogTime);
  // Without an Align attribute the value is 2; "Right" gave 1 and "Justify" 3 above.
  EXPECT_EQ(b.texts[0].align, 2);
}

TEST_F(DialogFilesTest, PositionsScaleOntoTheLargeScreen) {
  // Must be in place before the load, since the stored positions are already scaled: 512 * 960 /
  // 1024 = 480 and 384 * 640 / 768 = 320.
  menutest::ScreenScope large(true);
  const std::string path =
      WriteDialog("d/big.xml", R"(<Dialog><Character id="a" path="A"/><Speaker id="a" pos_talk="512,384"/></Dialog>)");
  DialogDesc d;
  ASSERT_TRUE(LoadDialogFile(d, path));
  EXPECT_FLOAT_EQ(d.speakers[0].posTalk[0], 480.0f);
  EXPECT_FLOAT_EQ(d.speakers[0].posTalk[1], 320.0f);
}

TEST_F(DialogFilesTest, AnchorsByName) {
  // The high hex digit is the horizontal side (L 1, C 2, R 4) and the low one the vertical (T 1, C
  // 2, B 4), so "RC" is 0x42. Empty, lower-case and unknown names all give the value of "LT".
  const std::pair<const char*, int> cases[] = {{"LT", 0x11}, {"RT", 0x41}, {"LB", 0x14}, {"RB", 0x44},
                                               {"LC", 0x12}, {"RC", 0x42}, {"CT", 0x21}, {"CB", 0x24},
                                               {"CC", 0x22}, {"", 0x11},   {"lt", 0x11}, {"XY", 0x11}};
  for (const auto& [name, value] : cases) EXPECT_EQ(GameDialog::ParseAnchor(name), value) << name;
}

TEST_F(DialogFilesTest, TextsComeFromTheLocationTableAndExpandLineBreaks) {
  // In this raw string the \n is a backslash and a letter; the text expected below holds a real
  // line break.
  const std::string table = R"(<StringTable NotFoundString="?" EmptyString="-">
<String id="HELLO" text="one\ntwo"/><String id="BLANK" text=""/></StringTable>)";
  XMLParser parser;
  ASSERT_TRUE(parser.OpenMemory("table", table.data(), table.size()));
  StringTable strings;
  ASSERT_TRUE(strings.Load(parser));
  const std::string path = WriteDialog("d/texts.xml", R"(<Dialog><Character id="a" path="A"/><Speaker id="a">
<Text text="HELLO"/><Text text="BLANK"/><Text text="MISSING"/></Speaker></Dialog>)");
  DialogDesc d;
  ASSERT_TRUE(LoadDialogFile(d, path, &strings));
  const auto& texts = d.speakers[0].texts;
  // Table entries are found by the key in the text attribute.
  EXPECT_EQ(texts[0].text, "one\ntwo");
  // Unresolved in the location's table and no dialog table in this application.
  EXPECT_EQ(texts[1].text, "");
  // With a table passed in, an unknown key gives its NotFoundString; with none, as in the first
  // test, the key itself comes back.
  EXPECT_EQ(texts[2].text, "?");
}

TEST_F(DialogFilesTest, RejectedFilesFailWholeAndNameTheFile) {
  // Each entry breaks one rule, and its name becomes the file name, so the path looked for in the
  // error text differs from case to case.
  const std::pair<const char*, const char*> cases[] = {
      {"speaker_first", R"(<Dialog><Speaker id="a"/><Character id="a" path="A"/></Dialog>)"},
      {"speaker_unknown", R"(<Dialog><Character id="a" path="A"/><Speaker id="b"/></Dialog>)"},
      {"speaker_no_id", R"(<Dialog><Character id="a" path="A"/><Speaker/></Dialog>)"},
      {"character_no_path", R"(<Dialog><Character id="a"/></Dialog>)"},
      {"character_no_id", R"(<Dialog><Character path="A"/></Dialog>)"},
      {"text_no_key", R"(<Dialog><Character id="a" path="A"/><Speaker id="a"><Text time="1"/></Speaker></Dialog>)"},
      {"broken_xml", R"(<Dialog><Character id="a" path="A"/><Speaker id="a"></Dialog>)"},
      {"cut_at_a_tag", R"(<Dialog><Character id="a" path="A"/><Speaker id="a">)"},
      {"empty", ""},
      {"other_root", R"(<Talk><Character id="a" path="A"/></Talk>)"},
  };
  for (const auto& [name, body] : cases) {
    const std::string path = WriteDialog(std::string("d/") + name + ".xml", body);
    // Taken after the file is written and just before the load, so that the difference is what
    // this load reported: exactly one error, however the file is broken.
    const int errors = ContentErrorCount();
    // A fresh description for each case, so nothing from an earlier load can hide or fake a
    // half-read result.
    DialogDesc d;
    EXPECT_FALSE(LoadDialogFile(d, path)) << name;
    // Matters most for files that fail late: in text_no_key a character and a speaker have already
    // been read when the bad Text turns up.
    EXPECT_TRUE(d.name.empty() && d.speakers.empty() && d.characters.empty()) << name << ": half read";
    EXPECT_EQ(ContentErrorCount(), errors + 1) << name;
    EXPECT_NE(LastContentError().find(path), std::string::npos) << LastContentError();
  }
  // A file that does not exist fails the same way, with its path in the error.
  DialogDesc d;
  EXPECT_FALSE(LoadDialogFile(d, "d/none.xml"));
  EXPECT_NE(LastContentError().find("d/none.xml"), std::string::npos);
  // The first case with the Character first loads.
  const std::string fixed =
      WriteDialog("d/fixed.xml", R"(<Dialog><Character id="a" path="A"/><Speaker id="a"/></Dialog>)");
  // The same two elements load once swapped, so it was their order that failed speaker_first. A
  // speaker without any Text is accepted.
  EXPECT_TRUE(LoadDialogFile(d, fixed));
}

}  // namespace
