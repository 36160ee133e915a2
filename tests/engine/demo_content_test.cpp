// The demo game's own content, as tools/build-content lays it out, read
// through the same mounts, atlas, resource manager and engine readers the
// game uses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app_props.h"
#include "engine/gui_proto.h"
#include "engine/gui_widgets.h"
#include "engine/particle_compiler.h"
#include "engine/particle_def.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_visitor.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/string_table.h"
#include "framework/font.h"
#include "framework/image.h"
#include "framework/xml_parser.h"
#include "platform/kd_file.h"
#include "tests/engine/resource_test_support.h"

namespace {

// Opened through the mounts, so it is relative to the content folder that SetUp mounts.
constexpr char kManifest[] = "res/properties/resources.xml";
// LoadAllGroups loads the groups in this order.
const char* const kGroups[] = {"App.Init", "Init", "Game"};

// What the screens, windows, dialogs and the heads-up display ask the
// resource manager for by id.
const char* const kScreenImages[] = {
    "IMAGE_LOADING_BG",
    "IMAGE_LOADING_PROGRESS_BG",
    "IMAGE_LOADING_PROGRESS_PR",
    "IMAGE_LOADING_PROGRESS",
    "IMAGE_LOADING_PROGRESS_BACK_BORDER",
    "IMAGE_PROFILE_FRAME_SMALL",
    "IMAGE_PROFILE_FRAME_BIG",
    "IMAGE_BUTTON_BIG",
    "IMAGE_BUTTON_BIG_HOVER",
    "IMAGE_BUTTON_BIG_ON",
    "IMAGE_BUTTON_MIDLE",
    "IMAGE_BUTTON_MIDLE_HOVER",
    "IMAGE_BUTTON_MIDLE_ON",
    "IMAGE_BUTTON_MIDLE_DIS",
    "IMAGE_BUTTON_MINI",
    "IMAGE_BUTTON_MINI_HOVER",
    "IMAGE_BUTTON_MINI_ON",
    "IMAGE_BUTTON_MINI_DIS",
    "IMAGE_BUTTON_UPGRADE",
    "IMAGE_BUTTON_UPGRADE_HOVER",
    "IMAGE_BUTTON_UPGRADE_ON",
    "IMAGE_BUTTON_PROMO",
    "IMAGE_BUTTON_PROMO_HOVER",
    "IMAGE_BUTTON_PROMO_ON",
    "IMAGE_BUTTON_SOUNDVOLUME",
    "IMAGE_MENU_SLIDER",
    "IMAGE_MENU_CHECKBOX_DIFF_ON",
    "IMAGE_MENU_CHECKBOX_DIFF_OFF",
    "IMAGE_FRAME_CREDITS",
    "IMAGE_CONFIRM_EXIT_GAME_BACKGR",
    "IMAGE_FREE",
    "IMAGE_PENALTY_MARK",
    "IMAGE_BUTTON_MENU",
    "IMAGE_BUTTON_HINT",
    "IMAGE_BUTTON_HINT_FILLED",
    "IMAGE_BUTTON_CONT_CLOSE",
    "IMAGE_BELTPACK_BACKGROUND",
    "IMAGE_KEY_CIRCLE_BIG",
    "IMAGE_KEY_CIRCLE_SMALL",
    "IMAGE_KEY_FOUND",
    "IMAGE_KEY_PINUP",
    "IMAGE_KEY_PIN_FIDING",
    "IMAGE_KEY_PIN_FOUND",
};
// The nine pieces of every text-window frame set.
const char* const kFramePrefixes[] = {"IMAGE_GUI_TEXT_BORDER", "IMAGE_DIALOG_BORDER",
                                      "IMAGE_DIALOG_ACHIEVEMENTS_BORDER", "IMAGE_DIALOG_REVIEW_BORDER",
                                      "IMAGE_DIALOG_UPGRADE_BORDER"};
// Joined to a prefix with an underscore, as in IMAGE_DIALOG_BORDER_LT. Five prefixes and nine
// pieces make 45 ids to look up.
const char* const kFramePieces[] = {"LT", "CT", "RT", "LC", "CC", "RC", "LB", "CB", "RB"};
// Besides being found, a font must measure a longer text as wider, which one without usable letter
// widths would not.
const char* const kScreenFonts[] = {
    "FONT_MENU_BUTTON",
    "FONT_MENU_BUTTON_BIG",
    "FONT_MENU_INFORMATION",
    "FONT_MENU_PLAYER_NAME",
    "FONT_MENU_PLAYER_NAME_BIG",
    "FONT_MENU_PLAYER_NAME_MIDDLE",
    "FONT_DIALOG",
    "FONT_DIALOG_SUB",
    "FONT_TASK_LIST",
    "FONT_BELTPACK",
    "FONT_BELTPACK_COUNTER",
    "FONT_CAPTION_IMAGE",
    "FONT_FINAL_STAGE_TEXT",
    "FONT_ACHIEVEMENTS",
    "FONT_PARALLAX_STATIC_TEXT",
    "FONT_PARALLAX_MOVING_TEXT",
    "FONT_PARALLAX_BUTTON",
    "FONT_DEVELOP_TEXT",
};
// A system listed here needs both a shape and an image in its loaded definition, not just an entry
// in the manifest.
const char* const kParticleSystems[] = {
    "PS_MOUSE_CURSOR", "PS_BUTTON_HIGHLIGHT", "PS_BUTTON_HIGHLIGHT_1", "PS_DIALOG_HIGHLIGHT",
    "PS_FOUND_2",      "PS_HINT_SIMPLE",      "PS_HINT_KEY",           "PS_HINT_FREE",
    "PS_KEY_OBJ_HINT", "PS_HINT_TRACK",       "PS_PUZZLE_TRACK",       "PS_NEW_TASK",
    "PS_UNHOLD_OBJ",   "PS_ADD_SIMPLE",       "PS_MENU_FIREFLIES",     "PS_INTRO_TWINKLE",
    "PS_CANDLE_GLOW",  "PS_BOX_SPARKLE",
};
// These ids are looked up after the groups are loaded; a negative number from GetSoundId counts as
// missing.
const char* const kSounds[] = {
    "SOUND_BAD_CLICK",
    "SOUND_JUMP_LEVEL",
    "SOUND_BUTTON_MOUSE_OVER",
    "SOUND_BUTTON_MOUSE_PRESS",
    "SOUND_GUI_HINT_OVER",
    "SOUND_GUI_HINT_PRESS",
    "SOUND_GUI_HINT_READY",
    "SOUND_GUI_LEVEL_BEGIN",
    "SOUND_GUI_LEVEL_END",
    "SOUND_GUI_POPUP_LEVEL_OPEN",
    "SOUND_GUI_POPUP_LEVEL_CLOSE",
    "SOUND_GUI_PUZZLE_SOLVED",
    "SOUND_GUI_CHECK",
    "SOUND_GUI_DIAMOND_PICKUP",
    "SOUND_BELTPACK_APPLY_TAKEN",
    "SOUND_BELTPACK_APPLY_OVER",
    "SOUND_BELTPACK_APPLY_DROPPED",
};
// Keys of the STR_COMMON table. They are looked up as spelled here, BUTTON_NOY_YOU included, so a
// change of spelling has to be made in the table as well. The numbered achievement texts are added
// by the test.
const char* const kCommonKeys[] = {
    "BUTTON_PLAY",
    "BUTTON_NOY_YOU",
    "BUTTON_OPTIONS",
    "BUTTON_CREDITS",
    "BUTTON_TELLAFRIEND",
    "BUTTON_BUY",
    "BUTTON_CONTINUE_GAME",
    "BUTTON_MAIN_MENU",
    "BUTTON_ACHIEVEMENTS",
    "BUTTON_GOAL",
    "BUTTON_MUSIC",
    "BUTTON_SOUND",
    "BUTTON_BACK",
    "BUTTON_OK",
    "BUTTON_CANCEL",
    "BUTTON_YES",
    "BUTTON_NO",
    "BUTTON_NEW_PLAYER",
    "BUTTON_DELETE_PLAYER",
    "BUTTON_EASY_DIFF",
    "BUTTON_HARD_DIFF",
    "DIFFICULTY_DESCRIPTION",
    "DIFFICULTY_1",
    "DIFFICULTY_2",
    "CAPTION_NEW_PLAYER",
    "CAPTION_CONFIRM_DELETE_PLAYER",
    "CAPTION_CONFIRM_NEW_GAME",
    "CAPTION_CONFIRM_SKIP_PUZZLE",
    "CAPTION_CONFIRM_CLOSE_TUTORIAL",
    "CAPTION_CONFIRM_QUIT_TO_MAIN_MENU",
    "BAN_NAME_TEXT",
    "STRING_ALLOWED_RESOLUTION",
    "CLICK_TO_CONTINUE",
    "CLICK_TO_SKIP",
    "CLICK_TO_GET_NEXT",
    "LOADING_LOCATION",
    "GOAL_WND_HEADER",
    "TOUCH_TO_POST",
    "REVIEW_HEADER",
    "REVIEW_BUTTON_OK",
};

// Sets up a fresh mount, application and resource manager for a test, with the manifest read but
// no group loaded. Tests that look up resources call LoadAllGroups first.
class DemoContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops mounts left over from before, so a file can be found in the content folder alone.
    mountRemoveAll();
    // Set before the application is made, with the last argument 1 so that it replaces a value
    // already in the environment.
    setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr) << AL_CONTENT_DIR;
    // The manager keeps to the application passed to it, and the atlas is read through the mount,
    // so the order is mount, application, manager.
    app_ = std::make_unique<restest::TestApp>();  // reads the tiles atlas
    manager_ = std::make_unique<ResourceManager>(app_.get());
    Orix::InstallParticleSystemCompiler();  // as the game does at start-up
    // The game registers its GUI record type before it reads the manifest.
    manager_->RegisterHandler("Gui.Widget", [] { return new SharedRes<Orix::Gui::Proto>; });
    // A failed assertion in SetUp keeps the test body from running, so the tests can rely on a
    // manifest that was read.
    ASSERT_TRUE(manager_->LoadManifest(kManifest)) << manager_->GetErrorText();
  }
  // Takes things down in the reverse order: the manager goes before the application it was given,
  // and the mounts stay until both are gone.
  void TearDown() override {
    manager_.reset();
    app_.reset();
    mountRemoveAll();
  }

  // A failed assertion leaves just this function and not the test that called it, which then goes
  // on with the remaining groups not loaded.
  void LoadAllGroups() {
    for (const char* group : kGroups) {
      ASSERT_TRUE(manager_->LoadResources(group)) << group << ": " << manager_->GetErrorText();
    }
  }
  // Whether the atlas holds an image of that name (as the sprites and
  // windows ask for it).
  bool AtlasHas(const std::string& path) {
    // A found image comes with a reference that has to be given back, hence the Release before
    // answering.
    Stage::Image* image = app_->GetImage(path);
    if (image == nullptr) return false;
    Stage::Image::Release(image);
    return true;
  }

  std::unique_ptr<restest::TestApp> app_;
  std::unique_ptr<ResourceManager> manager_;
};

