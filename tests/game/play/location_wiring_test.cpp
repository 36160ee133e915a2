// The played location's wiring to the character dialogs, the aquarium, the
// goal window and the upgrade panel, over a small location of its own: the
// dialogs read the location's own texts and object states, the level's fish
// swim with its updates (not while paused), the in-game menu opens the goal
// window and its button closes it, diamonds and the two board animations
// reach the panel. Also the game board's cursor and hover rules, the level
// cross-fade and the skip-puzzle button's fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "engine/game_cpu.h"
#include "engine/game_events.h"
#include "engine/generator.h"
#include "engine/loading_progress.h"
#include "engine/particle_compiler.h"
#include "framework/app_base.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/content_errors.h"
#include "game/app/debug_commands.h"
#include "game/app/developer_mode.h"
#include "game/app/game_app.h"
#include "game/app/game_app_event.h"
#include "game/app/game_objects_desc.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/app/settings.h"
#include "game/play/board_loading.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/play/task_list.h"
#include "game/screens/filling_button.h"
#include "game/screens/goal_window.h"
#include "game/screens/menus.h"
#include "game/screens/review_window.h"
#include "framework/graphics.h"
#include "tests/game/play/location_test_support.h"
#include "tests/framework/gl_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure><Location path="Wired"/></GameStructure>)xml";
constexpr char kLocation[] = R"xml(<Location><Levels>
  <Level path="Hall"/><Level path="Lid" Puzzle="" Popup=""/><Level path="Attic"/>
</Levels></Location>)xml";
// The hall: a lamp to find, a pointer of its own, two fish of one kind.
constexpr char kHallBoard[] = R"xml(<Board rect="0,0,1024,768" goal_text="GOAL" CursorID="3">
  <Anima path="lamp" name="Lamp" pos="300,300,10" image_dummy="40,40"/>
  <Anima path="door" name="Door" pos="700,300,10" image_dummy="40,80"/>
  <Anima path="gem" name="Gem" pos="100,650,10" image_dummy="20,20"/>
  <PSystem path="motes" rect="400,600,200,40" z="20"/>
</Board>
<Level_Board><Aquarium><FishDefinitions>
  <FishDef id="1"><Animation path="fish" pathturn="fish_turn" cols="4" rows="1" colsturn="4" rowsturn="1" fps="8"/></FishDef>
</FishDefinitions><AreaDefinitions>
  <AreaDef rect="100,500,600,100" z="1,3"><Fish id="1" number="2,2"/></AreaDef>
</AreaDefinitions></Aquarium></Level_Board>)xml";
constexpr char kHallObjects[] = R"xml(<GameObjects><FreeObj path="Lamp" popup="LAMP"/><JumpObj path="Door" level="Lid"/>
  <GUIObj path="Gem"/></GameObjects>)xml";
constexpr char kPlainBoard[] = R"xml(<Board rect="212,134,600,500"/>)xml";
constexpr char kNoObjects[] = R"xml(<GameObjects/>)xml";

constexpr char kDialogStrings[] = R"xml(<StringTable NotFoundString="..." EmptyString="">
  <String id="DLG_HELLO" text="Hello from the wired house."/>
</StringTable>)xml";
constexpr char kHello[] = "res/locations/Wired/Dialogs/hello.xml";
constexpr char kHelloBody[] = R"xml(<Dialog><Character id="a" path="A"/>
  <Speaker id="a" time_transition="0.5"><Text text="DLG_HELLO" time="2"/></Speaker>
</Dialog>)xml";
constexpr char kLampDialog[] = "res/locations/Wired/Dialogs/lamp.xml";
constexpr char kLampBody[] = R"xml(<Dialog CheckObjectToBeAlive="Lamp"><Character id="a" path="A"/>
  <Speaker id="a"><Text text="DLG_HELLO" time="2"/></Speaker>
</Dialog>)xml";
constexpr char kBeltPackItems[] = R"xml(<BeltPackItems><Item id="OBJ_KEY" location="Wired"/>
  <Item id="OBJ_bolt" location="Wired"/><Item id="OBJ_rope" location="Wired"/></BeltPackItems>)xml";
constexpr char kSkins[] = R"xml(<Skins><Skin Name="One"><Diamond Pos="512,384"/><Diamond Pos="0,0"/></Skin></Skins>)xml";

class LocationWiringTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/locations/Wired/Location.xml", kLocation);
    folder.Write("res/locations/Wired/Hall/board.xml", kHallBoard);
    folder.Write("res/locations/Wired/Hall/gameobjects.xml", kHallObjects);
    for (const char* level : {"Lid", "Attic"}) {
      folder.Write(std::string("res/locations/Wired/") + level + "/board.xml", kPlainBoard);
      folder.Write(std::string("res/locations/Wired/") + level + "/gameobjects.xml", kNoObjects);
    }
    folder.Write("res/strings/Wired.str.xml", R"xml(<StringTable><String id="LAMP" text="A lamp"/></StringTable>)xml");
    folder.Write("res/strings/Dialogs/Location_Wired.str.xml", kDialogStrings);
    folder.Write(kHello, kHelloBody);
    folder.Write(kLampDialog, kLampBody);
    folder.Write("res/guis/Skins.xml", kSkins);
    folder.Write("res/locations/BeltPackItems.xml", kBeltPackItems);
    folder.Write("res/locations/Wired/Hall/motes.xml", R"xml(<ParticleSystem>
  <Params EmitterType="rectangle" Rate="6" ParticleLifeTime="4" Size="2" Speed="6"/>
</ParticleSystem>)xml");
    Orix::InstallParticleSystemCompiler();  // as the game does at start-up
    LoadLocations();
    board = std::make_unique<Game_Board>("Wired", progress);
    location = board->GetLocationBoard();
    ASSERT_NE(location->CurrentLevel(), nullptr);
    hall = location->CurrentLevel();
  }
  void TearDown() override {
    if (board && board->GetParent()) board->GetParent()->RemoveWidget(board.get());
    board.reset();
    locationtest::LocationTestBase::TearDown();
  }

  std::unique_ptr<Game_Board> board;
  LocationBoard* location = nullptr;
  Level_Board* hall = nullptr;
};

