// The hidden-object sections of gameobjects.xml: shared attributes, object
// kinds with their defaults, text windows, containers, links and the
// visual mode.
#include <gtest/gtest.h>

#include <vector>

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "game/app/level_info.h"
#include "tests/game/app/level_fixture.h"

namespace {

// Feeds short pieces of level XML to the level loader and checks the LevelInfo that comes out.
// Most tests hand a body to LoadHidden, which loads it as a hidden-object level through the
// fixture, then index the records through Objects. Tests that need side files (string tables,
// dialog lists, boards) write them into the fixture's folder before loading, because the loader
// reads them during the call. The last two tests skip LoadHidden and call LoadGameObjects
// themselves, so that they can check its return value, the level's damage text and the shared
// content error log together.
class GameObjectsReaderTest : public LevelFixture {
 protected:
  LevelInfo LoadHidden(const std::string& body, const StringTable* table = nullptr) {
    return Load(LevelInfo::kHiddenObject, body, table);
  }
  // The pointers refer to records inside the level passed in, so that level must outlive the list
  // and its objects must stay unchanged meanwhile. The list gives the tests access by position, in
  // document order.
  static std::vector<const GameObjectDesc*> Objects(const LevelInfo& level) {
    std::vector<const GameObjectDesc*> list;
    for (const GameObjectDesc& desc : level.objects) list.push_back(&desc);
    return list;
  }
};

// One running index covers keys and their pieces alike: the key gets 0 and its two Simple children
// 1 and 2. The key lists its pieces by those indexes, and each piece points back through keyIndex.
TEST_F(GameObjectsReaderTest, KeyPiecesAndTextGoToTheLatestSimple) {
  LevelInfo level = LoadHidden(
      "<KeyObj path=\"k\"><Simple path=\"a\"/><Simple path=\"b\" Priority=\"x\"/><Text "
      "Text=\"T\"/></KeyObj>");
  auto objects = Objects(level);
  ASSERT_EQ(objects.size(), 3u);
  const GameObjectDesc& key = *objects[0];
  EXPECT_EQ(key.kind, kKeyObj);
  EXPECT_EQ(key.index, 0);
  EXPECT_EQ(key.pieces, (std::vector<int32_t>{1, 2}));
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(objects[i]->kind, kSimple);
    EXPECT_EQ(objects[i]->index, i);
    EXPECT_EQ(objects[i]->keyIndex, 0);
    EXPECT_EQ(objects[i]->priority, 5);  // "x" is no number
  }
  // Text is a child of KeyObj in the XML, beside the pieces, yet it lands on the Simple read just
  // before it.
  EXPECT_EQ(objects[2]->text.key, "T");
  EXPECT_TRUE(objects[1]->text.key.empty());
  // Compares addresses, so FindObject must return the stored record itself and not a copy.
  EXPECT_EQ(level.FindObject(2), objects[2]);
}

// Item "n" has both attributes and its name wins over "p". The Text child has neither, but still
// takes up a row with an empty child.
TEST_F(GameObjectsReaderTest, ContainerChildrenTakeTheNameElseThePath) {
  LevelInfo level = LoadHidden(
      "<ContObj path=\"c\"><Item name=\"a\"/><Item path=\"b\"/><Item name=\"n\" path=\"p\"/>"
      "<Text Text=\"t\"/></ContObj>");
  ASSERT_EQ(level.containerChildren.size(), 4u);
  const char* expected[] = {"a", "b", "n", ""};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(level.containerChildren[i].container, "c");
    EXPECT_EQ(level.containerChildren[i].child, expected[i]) << i;
  }
}