// The start tags of a content file, read with the pull parser every
// content reader uses.
std::vector<XMLElement> StartTags(const std::string& file) {
  XMLParser parser;
  // A function that returns a value cannot use the ASSERT macros, so failures are recorded and the
  // tags read so far are returned.
  EXPECT_TRUE(parser.OpenFile(file)) << file;
  std::vector<XMLElement> tags;
  XMLElement element;
  while (parser.NextElement(element)) {
    if (element.kind == XMLElement::kStart) tags.push_back(element);
  }
  // NextElement ends the loop both at the end of the file and on a syntax error; this check tells
  // the two apart.
  EXPECT_FALSE(parser.HasFailed()) << file << ": " << parser.GetErrorText();
  return tags;
}

// Those whose enclosing path is section.
std::vector<XMLElement> StartTags(const std::string& file, const std::string& section) {
  // The section is the path of the elements around a tag, without the tag itself: "Board" gives
  // what lies directly in Board, "Board/Scene" what lies directly in its scenes, and an empty one
  // the root element.
  std::vector<XMLElement> tags = StartTags(file);
  std::erase_if(tags, [&](const XMLElement& element) { return element.section != section; });
  return tags;
}

// Turns a tag into one line of text, such as "Location path=Demo", so whole lists can be compared
// and a failure prints readably.
std::vector<std::string> Describe(const std::vector<XMLElement>& tags) {
  std::vector<std::string> out;
  for (const XMLElement& element : tags) {
    std::string tag = element.value;
    for (const auto& [name, value] : element.attributes) tag += " " + name + "=" + value;
    out.push_back(tag);
  }
  return out;
}

