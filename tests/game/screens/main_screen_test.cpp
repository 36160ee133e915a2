// The main screen: where it puts things on both screen sizes, the fade-in
// and fade-out with the menu's buttons enabled only in between, the windows
// Play opens, the store link (never opened for real here), the social
// button's change-only calls, and the screen without its cursor effect.
#include "game/screens/main_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crossad/library_state.h"
#include "crossad/usage_log.h"
#include "engine/app_props.h"
#include "engine/particle_def.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "framework/widget_manager.h"
#include "game/app/anima_info.h"
#include "game/app/data_file.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/screens/credits_screen.h"
#include "framework/more_games.h"
#include "tests/framework/fake_more_games_panel.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/url_recorder.h"

namespace {

// Stands in for the application: it counts or records what the screen asks for, and its public
// fields choose the answers. Profiles and widgets are real, through the profile store and the app.
class FakeHost : public MainScreenHost {
 public:
  explicit FakeHost(GameApp& app) : app_(app), group(new Orix::SGxVecGroup) {}
  Stage::WidgetManager* Manager() override { return app_.GetWidgetManager(); }
  Orix::SGxVecGroup* SceneGroup() override { return group.get(); }
  // Records the id before answering, so lookups that find nothing show up too. The definition
  // handed out is a member of the host, which therefore has to outlive an emitter using it.
  const Orix::particle_system_definition* ParticleSystem(const std::string& id) override {
    looked.push_back(id);
    return withCursor && id == "PS_MOUSE_CURSOR" ? &cursor : nullptr;
  }
  // Gives no node, so a test sees the paths asked for but no animations among the scene's
  // children.
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima) override {
    animas.push_back(anima.path);
    return nullptr;
  }
  void PlayMenuMusic() override { ++music; }
  bool AreAllScenesCompleted() override { return allCompleted; }
  void SyncProfileWithGameStructure() override { ++syncs; }
  bool HasProfiles() override { return !GetProfileNames().empty(); }
  void SafeDelete(Stage::Widget* widget) override { app_.SafeDeleteWidget(widget); }
  void LeaveMainScreen() override { ++leaves; }
  // An address is recorded even when opens is false: the list tells what was tried, not what
  // succeeded.
  bool OpenUrl(const std::string& url) override {
    urls.push_back(url);
    return opens;
  }

  GameApp& app_;
  boost::intrusive_ptr<Orix::SGxVecGroup> group;
  Orix::particle_system_definition cursor;
  bool withCursor = false;
  bool allCompleted = false;
  int music = 0;
  int syncs = 0;
  int leaves = 0;
  std::vector<std::string> looked;
  std::vector<std::string> animas;
  std::vector<std::string> urls;
  bool opens = true;  // whether something could open the addresses
};

class MainScreenTest : public ::testing::Test {
 protected:
  // The screen leaves the widget manager before it is deleted, so the manager keeps no pointer to
  // a dead widget. Widgets waiting for deletion go next, and the profile store last. A test that
  // never called Open has no screen to remove.
  void TearDown() override {
    if (screen) {
      app.GetWidgetManager()->RemoveWidget(screen);
      delete screen;
    }
    app.ProcessSafeDeleteList();
    ProfileStore::Destroy();
  }

  // A store with no player left from an earlier test's file.
  static ProfileStore& EmptyStore() {
    ProfileStore& store = *ProfileStore::Create("profiles.dat");
    for (const std::string& name : GetProfileNames()) store.DeleteProfile(name);
    return store;
  }
  // The new player has no difficulty yet, so Play asks for one unless the test sets it. The dirty
  // mark is cleared so that the test starts from an unmarked profile.
  static void StoreWithPlayer() {
    EmptyStore().CreateProfile("Ann", true);
    EditCurrentProfile().dirty = 0;
  }

  // Host answers, profiles and files must be ready before this call: the music, the board and the
  // cursor effect are all asked for while the screen opens. TearDown deletes the screen.
  MainScreen* Open() {
    screen = new MainScreen(host);
    app.GetWidgetManager()->AddWidget(screen);
    return screen;
  }

  // True only if no button differs from the state asked for. With a mix of enabled and disabled
  // buttons it is false for both arguments.
  bool ButtonsDisabled(bool disabled) const {
    for (PSButtonWidget* button : screen->GetMenu()->GetButtons()) {
      if (button->IsDisabled() != disabled) return false;
    }
    return true;
  }