TEST_F(LocationWiringTest, DialogsReadTheLocationsOwnTextsAndObjectStates) {
  GameDialog::DialogManager& dialogs = *location->GetDialogManager();
  EXPECT_EQ(location->GetLocationDirectory(), "res/locations/Wired/");
  ASSERT_TRUE(location->StartDialog(kHello, false));
  const auto& texts = dialogs.GetCurrentDialog()->GetDescription().speakers.at(0).texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Hello from the wired house.");
  EXPECT_TRUE(board->IsHudLocked());  // a started dialog locks the display
  dialogs.Skip(true);

  // The dialog waits on the lamp, named without its level: dropped once found.
  GameObjectNormal& lamp = *hall->GetNormalObjects().at(0);
  EXPECT_EQ(location->GetObjectState("Lamp"), GameObjectNormal::kActive);
  EXPECT_EQ(location->GetObjectState("Hall.Lamp"), GameObjectNormal::kActive);
  EXPECT_EQ(location->GetObjectState("Nothing"), 0);
  lamp.SetState(GameObjectNormal::kFound);
  for (int frame = 0; frame < 20; ++frame) location->UpdateF(10.0f);  // the skipped dialog leaves
  int status = -1;
  EXPECT_FALSE(dialogs.TryStartDialog(kLampDialog, false, &status));
  EXPECT_EQ(status, GameDialog::DialogManager::kDropped);

  // The dialogs see the item the player holds on the pointer, and none once it is back.
  EXPECT_EQ(location->GetHeldItemId(), "");
  ASSERT_TRUE(locationtest::HoldItem(*board, 0));
  EXPECT_EQ(location->GetHeldItemId(), "OBJ_KEY");
  board->ReturnHeldItem(0);
  EXPECT_EQ(location->GetHeldItemId(), "");
}

// A dialog file that cannot be loaded is reported once and not read again
// however often it is asked for; an optional dialog whose file is absent
// starts nothing and is not reported, and one that is there starts.
TEST_F(LocationWiringTest, AnUnloadableDialogIsReportedOnceAndAnAbsentOptionalOneNever) {
  folder.Write("res/locations/Wired/Dialogs/broken.xml", "<Dialog><Speaker id=");
  const struct {
    const char* path;
    bool optional;
    int reports;
  } cases[] = {{"res/locations/Wired/Dialogs/missing.xml", false, 1},
               {"res/locations/Wired/Dialogs/broken.xml", false, 1},
               {"res/locations/Wired/Dialogs/broken.xml", true, 0},  // already known
               {"res/locations/Wired/Hall/Dialogs/dialog_Lamp_die.xml", true, 0},
               {"res/locations/Wired/Hall/Dialogs/dialog_end.xml", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int before = ContentErrorCount();
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(location->StartDialog(c.path, true, c.optional));
    EXPECT_EQ(ContentErrorCount() - before, c.reports);
  }
  EXPECT_TRUE(location->StartDialog(kHello, false, true));
}

TEST_F(LocationWiringTest, TheHallsFishSwimWithItsUpdatesButNotWhilePaused) {
  FishManager* aquarium = hall->GetAquarium();
  ASSERT_NE(aquarium, nullptr);
  ASSERT_EQ(aquarium->children.size(), 2u);
  const auto& parts = hall->GetSceneGroup()->children;
  EXPECT_NE(std::find(parts.begin(), parts.end(), Orix::SGxNodePtr(aquarium)), parts.end());
  const auto fish = [&](size_t i) { return static_cast<Fish*>(aquarium->children[i].get()); };
  const float startX = fish(0)->x;
  for (int frame = 0; frame < 10; ++frame) hall->UpdateF(10.0f);
  EXPECT_NE(fish(0)->x, startX);  // sailing from the first second on

  location->pauseCount = 1;
  const float pausedX = fish(0)->x;
  for (int frame = 0; frame < 10; ++frame) hall->UpdateF(10.0f);
  EXPECT_EQ(fish(0)->x, pausedX);
  location->pauseCount = 0;
}

TEST_F(LocationWiringTest, NoticesWaitWhileADialogShowsPausedOrNot) {
  AchievementManager* achievements = AchievementManager::Instance();
  ASSERT_NE(achievements, nullptr);
  GameDialog::DialogManager& dialogs = *location->GetDialogManager();
  const auto updateDialogs = [&dialogs] {
    for (int frame = 0; frame < 20 && dialogs.IsBusy(false); ++frame) {
      Stage::ModalFlags flags;
      flags.underFlags = Stage::kWidgetFlagUpdate;
      dialogs.UpdateFAll(&flags, 10.0f);
    }
  };
  location->pauseCount = 1;
  ASSERT_TRUE(location->StartDialog(kHello, false));
  hall->UpdateF(10.0f);
  EXPECT_TRUE(achievements->NoticeHeld());
  // Ended, the dialog goes only once the location plays: a paused location
  // holds its dialogs still.
  dialogs.Skip(true);
  updateDialogs();
  EXPECT_TRUE(dialogs.IsBusy(false));
  location->pauseCount = 0;
  updateDialogs();
  ASSERT_FALSE(dialogs.IsBusy(false));
  location->pauseCount = 1;
  hall->UpdateF(10.0f);
  EXPECT_FALSE(achievements->NoticeHeld());  // told to the notices while paused too
  location->pauseCount = 0;
}

TEST_F(LocationWiringTest, AnUnnamedParticleSystemRunsInTheBackLayer) {
  ASSERT_NE(hall->GetBackLayer(), nullptr);
  ASSERT_EQ(hall->GetBackLayer()->children.size(), 1u);
  EXPECT_TRUE(hall->GetNamedParticles().empty());
  const auto& parts = hall->GetSceneGroup()->children;
  const auto at = [&](Orix::SGxNode* node) { return std::find(parts.begin(), parts.end(), Orix::SGxNodePtr(node)); };
  // The layers lie between the board's animations and the fish.
  EXPECT_LT(at(hall->GetBackLayer()), at(hall->GetFrontLayer()));
  EXPECT_LT(at(hall->GetFrontLayer()), at(hall->GetAquarium()));
}

TEST_F(LocationWiringTest, TheMenusGoalEntryOpensTheGoalWindowAndItsButtonClosesIt) {
  Stage::WidgetManager& root = *app.GetWidgetManager();
  root.AddWidget(board.get());
  Gui_Board& hud = *board->GetHud();
  hud.ShowMenu(true);
  ASSERT_NE(hud.GetMenu(), nullptr);
  hud.GetMenu()->ButtonDepress(kMenuIdGoal);
  GoalWnd* goal = board->GetGoalWindow();
  EXPECT_TRUE(root.HasWidget(goal));
  EXPECT_FALSE(hud.GetMenu()->IsShown()) << "the menu steps aside";
  EXPECT_EQ(goal->GetGoalText(), board->GetGoalText());
  goal->ButtonDepress(GoalWnd::kButtonClose);
  EXPECT_FALSE(root.HasWidget(goal));
  EXPECT_TRUE(hud.GetMenu()->IsShown()) << "and comes back";
  hud.GetMenu()->ButtonDepress(kMenuIdGoal);  // and again, the same window
  EXPECT_EQ(board->GetGoalWindow(), goal);
  EXPECT_TRUE(root.HasWidget(goal));
  hud.ShowMenu(false);
}

TEST_F(LocationWiringTest, DiamondsAndTheFinalAnimationsReachTheUpgradePanel) {
  CUpgradeGUI& panel = *board->GetUpgradePanel();
  board->OnDiamondPicked(100.0f, 100.0f);
  EXPECT_EQ(panel.GetCollected(), 1);
  board->OnAnimaFinished("some.other");
  EXPECT_FALSE(panel.IsComplete());
  board->OnAnimaFinished(Game_Board::kFinalPuzzleAnima);
  EXPECT_TRUE(panel.IsComplete());
  EXPECT_EQ(panel.GetCollected(), 2);
  board->OnAnimaFinished(Game_Board::kWinAnima);
  for (const CUpgradeGUI::Diamond& diamond : panel.GetSkins().at(0).diamonds)
    EXPECT_EQ(diamond.state, CUpgradeGUI::kRemoved);
  // Leaving the location keeps the collection in the profile.
  board->Shutdown();
  EXPECT_EQ(CurrentProfile().upgrade.flag, 1);
}

// The application's events reach the location it plays: a finished dialog
// is remembered and the task list hears of it; a found mark finds the active
// board's objects of that name.
TEST_F(LocationWiringTest, FinishedDialogsAndFoundMarksReachThePlayedLocation) {
  folder.Write("res/locations/Wired/TaskList.xml",
               std::string(R"xml(<TaskList><Task text="T_HELLO" born=")xml") + kHello + R"xml(" die="Hall.Lamp"/></TaskList>)xml");
  board.reset();
  app.SetGameBoardFactory(&Game_Board::Create);
  app.CreateGameBoard("Wired", progress);
  auto* played = dynamic_cast<Game_Board*>(app.GetGameBoard());
  ASSERT_NE(played, nullptr);
  ASSERT_TRUE(played->GetTaskList().Load("res/locations", "Wired"));
  ASSERT_EQ(played->GetTaskList().GetTasks().size(), 1u);

  const std::string path = kHello;
  Orix::GameAppEvent finished{Orix::GameAppEvent::kDialogFinished, &path};
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(finished);
  EXPECT_EQ(played->GetTaskList().GetTasks()[0].state, TaskList::kBorn);
  const std::vector<LocationEvents>& events = CurrentProfile().events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].events, std::vector<std::string>{kHello});

  GameObjectNormal& lamp = *played->GetLocationBoard()->CurrentLevel()->GetNormalObjects().at(0);
  const PooledString other("Hall.Door");
  Orix::GameAppEvent notLamp{Orix::GameAppEvent::kMarkFound, &other};
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(notLamp);
  EXPECT_EQ(lamp.GetState(), GameObjectNormal::kActive);
  const PooledString name("Hall.Lamp");
  Orix::GameAppEvent mark{Orix::GameAppEvent::kMarkFound, &name};
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(mark);
  EXPECT_EQ(lamp.GetState(), GameObjectNormal::kFound);
}