TEST_F(GameObjectsReaderTest, DefaultSoundsPerKind) {
  struct Case {
    const char* element;
    std::vector<std::pair<uint32_t, const char*>> sounds;
  };
  // Each pair is an event number and the sound path a bare element of that kind must get for it.
  // GUIObj has an empty list, which checks that it gets no default at all.
  const Case cases[] = {
      {"KeyObj",
       {{0, "Objects/default_key_taken"},
        {1, "Objects/default_key_dropped"},
        {2, "Objects/default_key_solved"}}},
      {"ContObj",
       {{0, "Objects/default_container_taken"},
        {1, "Objects/default_container_dropped"},
        {2, "Objects/default_container_solved"}}},
      {"FreeObj", {{2, "Objects/default_free_solved"}}},
      {"AnimaObj", {{2, "Objects/default_anima_solved"}}},
      {"JumpObj", {{2, "Objects/default_jump_solved"}}},
      {"AppObj", {{2, "Objects/default_apply_solved"}}},
      {"ApplicableObj", {{1, "actions/Mini_chain_drop"}}},
      {"QuestObj", {{2, "Objects/default_quest_solved"}}},
      {"CharacterObj", {{2, "Objects/default_character_solved"}}},
      {"GUIObj", {}},
  };
  for (const Case& c : cases) {
    LevelInfo level = LoadHidden(std::string("<") + c.element + " path=\"o\"/>");
    ASSERT_EQ(level.objects.size(), 1u) << c.element;
    const auto& sounds = level.objects.front().sounds;
    // Comparing sizes first catches a surplus default as well as a missing one, and keeps the loop
    // below within both lists.
    ASSERT_EQ(sounds.size(), c.sounds.size()) << c.element;
    for (size_t i = 0; i < sounds.size(); ++i) {
      EXPECT_EQ(sounds[i].event, c.sounds[i].first) << c.element;
      EXPECT_EQ(sounds[i].path, c.sounds[i].second) << c.element;
    }
  }
}

// FreeObj starts with one default sound, for event 2. sound_solved replaces that entry in place
// and the mouse-over attributes append a new one, so two sounds result and not three.
TEST_F(GameObjectsReaderTest, SoundAttributesOverrideAndAddEvents) {
  LevelInfo level = LoadHidden(
      "<FreeObj path=\"o\" sound_solved=\"s\" sound_solved_delay=\"x\" sound_mouse_over=\"m\" "
      "sound_mouse_over_looped=\"no\" sound_mouse_over_PanCoeff=\"0.5\" sound_mouse_over_delay=\"1.5\" "
      "music_solved=\"tune\"/>");
  const auto& sounds = level.objects.front().sounds;
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].path, "s");
  // The unreadable delay "x" becomes 0.
  EXPECT_EQ(sounds[0].delay, 0.0f);
  EXPECT_EQ(sounds[1].event, kSoundMouseOver);
  // The attribute's value is "no" and the sound still loops: here being present is enough to
  // switch the flag on.
  EXPECT_TRUE(sounds[1].looped);
  EXPECT_EQ(sounds[1].panCoeff, 0.5f);
  EXPECT_EQ(sounds[1].delay, 1.5f);
  EXPECT_EQ(level.objects.front().musicOnSolve, "tune");
}