  // The order of these members matters: the folder is mounted before the app is made, and the host
  // needs a finished app. They are destroyed in the reverse order.
  restest::MountedFolder folder;
  menutest::MenuApp app;
  FakeHost host{app};
  MainScreen* screen = nullptr;
};

struct LayoutCase {
  bool retina;
  float homeX, homeY;
  int plateX, plateY;
  float nameX, nameBaseline;
  int left, top, spanX, spanY;
};

class MainScreenLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MainScreenLayoutTable, PlacesFromTheDesignBoard) {
  const LayoutCase& c = GetParam();
  // Has to come before the layout, which is computed from the screen size and menu offset that
  // this scope sets.
  menutest::ScreenScope scope(c.retina);
  const MainScreenLayout layout = MainScreenLayout::For(ScreenSize::width, ScreenSize::height, MenuOffsetY);
  EXPECT_EQ(layout.cursorHome.x, c.homeX);
  EXPECT_EQ(layout.cursorHome.y, c.homeY);
  EXPECT_EQ(layout.plateX, c.plateX);
  EXPECT_EQ(layout.plateY, c.plateY);
  EXPECT_FLOAT_EQ(layout.nameX, c.nameX);
  EXPECT_FLOAT_EQ(layout.nameBaseline, c.nameBaseline);
  EXPECT_EQ(layout.wanderLeft, c.left);
  EXPECT_EQ(layout.wanderTop, c.top);
  EXPECT_EQ(layout.wanderSpanX, c.spanX);
  EXPECT_EQ(layout.wanderSpanY, c.spanY);
}

// The large screen's row is not simply twice the small one's: homeX is 269 and 539, homeY 62 and
// 125, while the spans double exactly from 339 to 678 and 195 to 390. Both rows are therefore
// spelled out.
INSTANTIATE_TEST_SUITE_P(
    BothScreens, MainScreenLayoutTable,
    ::testing::Values(LayoutCase{false, 269, 62, 240, 142, 240.0f, 146.833333f, 70, 62, 339, 195},
                      LayoutCase{true, 539, 125, 480, 285, 480.0f, 294.666667f, 140, 125, 678, 390}));

TEST_F(MainScreenTest, FadesInThenEnablesTheMenuThenFadesOutOnPlay) {
  StoreWithPlayer();
  // A chosen difficulty lets Play go straight to the fade-out instead of opening the difficulty
  // dialog.
  EditCurrentProfile().difficulty = 0;
  Open();
  EXPECT_EQ(host.music, 1);
  ASSERT_EQ(host.group->children.size(), 1u);
  EXPECT_EQ(screen->GetState(), MainScreen::kSetUp);
  EXPECT_TRUE(ButtonsDisabled(true));

  screen->UpdateF(1.0f);  // set-up: the menu shows
  EXPECT_EQ(screen->GetState(), MainScreen::kFadingIn);
  EXPECT_EQ(host.syncs, 1);
  EXPECT_TRUE(screen->GetMenu()->IsShown());
  // After 60 the fade-in is still running, and after 60 + 61 = 121 it is over. The buttons must
  // stay disabled until then, or a press could start something during the fade.
  screen->UpdateF(60.0f);
  EXPECT_EQ(screen->GetState(), MainScreen::kFadingIn);
  EXPECT_TRUE(ButtonsDisabled(true));
  screen->UpdateF(61.0f);
  EXPECT_EQ(screen->GetState(), MainScreen::kActive);
  EXPECT_TRUE(ButtonsDisabled(false));
  EXPECT_TRUE(MainScreen::IsSocialButtonShown());
  // The social button leaves while the more-games panel is out, and comes
  // back as it goes in.
  std::vector<std::string> panelCalls;
  auto* panel = new widgettest::FakePanel(&panelCalls);
  // The existing instance goes first, so that the one made next uses the test's panel. The panel
  // starts out extended, and setting its progress to 0 means it is in.
  CMoreGames::Destroy();
  CMoreGames::CreateWithPanel(panel);
  screen->UpdateF(1.0f);
  EXPECT_FALSE(MainScreen::IsSocialButtonShown()) << "panel out";
  panel->progress = 0;
  screen->UpdateF(1.0f);
  EXPECT_TRUE(MainScreen::IsSocialButtonShown()) << "panel in";
  CMoreGames::Destroy();

  screen->ButtonDepress(kMenuIdPlay);
  EXPECT_EQ(screen->GetState(), MainScreen::kFadingOut);
  EXPECT_TRUE(ButtonsDisabled(true));
  // The call returns false when it changes nothing, so this shows that pressing Play had already
  // hidden the button.
  EXPECT_FALSE(MainScreen::ShowSocialButton(false));
  // The fade-out is still running after 100 and over after 130. The host is told to leave once, at
  // its end and not at the press.
  screen->UpdateF(100.0f);
  EXPECT_EQ(host.leaves, 0);
  screen->UpdateF(30.0f);
  EXPECT_EQ(screen->GetState(), MainScreen::kFinished);
  EXPECT_EQ(host.leaves, 1);
  EXPECT_FALSE(screen->GetMenu()->IsShown());
}