// The review window, open when the location's completion starts (the game's
// completion or the in-game menu's way back to the main menu), closes: the
// completed level plays out unhidden.
TEST_F(LocationWiringTest, TheLocationsCompletionClosesAnOpenReviewWindow) {
  board.reset();
  app.SetGameBoardFactory(&Game_Board::Create);
  app.CreateGameBoard("Wired", progress);
  auto* played = dynamic_cast<Game_Board*>(app.GetGameBoard());
  ASSERT_NE(played, nullptr);
  const struct {
    const char* what;
    std::function<void()> complete;
  } cases[] = {{"the location completed by play", [&] { played->GetLocationBoard()->CompleteLocation(); }},
               {"the way back to the main menu", [&] { played->CompleteLocation(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowReviewWnd();
    ASSERT_TRUE(IsReviewWndShown());
    c.complete();
    EXPECT_FALSE(IsReviewWndShown());
    EXPECT_EQ(played->GetLocationBoard()->CurrentLevel()->GetEffects()->kind, BoardFX::kCompleted);
  }
}

// The developer's commands that give test items and fill the buttons act on
// the played location.
TEST_F(LocationWiringTest, TheDevelopersCommandsGiveBoltsAndFillTheButtons) {
  SetDeveloperMode(true);
  Orix::GameCPU dispatcher;
  ASSERT_TRUE(RegisterDebugCommands(dispatcher, &app, {}));
  board.reset();
  app.SetGameBoardFactory(&Game_Board::Create);
  app.CreateGameBoard("Wired", progress);
  auto* played = dynamic_cast<Game_Board*>(app.GetGameBoard());
  ASSERT_NE(played, nullptr);
  const auto send = [](const char* text) {
    Orix::Generator<Orix::Game::Command>::Instance().Send(Orix::Game::Command{text});
  };
  const auto bolts = [] {
    int count = 0;
    for (const InventoryEntry& entry : CurrentProfile().inventory) count += entry.item == 1 ? entry.count : 0;
    return count;
  };
  send("cm:level.add_apply1");
  EXPECT_EQ(bolts(), 1);
  send("cm:level.add_apply2");
  EXPECT_EQ(bolts(), 15);

  CFillingButton* hint = played->GetHud()->GetHintButton();
  ASSERT_NE(hint, nullptr);
  hint->SetFillTime(30.0f);
  hint->SetElapsed(0.0f);
  played->GetLocationBoard()->TogglePopup(0);  // the puzzle close-up with its skip button
  Level_Board* lid = played->GetLocationBoard()->CurrentPopup();
  ASSERT_NE(lid, nullptr);
  auto* skip = dynamic_cast<CFillingButton*>(lid->GetSkipButton());
  ASSERT_NE(skip, nullptr);
  skip->SetFillTime(60.0f);
  skip->SetElapsed(0.0f);
  ASSERT_FALSE(skip->IsFull());
  send("cm:location.fillHint");
  EXPECT_TRUE(hint->IsFull());
  EXPECT_TRUE(skip->IsFull());
  UnregisterDebugCommands(dispatcher);
  SetDeveloperMode(false);
}

// The game board with the belt pack's sounds written down instead of played.
class SoundRecordingBoard : public Game_Board {
 public:
  using Game_Board::Game_Board;
  std::vector<std::string> sounds;

 protected:
  void PlayBeltPackSound(const char* id) override { sounds.push_back(id); }
};

// The held item follows the pointer; taking it, dragging it over two other
// items (not over its own slot) and dropping it sound, and the heads-up
// display is locked while it is held.
// A dialog with nothing to show ends on the update it starts in; the
// display it locked is unlocked all the same.
TEST_F(LocationWiringTest, ADialogWithNothingToShowLeavesTheDisplayUnlocked) {
  const std::string silent = "res/locations/Wired/Dialogs/silent.xml";
  folder.Write(silent, R"xml(<Dialog><Character id="a" path="A"/></Dialog>)xml");
  ASSERT_TRUE(location->StartDialog(silent, false));
  EXPECT_TRUE(board->IsHudLocked());
  for (int frame = 0; frame < 3; ++frame) {
    Stage::ModalFlags flags;
    flags.underFlags = Stage::kWidgetFlagUpdate;
    location->GetDialogManager()->UpdateFAll(&flags, 10.0f);
    location->UpdateF(10.0f);
  }
  EXPECT_FALSE(location->GetDialogManager()->IsBusy(false));
  EXPECT_FALSE(board->IsHudLocked());
}

TEST_F(LocationWiringTest, TheHeldItemFollowsThePointerSoundsAndLocksTheDisplay) {
  board.reset();
  SoundRecordingBoard played("Wired", progress);
  Orix::BeltPackWidget& beltPack = *played.GetBeltPack();
  for (int32_t item = 0; item < 3; ++item) EditCurrentProfile().inventory.push_back({item, 1});
  for (int frame = 0; frame < 300 && (beltPack.IsBusy() || beltPack.Slots().At(2) == nullptr); ++frame)
    beltPack.UpdateF(5.0f);
  Stage::WidgetManager& manager = *app.GetWidgetManager();
  const auto pointAt = [&](float x, float y) {
    manager.MouseMove(static_cast<int>(x), static_cast<int>(y));
    played.UpdateF(1.0f);
  };
  const auto slotOnScreen = [&](int32_t slot) {
    return beltPack.Slots().ScreenPosition(*beltPack.Slots().At(slot));
  };
  pointAt(240.0f, 100.0f);
  EXPECT_TRUE(played.sounds.empty());
  beltPack.SetHeld(0);
  pointAt(250.0f, 110.0f);
  EXPECT_EQ(played.sounds, std::vector<std::string>{"SOUND_BELTPACK_APPLY_TAKEN"});
  EXPECT_TRUE(played.IsHudLocked());
  const Vector3 at = beltPack.HeldNode()->pos;
  EXPECT_EQ(at.x, 250.0f);
  EXPECT_EQ(at.y, 110.0f);

  for (int32_t slot : {1, 2, 0}) pointAt(slotOnScreen(slot).x, slotOnScreen(slot).y);
  EXPECT_EQ(played.sounds, (std::vector<std::string>{"SOUND_BELTPACK_APPLY_TAKEN", "SOUND_BELTPACK_APPLY_OVER",
                                                     "SOUND_BELTPACK_APPLY_OVER"}));
  beltPack.SetHeld(-1);
  played.UpdateF(1.0f);
  EXPECT_EQ(played.sounds.back(), "SOUND_BELTPACK_APPLY_DROPPED");
  EXPECT_FALSE(played.IsHudLocked());
}

// Every way a held belt-pack item ends sounds once, its own sound: used up,
// nothing of the belt pack's (what it was used on sounds); sent home by the
// board, dropped by a press on the belt pack, let go as the in-game menu
// opens, or as the window loses the focus (which opens the menu), the drop.
TEST_F(LocationWiringTest, EachEndOfAHeldItemSoundsOnceItsOwnSound) {
  board.reset();
  app.SetGameBoardFactory([](const std::string& name, Orix::LoadingProgress& progress) -> PlayedLocation* {
    return new SoundRecordingBoard(name, progress);
  });
  app.CreateGameBoard("Wired", progress);
  auto* played = dynamic_cast<SoundRecordingBoard*>(app.GetGameBoard());
  ASSERT_NE(played, nullptr);
  Stage::WidgetManager& manager = *app.GetWidgetManager();
  manager.AddWidget(played);  // the in-game menu opens only over a shown display
  Orix::BeltPackWidget& beltPack = *played->GetBeltPack();
  Gui_Board& hud = *played->GetHud();
  const auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      beltPack.UpdateF(5.0f);
      played->UpdateF(1.0f);
    }
  };
  const std::string dropped = "SOUND_BELTPACK_APPLY_DROPPED";
  const struct {
    const char* end;
    std::function<void()> ends;
    std::vector<std::string> heard;
  } cases[] = {
      {"used", [&] { played->UseHeldItem(); }, {}},
      {"used through the board's return", [&] { played->ReturnHeldItem(-1); }, {}},
      {"sent home", [&] { played->ReturnHeldItem(0); }, {dropped}},
      {"dropped by a press on its slot",
       [&] {
         const Vector2 slot = beltPack.Slots().ScreenPosition(*beltPack.Slots().At(0));
         beltPack.MouseButtonDown(static_cast<int>(slot.x) - beltPack.GetX(),
                                  static_cast<int>(slot.y) - beltPack.GetY(), 0, 1);
       },
       {dropped}},
      {"the in-game menu", [&] { hud.ShowMenu(true); }, {dropped}},
      {"the focus lost", [&] { app.LostFocus(); }, {dropped}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    hud.ShowMenu(false);
    app.GotFocus();
    EditCurrentProfile().inventory = {{0, 1}};
    for (int frame = 0; frame < 300 && (beltPack.IsBusy() || beltPack.Slots().At(0) == nullptr); ++frame)
      frames(1);
    beltPack.SetHeld(0);
    ASSERT_EQ(beltPack.GetHeldIndex(), 0);
    frames(2);
    ASSERT_EQ(played->sounds, std::vector<std::string>{"SOUND_BELTPACK_APPLY_TAKEN"});
    played->sounds.clear();
    c.ends();
    frames(20);
    EXPECT_EQ(beltPack.GetHeldIndex(), -1);
    EXPECT_EQ(played->sounds, c.heard);
    played->sounds.clear();
  }
  hud.ShowMenu(false);
  manager.RemoveWidget(played);
  app.CloseGameBoard();
  app.ProcessSafeDeleteList();
}

// A popup's view point is the point on the screen: a release over the belt
// pack is seen there, not one popup offset further.
TEST_F(LocationWiringTest, APopupSeesThePointerOverTheBeltPackWhereItIs) {
  location->TogglePopup(0);
  Level_Board* popup = location->CurrentPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_GT(popup->GetX(), 0);
  const Orix::BeltPackWidget& beltPack = *board->GetBeltPack();
  const int x = beltPack.GetX() + beltPack.GetWidth() / 2, y = beltPack.GetY() + beltPack.GetHeight() / 2;
  popup->MouseMove(x - popup->GetX(), y - popup->GetY());
  EXPECT_TRUE(popup->IsOverBeltPack());
  popup->MouseMove(x + beltPack.GetWidth() - popup->GetX(), y - popup->GetY());
  EXPECT_FALSE(popup->IsOverBeltPack());
}

// A diamond lying in a level is collected by the played location's upgrade
// panel when it is found.
TEST_F(LocationWiringTest, AFoundDiamondReachesThePlayedLocationsUpgradePanel) {
  board.reset();
  app.SetGameBoardFactory(&Game_Board::Create);
  app.CreateGameBoard("Wired", progress);
  auto* played = dynamic_cast<Game_Board*>(app.GetGameBoard());
  ASSERT_NE(played, nullptr);
  GameObjectNormal& gem = *played->GetLocationBoard()->CurrentLevel()->GetNormalObjects().at(2);
  ASSERT_EQ(gem.GetKind(), kGUIObj);
  EXPECT_EQ(played->GetUpgradePanel()->GetCollected(), 0);
  gem.OnFound();
  EXPECT_EQ(played->GetUpgradePanel()->GetCollected(), 1);
}

TEST_F(LocationWiringTest, CursorIdsOfTheBoard) {
  const struct {
    const char* id;
    int cursor;
  } cases[] = {{"", 0}, {"3", 3}, {"12", 12}, {"-1", 0}, {"-2", 0}, {"13", 0}, {"-7", 0}, {"x", 0}, {"0x2", 2}};
  for (const auto& c : cases) EXPECT_EQ(Game_Board::CursorForBoard(c.id), c.cursor) << c.id;

  EXPECT_EQ(board->ChooseCursor(), 3);  // the hall's own
  location->pauseCount = 1;
  EXPECT_EQ(board->ChooseCursor(), 0);
  location->pauseCount = 0;
  board->UpdateF(1.0f);
  EXPECT_EQ(app.GetCursor(), 3);
  app.SetCursor(Stage::AppBase::kCursorCustom);  // never replaced by the board
  board->UpdateF(1.0f);
  EXPECT_EQ(app.GetCursor(), Stage::AppBase::kCursorCustom);
}

// The hall, in the widget tree, took a tap where nothing of it lies: an
// object's label answers a press the board took (the hall shown under the
// resting pointer labels nothing until then).
void HallTookATap(GameApp& app, Game_Board& board) {
  Stage::WidgetManager& manager = *app.GetWidgetManager();
  if (board.GetParent() == nullptr) manager.AddWidget(&board);
  const Stage::Point2f empty = Stage::GetViewMatrix().MulPoint(Stage::Point2f{512.0f, 420.0f});
  manager.MouseDown(static_cast<int>(empty.x), static_cast<int>(empty.y), 1);
  manager.MouseUp(static_cast<int>(empty.x), static_cast<int>(empty.y), 1);
}

TEST_F(LocationWiringTest, HoverTimeGrowsOverOneObjectAndStopsDuringAPinch) {
  HallTookATap(app, *board);
  GameObjectNormal* lamp = hall->GetNormalObjects().at(0).get();
  const BoardFXPtr& effects = hall->GetEffects();
  ASSERT_TRUE(effects);
  ASSERT_EQ(lamp->GetTooltipText(), "A lamp");
  effects->hovered = lamp;  // the plain hover has the popup text
  effects->topHovered = nullptr;
  board->UpdateF(10.0f);
  board->UpdateF(10.0f);
  EXPECT_EQ(board->GetHoveredObject(), lamp);
  EXPECT_FLOAT_EQ(board->hoverTime, 0.2f);
  hall->pinching = true;
  board->UpdateF(10.0f);
  EXPECT_EQ(board->GetHoveredObject(), nullptr);
  EXPECT_FLOAT_EQ(board->hoverTime, 0.0f);
  hall->pinching = false;
  board->UpdateF(10.0f);
  EXPECT_FLOAT_EQ(board->hoverTime, 0.1f);  // a new hover
}

TEST_F(LocationWiringTest, AnObjectsPopupShowsAfterItsDelayAndNotWhilePaused) {
  HallTookATap(app, *board);
  GameObjectNormal* lamp = hall->GetNormalObjects().at(0).get();
  lamp->description->popupDelay = 0.15f;
  hall->GetEffects()->hovered = lamp;
  board->UpdateF(10.0f);
  EXPECT_FALSE(board->IsHoverPopupShown());
  board->UpdateF(10.0f);
  EXPECT_TRUE(board->IsHoverPopupShown());
  location->pauseCount = 1;
  EXPECT_FALSE(board->IsHoverPopupShown());
  location->pauseCount = 0;
  hall->GetEffects()->hovered = nullptr;
  board->UpdateF(10.0f);
  EXPECT_FALSE(board->IsHoverPopupShown());
}

// An object's popup title keeps clear of the heads-up display's buttons, of
// the belt pack and of the fish's water, wherever the pointer rests near them.
TEST_F(LocationWiringTest, AnObjectsPopupKeepsClearOfTheButtonsAndTheBeltPack) {
  Gui_Board* hud = board->GetHud();
  ASSERT_NE(hud, nullptr);
  const Orix::BeltPackWidget& beltPack = *board->GetBeltPack();
  const std::vector<Stage::TRect<int>> keepClear = board->PopupKeepClear();
  const auto kept = [&](const Stage::TRect<int>& r) {
    for (const Stage::TRect<int>& clear : keepClear) {
      if (clear.x <= r.x && clear.y <= r.y && clear.x + clear.width >= r.x + r.width &&
          clear.y + clear.height >= r.y + r.height)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(kept(hud->GetMenuButton()->GetRect())) << "the Menu button";
  EXPECT_TRUE(kept(hud->GetHintButton()->GetRect())) << "the Hint button";
  EXPECT_TRUE(kept(beltPack.GetRect())) << "the belt pack";
  // The water the hall's fish swim in, as the view shows it.
  const Stage::Point2f waterFrom = Stage::GetViewMatrix().MulPoint(Stage::Point2f{100.0f, 500.0f});
  const Stage::Point2f waterTo = Stage::GetViewMatrix().MulPoint(Stage::Point2f{700.0f, 600.0f});
  EXPECT_TRUE(kept(Stage::TRect<int>(static_cast<int>(waterFrom.x), static_cast<int>(waterFrom.y),
                                     static_cast<int>(waterTo.x - waterFrom.x), static_cast<int>(waterTo.y - waterFrom.y))))
      << "the fish tank";
  const Stage::TRect<int> menu = hud->GetMenuButton()->GetRect();
  const Stage::TRect<int> pack = beltPack.GetRect();
  const struct {
    const char* where;
    float x, y;
  } pointers[] = {{"below the Menu button", static_cast<float>(menu.x + menu.width / 2),
                   static_cast<float>(menu.y + menu.height + 4)},
                  {"above the belt pack", static_cast<float>(pack.x + pack.width), static_cast<float>(pack.y - 4)}};
  for (const auto& pointer : pointers) {
    board->pointerX = pointer.x;
    board->pointerY = pointer.y;
    const int width = 80, height = 30;  // a title's size
    const PopupPlacement at = board->PlaceHoverPopup(width, height);
    EXPECT_FALSE(at.overlaps) << pointer.where;
    const Stage::TRect<int> popup(static_cast<int>(at.x) - width / 2, static_cast<int>(at.y) - height / 2, width,
                                  height);
    for (const Stage::TRect<int>& clear : keepClear) {
      EXPECT_FALSE(popup.x < clear.x + clear.width && clear.x < popup.x + popup.width &&
                   popup.y < clear.y + clear.height && clear.y < popup.y + popup.height)
          << pointer.where;
    }
  }
}

TEST_F(LocationWiringTest, TheGameBoardDimsOverASecondWhilePausedByAnythingButAPauseEvent) {
  location->pauseCount = 1;
  for (int frame = 0; frame < 5; ++frame) board->UpdateF(10.0f);
  EXPECT_NEAR(board->PauseDimAlpha(), 110, 1);  // half a second in
  for (int frame = 0; frame < 6; ++frame) board->UpdateF(10.0f);
  EXPECT_EQ(board->PauseDimAlpha(), Game_Board::kPauseDimAlpha);
  board->SetPausedFlag(true);  // the pause event's own pause does not dim here
  for (int frame = 0; frame < 11; ++frame) board->UpdateF(10.0f);
  EXPECT_EQ(board->PauseDimAlpha(), 0);
  location->pauseCount = 0;
}

TEST_F(LocationWiringTest, AJumpToALevelCrossFadesFromTheOldOneForHalfASecond) {
  location->GoToBoardByName("Attic");
  EXPECT_EQ(location->CurrentLevel()->BoardName(), "Attic");
  EXPECT_TRUE(location->fade.active);
  EXPECT_EQ(location->fade.previousLevel, 0);
  for (int frame = 0; frame < 5; ++frame) location->UpdateF(10.0f);
  EXPECT_NEAR(location->fade.elapsed, 0.5f, 1e-5f);
  EXPECT_TRUE(location->fade.active);
  // Held at the full time, it ends on the frame after reaching it.
  for (int frame = 0; frame < 2; ++frame) location->UpdateF(10.0f);
  EXPECT_FALSE(location->fade.active);
  EXPECT_EQ(location->fade.previousLevel, -1);
  // The level's own name again opens no level: it is no popup either.
  location->GoToBoardByName("Attic");
  EXPECT_FALSE(location->fade.active);
}

TEST_F(LocationWiringTest, ASolvedPopupClosesAndItsOpenerIsFound) {
  GameObjectNormal* lamp = hall->GetNormalObjects().at(0).get();
  GameObjectNormal* door = hall->GetNormalObjects().at(1).get();
  ASSERT_EQ(door->GetKind(), kJumpObj);
  const struct {
    GameObjectNormal* opener;  // given by the jump
    GameObjectNormal* found;
  } cases[] = {{lamp, lamp}, {nullptr, door}};  // without one, the jump object aiming at the popup
  for (const auto& c : cases) {
    location->GoToBoardByName("Lid", c.opener);
    Level_Board* popup = location->CurrentPopup();
    ASSERT_NE(popup, nullptr);
    location->UpdateF(1.0f);
    EXPECT_NE(location->CurrentPopup(), nullptr);  // not solved yet
    popup->solved = 1;
    location->UpdateF(1.0f);
    EXPECT_EQ(location->CurrentPopup(), nullptr);
    EXPECT_GE(c.found->GetState(), GameObjectNormal::kFound);
    popup->solved = 0;
  }
}

// A level shown sets the view's limits: the whole board is its world and its
// first view, which is home; the closest view shows a board unit in each
// point of the phone's screen (480 x 360). A puzzle popup keeps the
// location's limits while it is open and the player's view as home, and
// puts both back when it closes.
TEST_F(LocationWiringTest, AnOpenPuzzlePopupFillsTheViewAndTheLevelsViewComesBack) {
  Stage::WidgetManager& root = *app.GetWidgetManager();
  root.AddWidget(board.get());
  const Stage::ViewRect whole(0.0f, 0.0f, 1024.0f, 768.0f);
  EXPECT_EQ(Stage::GetHomeViewRect(), whole);
  EXPECT_EQ(Stage::GetMinViewRect(), Stage::ViewRect(0.0f, 0.0f, 480.0f, 360.0f));
  const Stage::ViewRect player(100.0f, 80.0f, 512.0f, 384.0f);
  Stage::SetViewRect(player, true);
  location->TogglePopup(0);
  ASSERT_NE(location->CurrentPopup(), nullptr);
  // The popup's 600 x 500 rectangle at (212, 134) with an eighth of its
  // size around it (a band of the level to tap back), widened to 4:3 so
  // that all of it shows.
  EXPECT_EQ(Stage::GetViewRect(), Stage::ViewRect(96.0f, 72.0f, 832.0f, 624.0f));
  EXPECT_EQ(Stage::GetWorldBounds(), Stage::ViewRect(96.0f, 72.0f, 832.0f, 624.0f));
  EXPECT_EQ(Stage::GetMinViewRect(), Stage::ViewRect(96.0f, 72.0f, 480.0f, 360.0f));
  EXPECT_EQ(Stage::GetHomeViewRect(), player);
  location->TogglePopup(0);
  EXPECT_EQ(Stage::GetViewRect(), player);
  EXPECT_EQ(Stage::GetWorldBounds(), whole);
  EXPECT_EQ(Stage::GetMinViewRect(), Stage::ViewRect(0.0f, 0.0f, 480.0f, 360.0f));
  root.RemoveWidget(board.get());
}

// The navigation tutorial waits on the levels while the player has not
// seen it, never on a close-up, and on no level once one level taught it.
TEST_F(LocationWiringTest, TheNavigationTutorialWaitsOnLevelsUntilOneHasTaughtIt) {
  EditCurrentProfile().progress.introTutorialSeen = 0;
  Level_Board* lid = location->GetPopups().at(0);
  Level_Board* attic = location->GetLevels().at(1);
  EXPECT_TRUE(hall->IsNavTutorialPending());
  EXPECT_TRUE(attic->IsNavTutorialPending());
  EXPECT_FALSE(lid->IsNavTutorialPending());
  hall->FinishNavTutorial();
  EXPECT_FALSE(hall->IsNavTutorialPending());
  EXPECT_FALSE(attic->IsNavTutorialPending());
}

// The fade runs while the location is paused too, as does the level's
// clock; nothing else of the level moves then.
TEST_F(LocationWiringTest, AnOpenPopupDarkensTheLevelUnderIt) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    if (paused) location->RaisePause();
    LevelSceneFade* fade = hall->GetLevelFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetShown().a, 0);
    const uint32_t clock = hall->BoardTimeMs();
    location->TogglePopup(0);
    ASSERT_NE(location->CurrentPopup(), nullptr);
    for (int frame = 0; frame < 12; ++frame) hall->UpdateF(10.0f);
    EXPECT_EQ(fade->GetShown().a, 150);
    EXPECT_EQ(hall->BoardTimeMs(), clock + 1200u);
    location->TogglePopup(0);
    for (int frame = 0; frame < 12; ++frame) hall->UpdateF(10.0f);
    EXPECT_EQ(fade->GetShown().a, 0);
    if (paused) location->LowerPause();
  }
}

// Stands for a level's picture: white over the whole screen.
class WhiteWidget : public Stage::Widget {
 public:
  void Draw(Stage::Graphics* g) override {
    g->SetColor(Color(255, 255, 255, 255));
    g->FillRect(0, 0, GetWidth(), GetHeight());
  }
};

TEST_F(LocationWiringTest, ThePauseDimLiesOverTheLevels) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  WhiteWidget level;
  level.Resize(0, 0, 480, 320);
  location->AddWidget(&level);
  const struct {
    int pauseCount;
    float dim;
    int alpha;  // of the black over the levels
  } cases[] = {{1, 2.0f, 150}, {0, 1.0f, 75}, {0, 0.0f, 0}};
  for (const auto& c : cases) {
    location->pauseCount = c.pauseCount;
    location->dimEnabled = true;
    location->dim = c.dim;
    EXPECT_EQ(location->DimAlpha(), c.alpha);
    const std::vector<uint8_t> pixels = frame.DrawWidget(*location, Color(0, 0, 0, 255), 480, 320);
    const int grey = 255 - c.alpha;
    EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 240, 160), gltest::Rgba{grey, grey, grey, 255}, 8))
        << c.alpha << ": " << gltest::Describe(frame.Pixel(pixels, 240, 160));
  }
  location->pauseCount = 0;
  location->RemoveWidget(&level);
}