TEST_F(GameObjectsReaderTest, SharedAttributes) {
  LevelInfo level = LoadHidden(
      "<FreeObj path=\"a\" Illumination=\"true\" PS=\"PS_X\" FadeInPeriod=\"-2\" FadeOutPeriod=\"x\" "
      "ItemCount=\"y\" PopupDelay=\"z\"/>"
      "<FreeObj path=\"b\" Illumination=\"True\" PS=\"PS_X\" invertlink=\"0\" item=\"OBJ_i\" ItemCount=\"4\" "
      "CursorID=\"C\" ApplicableObj=\"q\" AnimaMouseOver=\"m\" PopupDelay=\"2.5\" FadeInPeriod=\"0.25\"/>");
  auto objects = Objects(level);
  const GameObjectDesc& a = *objects[0];
  // The value is case sensitive: "true" on the first object leaves illumination off, while "True"
  // on the second turns it on. PS is kept only in the second case, although both objects name
  // PS_X.
  EXPECT_FALSE(a.illumination);
  EXPECT_TRUE(a.illuminationParticles.empty());
  // A negative period is raised to 0, while the unreadable "x" on the next line falls back to the
  // default of 0.8.
  EXPECT_EQ(a.fadeInPeriod, 0.0f);
  EXPECT_EQ(a.fadeOutPeriod, 0.8f);
  EXPECT_EQ(a.itemCount, 1);
  EXPECT_EQ(a.popupDelay, -1.0f);
  EXPECT_EQ(a.fullPath, "res/loc/lvl/a");
  const GameObjectDesc& b = *objects[1];
  EXPECT_TRUE(b.illumination);
  EXPECT_EQ(b.illuminationParticles, "PS_X");
  // The XML says invertlink="0", yet the flag is set, since presence counts and not the value.
  EXPECT_EQ(b.invertLink, 1);
  EXPECT_EQ(b.item, "OBJ_i");
  EXPECT_EQ(b.itemCount, 4);
  EXPECT_EQ(b.cursor, "C");
  EXPECT_EQ(b.applicableObj, "q");
  EXPECT_EQ(b.mouseOverAnima, "m");
  EXPECT_EQ(b.popupDelay, 2.5f);
  EXPECT_EQ(b.fadeInPeriod, 0.25f);
}

TEST_F(GameObjectsReaderTest, KindAttributes) {
  LevelInfo level = LoadHidden(
      "<KeyObj path=\"k\"/>"
      "<KeyObj path=\"k2\" Sticked=\"True\" angle=\"12\" rad=\"x\" offset=\"4\" step=\"0.5\" "
      "all_simples=\"\" "
      "AccessibleObjCnt=\"7\"/>"
      "<FreeObj path=\"f\" locking=\"\"/>"
      "<ContObj path=\"c\" ContPos=\"1,2\" ContAutoClose=\"FALSE\" ContAutoDestroyEmpty=\"TRUE\"/>"
      "<ContObj path=\"c2\" ContAutoClose=\"no\" ContAutoDestroyEmpty=\"yes\"/>"
      "<JumpObj path=\"j\" level=\"Box\"/>");
  auto objects = Objects(level);
  const GameObjectDesc& k = *objects[0];
  // A key without attributes gets angle 0 and 3 accessible pieces, where the FreeObj below keeps
  // 30 and -1. The kind's own defaults must therefore be applied for keys alone.
  EXPECT_EQ(k.angle, 0);
  EXPECT_EQ(k.rad, 103);
  EXPECT_EQ(k.step, 0.71f);
  EXPECT_EQ(k.accessiblePieces, 3);
  EXPECT_EQ(k.sticked, 0);
  const GameObjectDesc& k2 = *objects[1];
  EXPECT_EQ(k2.sticked, 1);
  EXPECT_EQ(k2.angle, 12);
  // rad="x" is unreadable, so the default 103 stays.
  EXPECT_EQ(k2.rad, 103);
  EXPECT_EQ(k2.offset[0], 4.0f);
  // offset has a single number, "4", and the second component reads as 0. Compare ContPos below,
  // where the missing third component is -1.
  EXPECT_EQ(k2.offset[1], 0.0f);
  EXPECT_EQ(k2.step, 0.5f);
  EXPECT_EQ(k2.allPieces, 1);
  EXPECT_EQ(k2.accessiblePieces, 7);
  const GameObjectDesc& f = *objects[2];
  EXPECT_EQ(f.locking, 1);
  EXPECT_EQ(f.angle, 30);  // record defaults stay in other kinds
  EXPECT_EQ(f.rad, 103);
  EXPECT_EQ(f.step, 0.71f);
  EXPECT_EQ(f.accessiblePieces, -1);
  const GameObjectDesc& c = *objects[3];
  EXPECT_EQ(c.containerPos[0], 1.0f);
  EXPECT_EQ(c.containerPos[1], 2.0f);
  EXPECT_EQ(c.containerPos[2], -1.0f);
  // Only the exact upper-case words change these two flags: "FALSE" turns autoClose off and "TRUE"
  // turns autoDestroyEmpty on. The second container writes "no" and "yes", and so keeps the
  // defaults 1 and 0.
  EXPECT_EQ(c.autoClose, 0);
  EXPECT_EQ(c.autoDestroyEmpty, 1);
  EXPECT_EQ(objects[4]->autoClose, 1);
  EXPECT_EQ(objects[4]->autoDestroyEmpty, 0);
  EXPECT_EQ(objects[5]->targetLevel, "Box");
}