// A missing attribute and an empty one look the same here. Where presence alone matters, callers
// count the name in the attributes instead.
std::string Attribute(const XMLElement& element, const char* name) {
  auto it = element.attributes.find(name);
  return it == element.attributes.end() ? std::string() : it->second;
}

// A file under the content folder, as its first bytes.
std::string FileStart(const std::string& relative, size_t count) {
  // Reads straight from disk and not through the mounts, in binary mode so that no byte is
  // translated.
  std::ifstream in(std::filesystem::path(AL_CONTENT_DIR) / relative, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // Reading past the end sets the stream's fail state, so a file shorter than count gives an empty
  // string just as a missing one does.
  return in ? bytes : std::string();
}

// A failure is recorded but the table is returned all the same; lookups in it then fail with the
// key that was wanted.
StringTable ReadStringTable(const std::string& file) {
  StringTable table;
  XMLParser parser;
  EXPECT_TRUE(parser.OpenFile(file)) << file;
  EXPECT_TRUE(table.Load(parser)) << file;
  return table;
}

// The names in a scene whose subtree shows a sprite with an image, and
// those that name an anima control holding animas.
struct SceneNames {
  std::set<std::string> sprites;
  std::set<std::string> controls;
};

// Walks a scene with a stack of the names it is currently inside. Name links push and pop around
// their subtree, and the sprites and controls below read the stack.
class SceneNameVisitor : public Orix::SGxSimpleVisitor {
 public:
  void VisitName(Orix::SGxName& link) override {
    // The name has to be on the stack before the visit goes down and off it afterwards, or
    // siblings would count as lying inside it.
    names_.push_back(link.name);
    VisitLink(link);
    names_.pop_back();
  }
  void VisitSprite(Orix::SGxSprite& sprite) override {
    // Credits the names on the whole stack, not just the nearest: a sprite under "b" inside "a"
    // adds both. The set takes care of names met again through further sprites.
    if (sprite.image != nullptr) found.sprites.insert(names_.begin(), names_.end());
  }
  void VisitAnimaControl(Orix::SGxAnimaControl& link) override {
    // Here just the innermost name counts, as the one that names the control. A control outside
    // any name is passed over, which also keeps back() off an empty stack.
    if (link.control && !names_.empty()) found.controls.insert(names_.back());
    // Goes on into the subtree, so sprites below a control are still found.
    VisitLink(link);
  }
  SceneNames found;

 private:
  std::vector<std::string> names_;
};

TEST_F(DemoContentTest, EveryGroupLoadsWithoutError) {
  for (const char* group : kGroups) {
    // Loading an empty or misspelled group could pass without loading anything, so the group must
    // hold resources first.
    EXPECT_GT(manager_->GetNumResources(group), 0) << group;
    EXPECT_TRUE(manager_->LoadResources(group)) << group << ": " << manager_->GetErrorText();
    EXPECT_FALSE(manager_->HadError());
  }
  // The streamed message is evaluated just when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(app_->popups.empty()) << app_->popups.front();  // font descriptors report here
}

TEST_F(DemoContentTest, ImagesComeFromTheAtlasAtTheirDrawnSize) {
  LoadAllGroups();
  struct Case {
    const char* id;
    int width, height;
  };
  // The sizes are in pixels and written out by hand, so redrawing one of these images at another
  // size means changing its row here.
  const Case cases[] = {
      {"IMAGE_LOADING_BG", 480, 320},
      {"IMAGE_LOADING_PROGRESS_PR", 280, 12},
      {"IMAGE_HALL_BG", 960, 640},
      {"IMAGE_BUTTON_MENU", 160, 36},
      {"IMAGE_OBJ_KEY", 64, 64},
      {"IMAGE_OBJ_COIN", 48, 48},
      {"IMAGE_PENALTY_MARK", 32, 32},
      {"IMAGE_GUI_CONTAINER_BORDER_RB", 16, 16},
      {"IMAGE_BUTTON_SOUNDVOLUME", 220, 36},
      {"IMAGE_FRAME_CREDITS", 366, 190},
      {"IMAGE_DIALOG_BORDER_CC", 24, 24},
      {"IMAGE_MENU_CHECKBOX_DIFF_ON", 118, 28},
      {"IMAGE_BUTTON_MINI", 108, 28},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<Stage::Image> image = manager_->GetImage(c.id);
    // Stops at a missing image, as the size calls below need one.
    ASSERT_TRUE(image) << c.id;
    EXPECT_EQ(Stage::Image::GetWidth(image.get()), c.width) << c.id;
    EXPECT_EQ(Stage::Image::GetHeight(image.get()), c.height) << c.id;
  }
}

TEST_F(DemoContentTest, EveryIdTheScreensAskForIsLoaded) {
  LoadAllGroups();
  for (const char* id : kScreenImages) EXPECT_TRUE(manager_->GetImage(id)) << id;
  for (const char* prefix : kFramePrefixes) {
    for (const char* piece : kFramePieces) {
      const std::string id = std::string(prefix) + "_" + piece;
      EXPECT_TRUE(manager_->GetImage(id)) << id;
    }
  }
  for (const char* id : kScreenFonts) {
    Stage::Font* font = manager_->GetFont(id);
    // The font is used on the next line, so a missing one has to end the test here.
    ASSERT_NE(font, nullptr) << id;
    EXPECT_GT(font->StringWidth("Play"), font->StringWidth("P")) << id;
  }
  for (const char* id : kParticleSystems) {
    const Orix::particle_system_definition* definition = manager_->GetParticleSystem(id);
    ASSERT_NE(definition, nullptr) << id;
    EXPECT_TRUE(definition->shape) << id;  // a system without a shape cannot run
    EXPECT_TRUE(definition->image) << id;
  }
  for (const char* id : kSounds) EXPECT_GE(manager_->GetSoundId(id), 0) << id;
  std::shared_ptr<StringTable> common = manager_->GetStringTable("STR_COMMON");
  ASSERT_TRUE(common);
  std::vector<std::string> keys(std::begin(kCommonKeys), std::end(kCommonKeys));
  // The texts are numbered from 00 to 13, giving 28 keys, while the big pictures below run from 01
  // to 14.
  for (int i = 0; i < 14; ++i) {  // the achievements window's texts
    char name[32], desc[32];
    std::snprintf(name, sizeof name, "ACHIEVEMENT_NAME_%02d", i);
    std::snprintf(desc, sizeof desc, "ACHIEVEMENT_DESC_%02d", i);
    keys.insert(keys.end(), {name, desc});
  }
  for (const std::string& key : keys) EXPECT_GE(common->Find(key.c_str()), 0) << key;
  for (int i = 1; i <= 14; ++i) {  // the big pictures the achievements load by path
    char path[40];
    std::snprintf(path, sizeof path, "res/Achievements_big/%02d", i);
    EXPECT_TRUE(AtlasHas(path)) << path;
  }
  // A lookup can record an error without its result showing it, so the manager's error state is
  // checked after the whole run.
  EXPECT_FALSE(manager_->HadError()) << manager_->GetErrorText();
}

// The sounds the location files name: "sound" of a visual mode and
// "sound_<event>" of an object (not its _delay, _looped and _PanCoeff).
std::vector<std::string> LocationSoundCues() {
  std::vector<std::string> cues;
  const std::filesystem::path root(AL_CONTENT_DIR);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "res/locations")) {
    if (entry.path().extension() != ".xml") continue;
    // StartTags opens files through the mounts, so the path found on disk is made relative to the
    // content folder again.
    for (const XMLElement& element : StartTags(std::filesystem::relative(entry.path(), root).string())) {
      for (const auto& [name, value] : element.attributes) {
        // "sound" and "sound_taken" name a cue, "sound_taken_delay" does not. The underscore in
        // the prefix keeps out other names that merely begin with "sound".
        const bool cue = name == "sound" || (name.starts_with("sound_") && !name.ends_with("_delay") &&
                                             !name.ends_with("_looped") && !name.ends_with("_PanCoeff"));
        if (cue && !value.empty()) cues.push_back(value);
      }
    }
  }
  return cues;
}