TEST_F(LocationWiringTest, TheDevelopersSwitchOutlinesTheObjectsOfTheActiveLevel) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  Stage::SetViewRect({0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight}, true);
  // The door's outline: its left edge at board x 680, on the screen at 680 * 480 / 1024 (318.75).
  const int x = 319, y = 300 * 320 / 768;
  const std::vector<uint8_t> plain = frame.DrawWidget(*hall, Color(0, 0, 0, 255), 480, 320);
  app.showObjectOutlines = true;
  const std::vector<uint8_t> outlined = frame.DrawWidget(*hall, Color(0, 0, 0, 255), 480, 320);
  app.showObjectOutlines = false;
  EXPECT_EQ(frame.Pixel(plain, x, y).r, 0) << gltest::Describe(frame.Pixel(plain, x, y));
  EXPECT_GT(frame.Pixel(outlined, x, y).b, 100) << gltest::Describe(frame.Pixel(outlined, x, y));
}

// The kinds' pictures around hidden objects, from an image store that knows
// every "_g", "_m" and "cont_" picture.
class PictureApp : public GameApp {
 public:
  Stage::Image* GetImage(const std::string& name) override {
    const bool known = name.ends_with("_g") || name.ends_with("_m") || name.ends_with("_set") ||
                       name.find("/cont_") != std::string::npos;
    if (!known) return GameApp::GetImage(name);
    Stage::Image& image = pictures[name];
    image.width = 20;
    image.height = 10;
    return &image;
  }
  std::map<std::string, Stage::Image> pictures;
};