TEST_F(GameObjectsReaderTest, TextWindowAndStringTable) {
  // The table's two special texts are given distinct marks, so the checks below can tell an
  // unknown id ("?") from an absent one ("-").
  Write("strings.xml",
        "<StringTable NotFoundString=\"?\" EmptyString=\"-\"><String id=\"T\" text=\"Hello\"/>"
        "<String id=\"P\" text=\"Popup\"/></StringTable>");
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(std::string(kLevelDir) + "strings.xml"));
  StringTable table;
  ASSERT_TRUE(table.Load(parser));
  LevelInfo level = LoadHidden(
      "<FreeObj path=\"a\" popup=\"P\"><Text Text=\"T\" Font=\"F\" Align=\"Justify\" Color=\"1,2\" "
      "RelativeWinPos=\"RB\" Pos=\"3,4\" WindowWidth=\"w\" Rotate=\"-5\"/></FreeObj>"
      "<FreeObj path=\"b\" popup=\"missing\"><Text Align=\"left\" RelativeWinPos=\"rb\"/></FreeObj>"
      "<FreeObj path=\"c\"/>",
      &table);
  auto objects = Objects(level);
  const TextDesc& a = objects[0]->text;
  EXPECT_EQ(a.text, "Hello");
  EXPECT_EQ(a.font, "F");
  // Alignment names are case sensitive too: "Justify" gives 3, while the lower-case "left" of the
  // second object gives 2.
  EXPECT_EQ(a.align, 3);
  EXPECT_EQ(a.color.r, 1);
  EXPECT_EQ(a.color.g, 2);
  EXPECT_EQ(a.color.b, 0);
  // Color "1,2" leaves out blue and alpha; blue becomes 0 but alpha becomes 255. A visual mode's
  // colour differs, its missing alpha being 0.
  EXPECT_EQ(a.color.a, 255);
  EXPECT_EQ(a.anchorName, "RB");
  EXPECT_EQ(a.anchor, 0x44);
  EXPECT_EQ(a.x, 3.0f);
  EXPECT_EQ(a.y, 4.0f);
  EXPECT_EQ(a.windowWidth, 0.0f);
  EXPECT_EQ(a.rotation, -5.0f);
  EXPECT_EQ(objects[0]->popupText, "Popup");
  const TextDesc& b = objects[1]->text;
  EXPECT_EQ(b.align, 2);
  // Lower-case "rb" is not taken for "RB": it gives 0x11 where the first object got 0x44.
  EXPECT_EQ(b.anchor, 0x11);
  EXPECT_EQ(b.text, "-");
  EXPECT_EQ(objects[1]->popupText, "?");
  // The third object has no popup attribute at all and still receives the table's EmptyString, not
  // an empty text.
  EXPECT_EQ(objects[2]->popupText, "-");
}