TEST_F(MainScreenTest, WithoutAProfileTheProfileDialogOpensOnNameEntry) {
  EmptyStore();
  ASSERT_TRUE(GetProfileNames().empty());
  Open();
  // The set-up update finds no profile and opens the dialog in place of the menu. The menu appears
  // only when the dialog reports that it was closed.
  screen->UpdateF(1.0f);
  ASSERT_NE(screen->GetProfileDialog(), nullptr);
  EXPECT_EQ(screen->GetProfileDialog()->GetPage(), Profile::kPageNewPlayer);
  EXPECT_FALSE(screen->GetMenu()->IsShown());
  screen->OnProfileClosed();
  EXPECT_EQ(screen->GetProfileDialog(), nullptr);
  EXPECT_TRUE(screen->GetMenu()->IsShown());
}

TEST_F(MainScreenTest, PlayWithoutADifficultyAsksForOneAndCancelReturns) {
  StoreWithPlayer();
  Open();
  screen->UpdateF(1.0f);
  screen->UpdateF(121.0f);
  ASSERT_EQ(screen->GetState(), MainScreen::kActive);
  screen->ButtonDepress(kMenuIdPlay);
  ASSERT_NE(screen->GetDifficultyDialog(), nullptr);
  EXPECT_FALSE(screen->GetMenu()->IsShown());
  // True means cancelled: the screen stays active with no difficulty chosen, so the next press on
  // Play asks again. False lets the game start, and the fade-out begins.
  screen->OnChooseDifficultyClosed(true);
  EXPECT_EQ(screen->GetDifficultyDialog(), nullptr);
  EXPECT_EQ(screen->GetState(), MainScreen::kActive);
  screen->ButtonDepress(kMenuIdPlay);
  screen->OnChooseDifficultyClosed(false);
  EXPECT_EQ(screen->GetState(), MainScreen::kFadingOut);
}

TEST_F(MainScreenTest, EverySceneDoneAsksForANewGameUnderTheSameName) {
  StoreWithPlayer();
  // With a difficulty already set, the difficulty dialog at the end can only come from the new
  // game, which puts it back to -1.
  EditCurrentProfile().difficulty = 1;
  host.allCompleted = true;
  Open();
  screen->UpdateF(1.0f);
  screen->UpdateF(121.0f);
  screen->ButtonDepress(kMenuIdPlay);
  ASSERT_NE(screen->GetNewGameDialog(), nullptr);
  screen->OnNewGameDialogClosed(true);
  EXPECT_EQ(screen->GetNewGameDialog(), nullptr);
  // The host still answers that all scenes are completed, so the screen must have reset its own
  // copy. Otherwise Play would ask for a new game again.
  EXPECT_FALSE(screen->AreAllScenesCompletedCached());
  EXPECT_EQ(CurrentProfileName(), "Ann");
  EXPECT_EQ(CurrentProfile().difficulty, -1);
  EXPECT_NE(screen->GetDifficultyDialog(), nullptr);
}