// Sounds load as "<path>.tsb" beside res/: the manifest's, the objects'
// cues and defaults ("sounds/" + path); music is opened by file name.
TEST_F(DemoContentTest, SoundBanksLieWhereTheSoundManagerOpensThem) {
  LoadAllGroups();
  // An empty list would let the loop over the manifest's sounds pass without checking one.
  ASSERT_FALSE(app_->sounds->loads.empty());
  // Banks that neither the manifest nor the location files supply to this list are named by hand.
  std::vector<std::string> banks = {"music/menu.tsb", "music/intro.tsb",
                                    "sounds/actions/Mini_chain_drop.tsb"};
  for (const auto& [id, name] : app_->sounds->loads) banks.push_back(name);  // the manager adds ".tsb"
  // Three kinds with two events make six default banks; the loop after it adds nine for "solved".
  for (const char* kind : {"simple", "key", "container"}) {
    for (const char* event : {"taken", "dropped"}) {
      banks.push_back(std::string("sounds/Objects/default_") + kind + "_" + event + ".tsb");
    }
  }
  for (const char* kind :
       {"simple", "key", "container", "free", "anima", "jump", "apply", "quest", "character"}) {
    banks.push_back(std::string("sounds/Objects/default_") + kind + "_solved.tsb");
  }
  for (const std::string& cue : LocationSoundCues()) banks.push_back("sounds/" + cue + ".tsb");
  // The first four bytes must be "TSB4". A missing or too short file gives an empty string and
  // fails the same comparison, so this also proves the file is there.
  for (const std::string& bank : banks) EXPECT_EQ(FileStart(bank, 4), "TSB4") << bank;
}