TEST_F(GameObjectsReaderTest, LinksCountsAndTheirFlags) {
  LevelInfo level = LoadHidden(
      "<Link><a link=\"b\"/><c link=\"d\" delay=\"x\" visible=\"\" invertlink=\"\"/></Link>"
      "<PS_Link><e link=\"f\" delay=\"2\" invertlink=\"\" visible=\"\"/></PS_Link>"
      "<CountObjects><Count path=\"p\"/><Other path=\"q\"/></CountObjects>");
  // Link and PS_Link fill the same list in document order. In both, the child's element name is
  // the link's name.
  ASSERT_EQ(level.links.size(), 3u);
  EXPECT_EQ(level.links[0].name, "a");
  EXPECT_EQ(level.links[0].link, "b");
  // An absent delay is -10, while an unreadable one, as in the next link, is 0. The two cases must
  // stay distinct.
  EXPECT_EQ(level.links[0].delay, -10.0f);
  EXPECT_EQ(level.links[0].flags, 0);
  EXPECT_EQ(level.links[1].delay, 0.0f);
  // Both links carry visible and invertlink, but each section honours one of them: Link takes
  // visible, PS_Link takes invertlink.
  EXPECT_EQ(level.links[1].flags, ObjectLink::kVisible);
  EXPECT_EQ(level.links[2].delay, 2.0f);
  EXPECT_EQ(level.links[2].flags, ObjectLink::kInvertLink);
  ASSERT_EQ(level.countedObjects.size(), 1u);
  EXPECT_EQ(level.countedObjects[0], "p");
}

TEST_F(GameObjectsReaderTest, VisualModeWinAndAnimaPlacements) {
  LevelInfo level = LoadHidden(
      "<VisualMode imgFront=\"F\" Front_z=\"x\" imgMask=\"M\" path=\"p\" sound=\"s\">"
      "<ChildObj name=\"c\"/><ParentObj name=\"q\"/></VisualMode>"
      "<Win delay=\"x\" app_item=\"OBJ_w\" DontDrawStageIsCompleted=\"\"><Object path=\"a\"/><Place "
      "path=\"b\"/>"
      "</Win>"
      "<Anima.Container id=\"A\" path=\"anim/a\" obj=\"o\" play_rate=\"x\" autoplay=\"no\" activate=\"\"/>"
      "<Anima.Container id=\"B\" path=\"!ref:A\" play_rate=\"2\" autoplay=\"NO\" autodrop=\"\"/>");
  EXPECT_EQ(level.visualModePresent, 1);
  // With no color attribute the images are used. The unreadable Front_z leaves frontZ at its
  // default of -100.
  EXPECT_EQ(level.visualColorMode, 0);
  EXPECT_EQ(level.frontImage, "F");
  EXPECT_EQ(level.frontZ, -100.0f);
  EXPECT_EQ(level.maskImage, "M");
  EXPECT_EQ(level.visualSound, "s");
  ASSERT_EQ(level.childObjNames.size(), 1u);
  ASSERT_EQ(level.parentObjNames.size(), 1u);
  EXPECT_EQ(level.winDelay, 0.0f);
  EXPECT_EQ(level.winItem, "OBJ_w");
  EXPECT_EQ(level.winItemCount, 1);
  EXPECT_EQ(level.dontDrawStage, 1);
  // Object and Place elements both count towards the win list, in document order.
  ASSERT_EQ(level.winList.size(), 2u);
  EXPECT_EQ(level.winList[1], "b");
  ASSERT_EQ(level.animaPlacements.size(), 2u);
  const GameAnimaInfo& a = level.animaPlacements[0];
  EXPECT_EQ(a.playRate, 1.0f);
  // Autoplay is on unless the value is exactly "NO"; the lower-case "no" leaves it at 1.
  EXPECT_EQ(a.autoplay, 1);
  EXPECT_EQ(a.activate, 1);
  const GameAnimaInfo& b = level.animaPlacements[1];
  // The reference to the first placement is stored as written; reading does not resolve it.
  EXPECT_EQ(b.path, "!ref:A");
  EXPECT_EQ(b.playRate, 2.0f);
  EXPECT_EQ(b.autoplay, 0);
  EXPECT_EQ(b.autodrop, 1);

  // A color switches the mode to 1 and makes the reader drop imgFront, though Front_z is still
  // read.
  LevelInfo coloured = LoadHidden("<VisualMode color=\"10\" imgFront=\"F\" Front_z=\"3\"/>");
  EXPECT_EQ(coloured.visualColorMode, 1);
  EXPECT_EQ(coloured.visualColor.r, 10);
  EXPECT_EQ(coloured.visualColor.a, 0);
  EXPECT_TRUE(coloured.frontImage.empty());
  EXPECT_EQ(coloured.frontZ, 3.0f);
}