class LevelDecorTest : public locationtest::BasicLocationTest<PictureApp> {};

TEST_F(LevelDecorTest, EachKindGetsItsPictures) {
  folder.Write("res/locations/GameStructure.xml", kStructure);
  folder.Write("res/locations/Wired/Location.xml", R"xml(<Location><Levels><Level path="Room"/></Levels></Location>)xml");
  folder.Write("res/locations/Wired/Room/board.xml", R"xml(<Board rect="0,0,1024,768">
  <Anima path="rope" name="Rope" pos="100,100,10" image_dummy="20,20"/>
  <Anima path="lantern" name="Lantern" pos="300,100,10" image_dummy="20,20"/>
  <Anima path="chest" name="Chest" pos="500,100,10" image_dummy="20,20"/>
  <Anima path="coin" name="Coin" pos="700,100,10" image_dummy="20,20"/>
</Board>)xml");
  folder.Write("res/locations/Wired/Room/gameobjects.xml", R"xml(<GameObjects>
  <ApplicableObj path="Rope"/><KeyObj path="Lantern"/><ContObj path="Chest"/><FreeObj path="Coin"/>
</GameObjects>)xml");
  LoadLocations();
  Game_Board board("Wired", progress);
  Level_Board* room = board.GetLocationBoard()->CurrentLevel();
  ASSERT_NE(room, nullptr);
  const struct {
    const char* name;
    std::vector<int> nodes;  // the numbers of its pictures
  } cases[] = {{"Rope", {1, 2}}, {"Lantern", {1}}, {"Chest", {1, 2}}, {"Coin", {}}};
  const auto& objects = room->GetNormalObjects();
  ASSERT_EQ(objects.size(), 4u);
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]->GetShortName(), cases[i].name);
    std::vector<int> nodes;
    for (const ObjectNode& node : objects[i]->nodes) nodes.push_back(node.id);
    EXPECT_EQ(nodes, cases[i].nodes) << cases[i].name;
  }
  EXPECT_EQ(app.pictures.count("res/locations/Wired/Room/cont_Chest"), 1u);
}