TEST_F(DemoContentTest, FontsAndStringsAnswer) {
  LoadAllGroups();
  EXPECT_EQ(manager_->GetString("STR_COMMON", "BUTTON_PLAY"), "Play");
  EXPECT_EQ(manager_->GetString("STR_COMMON", "no such key"), "???");
  EXPECT_EQ(manager_->GetString("STR_DIALOGS", "KEEPER_ASK"),
            "Could you find my lost key? The box will not open without it.");
  EXPECT_EQ(manager_->GetString("STR_LOCATION_DEMO", "OBJ_FEATHER"), "Feather");
  EXPECT_FALSE(manager_->HadError()) << manager_->GetErrorText();
}

// The harder difficulty is named as its button in the difficulty choice
// names it, wherever an achievement's text speaks of it.
TEST_F(DemoContentTest, AchievementsNameTheHarderDifficultyAsItsButtonDoes) {
  LoadAllGroups();
  std::string expert = manager_->GetString("STR_COMMON", "BUTTON_HARD_DIFF");
  // The button text may be padded with spaces in front; they would spoil the comparison and the
  // search below.
  expert.erase(0, expert.find_first_not_of(' '));
  ASSERT_EQ(expert, "Expert");
  // The search takes in the full stop, so with "Expert" it looks for "on Expert." as the end of a
  // sentence.
  EXPECT_NE(manager_->GetString("STR_COMMON", "ACHIEVEMENT_DESC_13").find("on " + expert + "."),
            std::string::npos);
  for (int i = 0; i < 14; ++i) {
    char desc[32];
    std::snprintf(desc, sizeof desc, "ACHIEVEMENT_DESC_%02d", i);
    std::string text = manager_->GetString("STR_COMMON", desc);
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 could give.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    // Finds the letters anywhere, so "Hard" and "harder" fail as well.
    EXPECT_EQ(text.find("hard"), std::string::npos) << desc;
  }
}