// The store address is the content's: read from its properties, and nothing
// is opened when they name none. The usage log tells of a page only when
// something could open it.
TEST_F(MainScreenTest, TheStoreLinkOpensTheAddressOfTheContentsProperties) {
  struct Case {
    const char* props;
    bool opens;
    std::vector<std::string> urls;
    bool logged;
  };
  const Case cases[] = {
      {"<SiblingProductURL text=\"https://shop.example.org/sibling\"/>",
       true,
       {"https://shop.example.org/sibling"},
       true},
      {"<SiblingProductURL text=\"https://shop.example.org/sibling\"/>",
       false,
       {"https://shop.example.org/sibling"},
       false},
      {"", true, {}, false},
  };
  StoreWithPlayer();
  Open();
  // The mounted folder starts without this directory, and the log needs it to be written.
  std::filesystem::create_directories(folder.root / "data" / "AmberLantern2");  // the usage log's folder
  // AppProperties points at a local object during each pass. The old pointer is put back before
  // that object goes out of scope, and before the checks.
  Tarn::AppProps* const saved = AppProperties;
  for (const Case& c : cases) {
    folder.Write("res/properties/properties_common.xml",
                 std::string("<App.Properties><Props>") + c.props + "</Props></App.Properties>");
    Tarn::AppProps props;
    ASSERT_TRUE(props.LoadFile("res/properties/properties_common.xml"));
    AppProperties = &props;
    host.urls.clear();
    host.opens = c.opens;
    // The old log is closed before it is removed and a new one is opened, so a row cannot find the
    // line of an earlier row. Closing again after the press finishes the file before it is read.
    crossad::CloseUsageLog();  // this run's log starts anew
    kdRemove(crossad::kUsageLogPath);
    crossad::OpenUsageLog();
    screen->ButtonDepress(kMenuIdSiblingProduct);
    crossad::CloseUsageLog();
    AppProperties = saved;
    // In the second row the address is tried but nothing can open it: it appears in urls and not
    // in the log.
    EXPECT_EQ(host.urls, c.urls) << c.props;
    std::string log;
    ReadDataFile(crossad::kUsageLogPath, &log, 1 << 20);
    EXPECT_EQ(log.find("sys('https://shop.example.org/sibling')\n") != std::string::npos, c.logged)
        << c.props << " " << c.opens << ": " << log;
  }
}

// "Tell a friend" hands the system a mail made of the texts of the
// cross-promotion configuration that the demo content ships.
TEST_F(MainScreenTest, TellAFriendMailsTheTextsOfTheDemoContent) {
  std::ifstream shipped(AL_IN_BUILD("content/crossad/config-com.vlmr.aml2.txt"));
  ASSERT_TRUE(shipped) << "the demo content ships no cross-promotion configuration";
  // The file name carries the application id, so the copy in the mounted folder is found only
  // while the id set on the next line is in force.
  folder.Write("crossad/config-com.vlmr.aml2.txt", std::string(std::istreambuf_iterator<char>(shipped), {}));
  crossad::SetApplicationId("com.vlmr.aml2");
  StoreWithPlayer();
  Open();
  // Has to exist before the press in order to catch the address.
  al_test::RecordedUrls opened;
  screen->ButtonDepress(kMenuIdTellAFriend);
  // The id is put back before the checks, so a failed ASSERT cannot leave it set for later tests.
  crossad::SetApplicationId("null");
  ASSERT_EQ(opened.Get().size(), 1u);
  // Everything but letters is escaped in the two texts, even the hyphen as %2D and the full stop
  // as %2E.
  EXPECT_EQ(opened.Get().back(),
            "mailto:?subject=Come%20and%20play%20Amber%20Lantern&body=I%20am%20exploring%20the%20rooms%20of%20"
            "Amber%20Lantern%2C%20a%20hidden%2Dobject%20adventure%2E%20Try%20it%20too%21");
}

TEST_F(MainScreenTest, CreditsOpenAsAChildAndBackClosesThem) {
  StoreWithPlayer();
  Open();
  screen->ButtonDepress(kMenuIdCredits);
  ASSERT_NE(screen->GetCreditsScreen(), nullptr);
  EXPECT_TRUE(screen->HasWidget(screen->GetCreditsScreen()));
  // Back is handled by the main screen, not by the credits, and it also brings the menu back.
  screen->ButtonDepress(kMenuIdCreditsBack);
  EXPECT_EQ(screen->GetCreditsScreen(), nullptr);
  EXPECT_TRUE(screen->GetMenu()->IsShown());
}

TEST_F(MainScreenTest, TheBoardOfTheMainMenuBuildsTheScene) {
  // Written before Open, which reads the board. Animations and particle systems are mixed here to
  // show that each kind keeps its order from the file.
  folder.Write("res/mainmenu/board.xml",
               "<Board><Anima path=\"res/mainmenu/sky\"/><PSystem id=\"PS_A\"/>"
               "<Anima path=\"res/mainmenu/cloud\"/><PSystem id=\"PS_B\"/></Board>");
  StoreWithPlayer();
  Open();
  EXPECT_EQ(host.animas, (std::vector<std::string>{"res/mainmenu/sky", "res/mainmenu/cloud"}));
  // The cursor effect is looked up last, after the systems of the board.
  EXPECT_EQ(host.looked, (std::vector<std::string>{"PS_A", "PS_B", "PS_MOUSE_CURSOR"}));
  // The scene root holds the particle group after the animations.
  ASSERT_EQ(screen->GetSceneRoot()->children.size(), 1u);
}