// A puzzle's pieces get their carried and placed looks, the magnet its
// glow, in groups of their own in the level's scene.
TEST_F(LevelDecorTest, PuzzlePiecesAndTheMagnetGetTheirPictures) {
  folder.Write("res/locations/GameStructure.xml", kStructure);
  folder.Write("res/locations/Wired/Location.xml",
               R"xml(<Location><Levels><Level path="Room"/><Level path="Lid" Puzzle=""/></Levels></Location>)xml");
  folder.Write("res/locations/Wired/Room/board.xml", R"xml(<Board rect="0,0,1024,768"/>)xml");
  folder.Write("res/locations/Wired/Room/gameobjects.xml", "<GameObjects/>");
  folder.Write("res/locations/Wired/Lid/board.xml", R"xml(<Board rect="0,0,1024,768">
  <Anima path="key" name="Key" pos="100,100,10" image_dummy="20,20"/>
  <Anima path="lock" name="Lock" pos="300,100,10" image_dummy="20,20"/>
  <Anima path="magnet" name="cursor_magnet" pos="500,100,10" image_dummy="20,20"/>
</Board>)xml");
  folder.Write("res/locations/Wired/Lid/gameobjects.xml", R"xml(<GameObjects>
  <Place path="Lock" type="mount"><MainState/></Place>
  <Platform name="Cloth" path="cloth" rect="0,600,600,60"><Element path="Key"/></Platform>
  <Anima path="cursor_magnet"/>
</GameObjects>)xml");
  LoadLocations();
  Game_Board board("Wired", progress);
  board.GetLocationBoard()->StepLevel(true);
  Level_Board* lid = board.GetLocationBoard()->CurrentLevel();
  ASSERT_NE(lid, nullptr);
  ASSERT_EQ(lid->BoardName(), "Lid");
  std::map<std::string, std::vector<int>> nodes;
  for (const auto& object : lid->GetPuzzleObjects()) {
    for (const ObjectNode& node : object->nodes) nodes[object->GetName()].push_back(node.id);
    const auto& parts = lid->GetSceneGroup()->children;
    EXPECT_NE(std::find(parts.begin(), parts.end(), Orix::SGxNodePtr(object->GetGroup())), parts.end())
        << object->GetName();
  }
  EXPECT_EQ(nodes["Key"], (std::vector<int>{0, 1}));
  EXPECT_EQ(nodes["Lock"], std::vector<int>{});
  EXPECT_EQ(nodes["cursor_magnet"], std::vector<int>{2});
  EXPECT_EQ(app.pictures.count("res/locations/Wired/Lid/Key_set"), 1u);
}