// The title screen shows res/publisher/logo1, logo2, ... until one is missing.
TEST_F(DemoContentTest, PublisherLogosEndAfterTheSecond) {
  EXPECT_TRUE(AtlasHas("res/publisher/logo1"));
  EXPECT_TRUE(AtlasHas("res/publisher/logo2"));
  EXPECT_FALSE(AtlasHas("res/publisher/logo3"));
}

TEST_F(DemoContentTest, CommonPropertiesRead) {
  // A store of its own, filled from one file, so the value cannot come from one of the other
  // property files.
  Tarn::AppProps props;
  EXPECT_TRUE(props.LoadFile("res/properties/properties_common.xml"));
  ASSERT_NE(props.GetFloat("MusicVolumeCoef"), nullptr);
  EXPECT_FLOAT_EQ(*props.GetFloat("MusicVolumeCoef"), 1.0f);
}

TEST_F(DemoContentTest, GameFilesParse) {
  // Compares the direct children as a whole list, so an added, missing or reordered entry fails
  // too.
  EXPECT_EQ(Describe(StartTags("res/locations/GameStructure.xml", "GameStructure")),
            (std::vector<std::string>{"Paralax path=PX_intro", "Location path=Demo"}));
  // The empty section picks the root element, of which a well-formed file has one.
  std::vector<std::string> settings = Describe(StartTags("res/locations/Settings.xml", ""));
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].rfind("Settings ", 0), 0u);
  // The space in front makes the match begin at the start of an attribute name and not in the
  // middle of a longer one.
  EXPECT_NE(settings[0].find(" TaskList_MaxNumLines=4"), std::string::npos);
}

// The main menu's board: every anima names an atlas image, every placed
// particle system a loaded definition.
TEST_F(DemoContentTest, MainMenuBoardNamesWhatExists) {
  LoadAllGroups();
  // The counts at the end keep the test from passing on a board whose elements were renamed or
  // lost, where the loop would check nothing.
  int animas = 0, systems = 0;
  for (const XMLElement& element : StartTags("res/mainmenu/board.xml", "Board")) {
    if (element.value == "Anima") {
      ++animas;
      EXPECT_TRUE(AtlasHas(Attribute(element, "path"))) << Attribute(element, "path");
    } else if (element.value == "PSystem") {
      ++systems;
      EXPECT_NE(manager_->GetParticleSystem(Attribute(element, "id")), nullptr) << Attribute(element, "id");
    }
  }
  EXPECT_EQ(animas, 4);
  EXPECT_EQ(systems, 2);
}

// The intro: its steps in order, scene layers relative to its folder, texts
// in the cut-scene string table and its music bank.
TEST_F(DemoContentTest, IntroCutSceneIsComplete) {
  LoadAllGroups();
  const std::string folder = "res/pxs/PX_intro/";
  std::vector<std::string> steps;
  std::string music;
  for (const XMLElement& element : StartTags(folder + "board.xml", "Board")) {
    // The music is not a step, so it is kept apart wherever it stands in the file.
    if (element.value == "Music") {
      music = Attribute(element, "path");
    } else {
      // For the transitions just the presence of "in" or "out" counts, not the value. An element
      // with both would be written as "in out".
      steps.push_back(element.value + (element.attributes.count("in") ? " in" : "") +
                      (element.attributes.count("out") ? " out" : ""));
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Scene", "Transition out", "Wait", "Transition in", "Wait", "Clear",
                                             "Scene", "Transition out", "Wait", "Transition in", "Wait"}));
  // Without a Music element the name stays empty, no such bank is found, and the check fails.
  EXPECT_EQ(FileStart("music/" + music + ".tsb", 4), "TSB4") << music;

  int layers = 0;
  // The section matches both scenes of the board, so the seven layers below are their sum.
  for (const XMLElement& element : StartTags(folder + "board.xml", "Board/Scene")) {
    if (element.value == "Anima") {
      ++layers;
      // Layer paths are relative to the cut-scene's folder, unlike those of the main menu's board,
      // which are asked for as they stand.
      EXPECT_TRUE(AtlasHas(folder + Attribute(element, "path"))) << Attribute(element, "path");
    } else if (element.value == "PSystem") {
      EXPECT_NE(manager_->GetParticleSystem(Attribute(element, "id")), nullptr) << Attribute(element, "id");
    }
  }
  EXPECT_EQ(layers, 7);
  StringTable texts = ReadStringTable("res/strings/Paralaxes.str.xml");
  std::vector<XMLElement> strings = StartTags(folder + "board.xml", "Board/Scene/Texts");
  std::vector<XMLElement> captions = StartTags(folder + "board.xml", "Board/Scene/StaticTexts");
  // Moving texts and static captions come from the same string table, so they are checked
  // together: three in all.
  strings.insert(strings.end(), captions.begin(), captions.end());
  ASSERT_EQ(strings.size(), 3u);
  for (const XMLElement& element : strings) {
    EXPECT_GE(texts.Find(Attribute(element, "value").c_str()), 0) << Attribute(element, "value");
  }
}