TEST_F(GameObjectsReaderTest, QuestDialogListsFallBackToTheDefaultLocation) {
  // The level's own list defines "ask" and the default location's list defines "ObjWrong", so the
  // resulting path shows which of the two files answered.
  Write("Dialogs/DialogLists.xml", "<List id=\"ask\"><Dialog path=\"ask.xml\"/></List>");
  folder_.Write("res/locations/Default/Dialogs/DialogLists.xml",
                "<List id=\"ObjWrong\"><Dialog path=\"wrong.xml\" repeat=\"false\"/></List>");
  LevelInfo level = LoadHidden(
      "<QuestObj path=\"q\" ObjClick_id=\"ask\" ShowHintOnce=\"\"/>"
      "<CharacterObj path=\"c\" ObjClick_id=\"nothing\" ObjWrong_id=\"ask\"/>");
  auto objects = Objects(level);
  ASSERT_EQ(objects[0]->clickDialogs.entries.size(), 1u);
  EXPECT_EQ(objects[0]->clickDialogs.entries[0].path, "res/loc/lvl/Dialogs/ask.xml");
  // The first object has no ObjWrong_id, so the id ObjWrong is found in the default location. The
  // dialog's path is then built from that location's folder, not the level's.
  ASSERT_EQ(objects[0]->wrongDialogs.entries.size(), 1u);
  EXPECT_EQ(objects[0]->wrongDialogs.entries[0].path, "res/locations/Default/Dialogs/wrong.xml");
  // The list says repeat="false" in lower case, and the entry still repeats.
  EXPECT_TRUE(objects[0]->wrongDialogs.entries[0].repeat);
  EXPECT_EQ(objects[0]->showHintOnce, 1);
  // An id found in neither list gives an empty dialog list instead of a failure.
  EXPECT_TRUE(objects[1]->clickDialogs.entries.empty());
  ASSERT_EQ(objects[1]->wrongDialogs.entries.size(), 1u);
  EXPECT_EQ(objects[1]->wrongDialogs.entries[0].path, "res/loc/lvl/Dialogs/ask.xml");
}

TEST_F(GameObjectsReaderTest, ItemsOutsideTheirPlacesAreIgnored) {
  LevelInfo level = LoadHidden(
      "<Text Text=\"t\"/><Simple path=\"s\"/><Unknown path=\"u\"/>"
      "<FreeObj path=\"f\"><Simple path=\"s\"/><Other/><FreeObj path=\"deep\"/></FreeObj>"
      "<GUIObj path=\"g\"><Text Text=\"t\"/></GUIObj>");
  // Only the FreeObj and the GUIObj remain. The Simple outside a key, the unknown element and
  // everything nested in the FreeObj are dropped, and so are the Text at the top level and the one
  // in the GUIObj.
  ASSERT_EQ(level.objects.size(), 2u);
  for (const GameObjectDesc& desc : level.objects) EXPECT_TRUE(desc.text.key.empty());
}