// The first island's opening dialog, once finished, finds the stand-in
// object and has the hint character greet; other dialogs do neither.
using FirstIslandTest = locationtest::LocationTestBase;

TEST_F(FirstIslandTest, TheOpeningDialogFindsItsStandInAndGreets) {
  EditCurrentProfile() = PlayerProfile();
  folder.Write("res/locations/GameStructure.xml", R"xml(<GameStructure><Location path="Isles"/></GameStructure>)xml");
  folder.Write("res/locations/Isles/Location.xml", R"xml(<Location><Levels><Level path="1st_island"/></Levels></Location>)xml");
  folder.Write("res/locations/Isles/1st_island/board.xml", R"xml(<Board rect="0,0,1024,768">
  <Anima path="fedan" name="Fedan_dummy" pos="100,100,10" image_dummy="20,20"/>
</Board>)xml");
  folder.Write("res/locations/Isles/1st_island/gameobjects.xml",
               R"xml(<GameObjects><FreeObj path="Fedan_dummy"/></GameObjects>)xml");
  LoadLocations();
  Game_Board board("Isles", progress);
  GameObjectNormal& dummy = *board.GetLocationBoard()->CurrentLevel()->GetNormalObjects().at(0);
  ASSERT_EQ(dummy.GetName(), "1st_island.Fedan_dummy");
  board.OnDialogFinished("res/locations/Isles/1st_island/Dialogs/dialog_other.xml");
  EXPECT_EQ(dummy.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(board.GetHud()->hintGestures.empty());
  board.OnDialogFinished("res/locations/Isles/1st_island/Dialogs/dialog_begin.xml");
  EXPECT_EQ(dummy.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(board.GetHud()->hintGestures, std::vector<std::string>{"animas/begin"});
}

TEST(SkipPuzzleFillTest, TheLevelsOwnTimeWinsElseTheSettingsGrowPerLocation) {
  const GameSettings saved = Settings;
  Settings.SkipPuzzleFillUpTime[0] = 60.0f;
  Settings.SkipPuzzleFillUpTime[1] = 90.0f;
  Settings.SkipPuzzleTimeStep[0] = 10.0f;
  Settings.SkipPuzzleTimeStep[1] = 20.0f;
  const struct {
    float level[2];
    int difficulty, location;
    float time;
  } times[] = {
      {{0.0f, 0.0f}, 0, 0, 60.0f}, {{0.0f, 0.0f}, 1, 2, 130.0f}, {{0.0f, 0.0f}, -1, 1, 70.0f},
      {{0.0f, 0.0f}, 7, 1, 110.0f}, {{30.0f, 0.0f}, 0, 3, 30.0f}, {{30.0f, 0.0f}, 1, 3, 150.0f},
  };
  for (const auto& c : times)
    EXPECT_FLOAT_EQ(Level_Board::SkipFillTime(c.level, c.difficulty, c.location), c.time)
        << c.difficulty << " " << c.location;
  Settings = saved;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float saved, fillTime, resumed;
  } fills[] = {{nan, 60.0f, 0.0f}, {-3.0f, 60.0f, 0.0f}, {-inf, 60.0f, 0.0f}, {25.0f, 60.0f, 25.0f},
               {60.0f, 60.0f, 60.0f}, {1e9f, 60.0f, 60.0f}, {inf, 60.0f, 60.0f}, {5.0f, 0.0f, 0.0f}};
  for (const auto& c : fills)
    EXPECT_FLOAT_EQ(Level_Board::ResumedSkipFill(c.saved, c.fillTime), c.resumed) << c.saved;
}

}  // namespace