TEST_F(MainScreenTest, WithoutTheCursorEffectTheScreenRunsWithoutIt) {
  StoreWithPlayer();
  Open();
  EXPECT_EQ(screen->GetCursorEmitter(), nullptr);
  screen->MouseMove(100, 100);
  // The target lies 18 to the right of the pointer and 20 below it, and it is kept even when there
  // is no emitter to follow it.
  EXPECT_EQ(screen->GetCursorTarget().x, 118.0f);
  EXPECT_EQ(screen->GetCursorTarget().y, 120.0f);
  for (int i = 0; i < 400; ++i) screen->UpdateF(1.0f);
  EXPECT_EQ(screen->GetState(), MainScreen::kActive);
}

// The application's draw of its scene group steps the particle systems, in
// place; the screen's own update does not step them a second time.
TEST_F(MainScreenTest, TheParticleSystemsAreSteppedOnlyWhereTheyAreDrawn) {
  StoreWithPlayer();
  host.withCursor = true;
  host.cursor.rate = 50.0f;
  Open();
  Orix::SGxPSys* emitter = screen->GetCursorEmitter();
  ASSERT_NE(emitter, nullptr);
  const float clock = emitter->clock;
  // Fifty units of updates must leave the clock exactly as it was. Stepping it here as well would
  // run the effects at double speed once they are drawn.
  for (int i = 0; i < 5; ++i) screen->UpdateF(10.0f);
  EXPECT_EQ(emitter->clock, clock);
  Orix::DrawSortVisitor sort;
  sort.Begin(0.1f, {0, 0, 480, 320});
  host.group->Accept(sort);
  // Visiting the scene is enough to step the systems, so the collected draws are dropped without
  // being rendered.
  sort.Reset();
  EXPECT_NE(emitter->clock, clock);
}

TEST_F(MainScreenTest, TheCursorEffectFollowsThePointer) {
  StoreWithPlayer();
  host.withCursor = true;
  Open();
  Orix::SGxPSys* emitter = screen->GetCursorEmitter();
  ASSERT_NE(emitter, nullptr);
  // The emitter waits above the screen until the pointer first moves.
  EXPECT_EQ(emitter->position.x, 512.0f);
  EXPECT_EQ(emitter->position.y, -200.0f);
  screen->MouseMove(100, 100);
  // An elapsed time of 0 still does one following step. The emitter was at rest, so only the
  // second term counts: 0.8 * -394 = -315.2 across and 0.8 * 320 = 256 down.
  screen->UpdateF(0.0f);
  // Fast following: v = 0.69 v + 0.8 d, d from the emitter to (118, 120).
  EXPECT_FLOAT_EQ(emitter->velocity.x, 0.8f * (118.0f - 512.0f));
  EXPECT_FLOAT_EQ(emitter->velocity.y, 0.8f * (120.0f + 200.0f));

  // Near its target with the finger still past 2 s, the emitter wanders: a
  // new target in the wandering area once it moves towards the old one, and
  // none while it moves away from it.
  const struct {
    const char* what;
    Vector2 velocity;
    bool newTarget;
  } cases[] = {{"moving towards it", {5.0f, 3.0f}, true},
               {"moving away across", {-5.0f, 3.0f}, false},
               {"moving away down", {5.0f, -3.0f}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the target to (118, 120) in each pass, since the first row replaces it. From (110,
    // 115) the way there is (8, 5), so a velocity of (5, 3) approaches on both axes, while a
    // negative part on either one counts as moving away.
    screen->MouseMove(100, 100);
    emitter->position = {110.0f, 115.0f};
    emitter->velocity = c.velocity;
    screen->UpdateF(250.0f);
    const Vector2 target = screen->GetCursorTarget();
    EXPECT_EQ(target.x != 118.0f || target.y != 120.0f, c.newTarget) << target.x << ", " << target.y;
    if (!c.newTarget) continue;
    // The area is that of the small screen's layout: x from 70 up to but not including 409, y from
    // 62 up to but not including 257.
    EXPECT_TRUE(target.x >= 70.0f && target.x < 70.0f + 339.0f) << target.x;
    EXPECT_TRUE(target.y >= 62.0f && target.y < 62.0f + 195.0f) << target.y;
  }
}

}  // namespace