// A level whose objects or board file is missing cannot be played, and says
// why; one under another root is read (empty), told, and can.
TEST_F(GameObjectsReaderTest, FilesThatAreMissingOrHoldNoRoot) {
  LevelInfo missing;
  missing.kind = LevelInfo::kHiddenObject;
  EXPECT_FALSE(missing.LoadGameObjects("res/loc/none", nullptr));
  EXPECT_FALSE(missing.IsPlayable());
  EXPECT_EQ(missing.damage, "res/loc/none/gameobjects.xml: cannot be opened");
  // The log repeats the level's damage text and adds the consequence after a semicolon.
  EXPECT_EQ(LastContentError(), "res/loc/none/gameobjects.xml: cannot be opened; the level cannot be played");

  // A file that opens but holds no GameObjects root (no element at all, a
  // declaration alone, another root) is an empty level; one cut at the end
  // of a tag cannot be played. Either way its board is still read.
  Write("board.xml", "<Board z=\"3\"/>");
  const struct {
    const char* text;
    const char* damage;  // "" for an empty level that can be played
    const char* told;
  } cases[] = {
      {"", "", "holds no GameObjects element; the level is empty"},
      {"<?xml version=\"1.0\"?>\n", "", "holds no GameObjects element; the level is empty"},
      {"<Other><FreeObj path=\"x\"/></Other>", "", "holds no GameObjects element; the level is empty"},
      {"<GameObjects><FreeObj path=\"x\"/>\n", "Unexpected End of File on line 2",
       "Unexpected End of File on line 2; the level cannot be played"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write("gameobjects.xml", c.text);
    LevelInfo level;
    level.kind = LevelInfo::kHiddenObject;
    // True even for the cut file: the result tells that both files could be opened, and IsPlayable
    // tells whether they parsed. Callers need both.
    EXPECT_TRUE(level.LoadGameObjects("res/loc/lvl", nullptr));
    EXPECT_EQ(level.board.z, 3);
    EXPECT_EQ(level.IsPlayable(), *c.damage == '\0');
    EXPECT_EQ(level.damage, *c.damage ? std::string("res/loc/lvl/gameobjects.xml: ") + c.damage : "");
    EXPECT_EQ(LastContentError(), std::string("res/loc/lvl/gameobjects.xml: ") + c.told);
  }

  // Written through folder_ because Write puts files in the fixture's level folder, which has a
  // board. The load below passes a trailing slash, and the damage text must still hold a single
  // one.
  folder_.Write("res/loc/noboard/gameobjects.xml", "<GameObjects><FreeObj path=\"x\"/></GameObjects>");
  LevelInfo noBoard;
  noBoard.kind = LevelInfo::kHiddenObject;
  EXPECT_FALSE(noBoard.LoadGameObjects("res/loc/noboard/", nullptr));
  EXPECT_EQ(noBoard.objects.size(), 1u);  // what was read stays
  EXPECT_EQ(noBoard.damage, "res/loc/noboard/board.xml: cannot be opened");
}

// A file that does not parse to its end keeps what was read, and its level,
// which would miss the rest, cannot be played: the first fault is kept.
TEST_F(GameObjectsReaderTest, BrokenXmlEndsWithWhatWasReadAndTheLevelCannotBePlayed) {
  Write("gameobjects.xml", "<GameObjects><FreeObj path=\"a\"/>\n<FreeObj path=\"b\" <<< </GameObjects>");
  Write("board.xml", "<Board>\n\n</Bored>");
  LevelInfo level;
  level.kind = LevelInfo::kHiddenObject;
  // The count carries over from earlier loads, so it is compared with its value before this one.
  const int errors = ContentErrorCount();
  EXPECT_TRUE(level.LoadGameObjects("res/loc/lvl", nullptr));
  // At least one, since how much of the broken second object survives is left open.
  ASSERT_GE(level.objects.size(), 1u);
  EXPECT_EQ(level.objects.front().path, "a");
  EXPECT_FALSE(level.IsPlayable());
  EXPECT_EQ(level.damage, "res/loc/lvl/gameobjects.xml: Unexpected '<' on line 2");
  EXPECT_EQ(ContentErrorCount(), errors + 2);  // the board's fault is told too
  // The log shows the latest fault, the board's, while level.damage above keeps the first one,
  // from gameobjects.xml.
  EXPECT_EQ(LastContentError(),
            "res/loc/lvl/board.xml: End 'Bored' Doesn't Match Start 'Board' on line 3; the level cannot be played");
}

}  // namespace