// Every caption of every cut-scene stays in full view long enough to be read
// slowly, as the dialog lines do: 2 s and 1 s for every 12 characters. A
// scene holds each of its texts its length in bytes times its LetterCoeff
// (0.048 s a byte when it gives none).
TEST_F(DemoContentTest, EveryCutSceneCaptionIsHeldLongEnoughToRead) {
  const StringTable texts = ReadStringTable("res/strings/Paralaxes.str.xml");
  int captions = 0;
  // Goes over the folders on disk instead of a fixed list, so a cut-scene added later is checked
  // without touching the test. Each entry is expected to hold a board.xml.
  for (const auto& folder : std::filesystem::directory_iterator(std::filesystem::path(AL_CONTENT_DIR) / "res/pxs")) {
    const std::string board = "res/pxs/" + folder.path().filename().string() + "/board.xml";
    float perByte = 0.048f;
    for (const XMLElement& element : StartTags(board)) {
      // The tags come in file order, so a new scene resets the rate before its Texts element may
      // set another. Without the reset a coefficient would carry over into the next scene.
      if (element.section == "Board" && element.value == "Scene") perByte = 0.048f;
      if (element.section == "Board/Scene" && element.value == "Texts" && element.attributes.count("LetterCoeff"))
        perByte = std::strtof(Attribute(element, "LetterCoeff").c_str(), nullptr);
      if (element.section != "Board/Scene/Texts" || element.value != "String") continue;
      const int32_t index = texts.Find(Attribute(element, "value").c_str());
      // Get needs a valid index, so an unknown key ends the test before it is used.
      ASSERT_GE(index, 0) << board << ": " << Attribute(element, "value");
      const std::string& text = texts.Get(index);
      const float held = static_cast<float>(text.size()) * perByte;
      // A text of 60 bytes needs 2 + 60 / 12 = 7 s, so a rate of about 0.117 or more. The default
      // 0.048 gives it 2.88 s and cannot pass at any length, since 1 / 12 alone is 0.083 s a byte;
      // a scene with captions has to set LetterCoeff.
      EXPECT_GE(held, 2.0f + static_cast<float>(text.size()) / 12.0f) << board << ": " << text;
      ++captions;
    }
  }
  // Guards against a loop that found no captions. A new one under Texts changes this number.
  EXPECT_EQ(captions, 2);
}

// Adds scene loading to the content fixture. The groups must be loaded first, because a sprite
// counts by the image it got from the manager.
class SceneFiles : public DemoContentTest {
 protected:
  // Loads a scene file with the resource manager's maps, as the game does.
  SceneNames NamesIn(const std::string& path) {
    SceneNameVisitor names;
    VFS::IStreamPtr stream = VFS::OpenFile(path);
    EXPECT_TRUE(stream) << path;
    // The check above records the failure but does not leave the function, so this return keeps a
    // null stream from being read.
    if (!stream) return {};
    VFS::LoaderXml archive(stream.get(), path);
    Orix::SGxNodePtr root;
    EXPECT_TRUE(Orix::SGxNodeIO::LoadSceneGraph(archive, root, manager_->GetImpl())) << path;
    if (root) root->Accept(names);
    return names.found;
  }
};

TEST_F(SceneFiles, UpgradeDiamondHasBothMarkers) {
  LoadAllGroups();
  // Compares the whole set: a further name standing above a sprite with an image would fail as
  // well.
  EXPECT_EQ(NamesIn("res/objs/UpgradeGUI/Diamonds.obj.xml").sprites,
            (std::set<std::string>{"Diamond1", "Diamond2"}));
}

TEST_F(SceneFiles, HintCharacterHasItsFourGestures) {
  LoadAllGroups();
  SceneNames names = NamesIn("res/objs/HintCharacter/HintCharacter.obj.xml");
  // Names are matched in full, including the "animas/" in front, which is part of the name and not
  // a level of the scene.
  EXPECT_EQ(names.controls, (std::set<std::string>{"animas/begin", "animas/01", "animas/02", "animas/03"}));
  EXPECT_EQ(names.sprites.count("owl"), 1u);
}

// The dialogs outside the locations: their characters' scene holds the node
// each Character names, their texts are in STR_DIALOGS, and a Fade backdrop
// exists.
TEST_F(SceneFiles, SharedDialogsAreComplete) {
  LoadAllGroups();
  std::shared_ptr<StringTable> dialogs = manager_->GetStringTable("STR_DIALOGS");
  ASSERT_TRUE(dialogs);
  for (const char* file :
       {"res/dialogs/dialog_minigame_hint.xml", "res/dialogs/dialog_hint_normal_levels.xml"}) {
    // Adds the file's name to failures inside the loop, whose messages otherwise do not say which
    // dialog they belong to.
    SCOPED_TRACE(file);
    std::vector<XMLElement> root = StartTags(file, "");
    ASSERT_EQ(root.size(), 1u);
    // The root element names the scene file, so the nodes are taken from the very scene this
    // dialog uses.
    std::set<std::string> nodes = NamesIn(Attribute(root[0], "ComplexObjFileName")).sprites;
    std::set<std::string> characters;
    // The ids are collected while reading, so a Character has to stand before the Speaker that
    // refers to it.
    for (const XMLElement& element : StartTags(file, "Dialog")) {
      if (element.value == "Character") {
        characters.insert(Attribute(element, "id"));
        EXPECT_EQ(nodes.count(Attribute(element, "path")), 1u) << Attribute(element, "path");
      } else if (element.value == "Speaker") {
        EXPECT_EQ(characters.count(Attribute(element, "id")), 1u) << Attribute(element, "id");
      } else {
        // Whatever is neither a Character nor a Speaker must be a Fade; a new kind of element
        // fails here until it is added.
        EXPECT_EQ(element.value, "Fade");
      }
    }
    std::vector<XMLElement> texts = StartTags(file, "Dialog/Speaker");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GE(dialogs->Find(Attribute(texts[0], "text").c_str()), 0);
  }
  EXPECT_TRUE(AtlasHas("res/images/back"));
}

// The upgrade panel's skins: four borders and a diamond image each, and the
// diamond slots of each skin.
TEST_F(DemoContentTest, UpgradeSkinsNameAtlasImages) {
  std::vector<XMLElement> skins = StartTags("res/guis/Skins.xml", "Skins");
  ASSERT_EQ(skins.size(), 2u);
  for (const XMLElement& skin : skins) {
    EXPECT_FALSE(Attribute(skin, "Name").empty());
    // An attribute that is missing reads as an empty path and fails the atlas lookup, so this also
    // checks that the skin gives all five images.
    for (const char* image : {"Diamond", "LBorder", "RBorder", "TBorder", "BBorder"}) {
      EXPECT_TRUE(AtlasHas(Attribute(skin, image))) << image << "=" << Attribute(skin, image);
    }
  }
  std::vector<XMLElement> slots = StartTags("res/guis/Skins.xml", "Skins/Skin");
  // The section covers both skins, so ten is their total and not the number for one.
  EXPECT_EQ(slots.size(), 10u);
  for (const XMLElement& slot : slots) {
    int x = -1, y = -1;
    // Pos is written as "x,y". Both numbers have to be read before the range check means anything,
    // hence the assertion.
    ASSERT_EQ(std::sscanf(Attribute(slot, "Pos").c_str(), "%d,%d", &x, &y), 2);
    // The slot must lie within an area of 1024 by 768, with the far edges left out.
    EXPECT_TRUE(x >= 0 && x < 1024 && y >= 0 && y < 768) << x << "," << y;
  }
}

// The debug list of scenes: a group holding one list whose clicks start the
// scene of the clicked line.
TEST_F(DemoContentTest, LevelListPrototypeBuildsAList) {
  LoadAllGroups();
  // The cast gives null both for a missing record and for one of another type. It relies on SetUp
  // having registered the same record type for "Gui.Widget".
  auto* record = dynamic_cast<SharedRes<Orix::Gui::Proto>*>(manager_->GetAnyRes("GUI_LISTLEVS"));
  ASSERT_NE(record, nullptr);
  // The record, its prototype and the prototype's data are separate pointers, and the reference
  // taken next needs all of them.
  ASSERT_TRUE(record->value && record->value->data);
  const auto& root = *record->value->data;
  EXPECT_EQ(root.ClassId, "Group");
  ASSERT_EQ(root.Children.size(), 1u);
  ASSERT_TRUE(root.Children[0]->data);
  // The lookup gives a pointer, null when the property is missing, so it is checked before it is
  // read.
  const std::string* command = root.Children[0]->data->props.FindString("onclick.command");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(*command, "cm:level.start");

  // The checks so far looked at the parsed prototype; from here on the widgets built from it are
  // examined, which shows that the class names in the file lead to real widgets.
  Orix::Gui::WidgetPtr tree = Orix::Gui::WidgetWrapper::Factory::CreateWidget(record->value.get());
  auto* wrapper = dynamic_cast<Orix::Gui::WidgetWrapper*>(tree.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_NE(wrapper->font, nullptr);
  // Any child of the right type will do, so the flag gathers the results over the whole loop.
  bool hasList = false;
  for (const auto& child : wrapper->children)
    hasList |= dynamic_cast<Orix::Gui::MyList*>(child.get()) != nullptr;
  EXPECT_TRUE(hasList);
}

}  // namespace
