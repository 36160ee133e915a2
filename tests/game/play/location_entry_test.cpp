// A location entered again over its saved state: the restored levels settle
// their links (an object whose sources are finished is born, its dialog
// queued unless the player saw it), a key object shows its found parts and
// as many unfound ones as it may, the task list hears of what was found;
// an object's hover animation is bound to the placed animation it names and
// stops when the level closes; a placed animation going by the clock takes
// up where it stood after a pause; a jump to another level enters it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/widget_manager.h"
#include "game/app/content_errors.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/psystem_obj.h"
#include "tests/game/play/location_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure><Location path="Loc"/></GameStructure>)xml";
constexpr char kLocation[] = R"xml(<Location><Levels><Level path="A"/><Level path="B"/></Levels></Location>)xml";

constexpr char kBoardA[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="lid" name="Lid" pos="100,100,1" image_dummy="20,20"/>
  <Anima path="gem" name="Gem" pos="200,100,1" image_dummy="20,20"/>
  <Anima path="cup" name="Cup" pos="300,100,1" image_dummy="20,20"/>
  <Anima path="mug" name="Mug" pos="400,100,1" image_dummy="20,20"/>
  <Anima path="key" name="Key" pos="500,400,1" image_dummy="40,40"/>
  <Anima path="p1" name="P1" pos="100,600,1" image_dummy="20,20"/>
  <Anima path="p2" name="P2" pos="200,600,1" image_dummy="20,20"/>
  <Anima path="p3" name="P3" pos="300,600,1" image_dummy="20,20"/>
  <Anima path="p4" name="P4" pos="400,600,1" image_dummy="20,20"/>
  <Anima path="p5" name="P5" pos="500,600,1" image_dummy="20,20"/>
</Board>)xml";
// The gem waits for the lid; the placed "Shine" waits for the mug and, once
// it starts, drops the placed "Dim"; the cup glows on hover with the placed "Glow";
// the mug names an animation the level does not place. The visual mode is
// wanted on for the gem and off for the mug; the lid is counted.
constexpr char kObjectsA[] = R"xml(<GameObjects>
  <VisualMode color="0,0,40,200"><ChildObj name="Gem"/><ParentObj name="Mug"/></VisualMode>
  <CountObjects><Count path="Lid"/></CountObjects>
  <Win><Object path="Gem"/></Win>
  <FreeObj path="Lid"/>
  <FreeObj path="Gem"/>
  <FreeObj path="Cup" AnimaMouseOver="Glow"/>
  <FreeObj path="Mug" AnimaMouseOver="Sparkle"/>
  <KeyObj path="Key" AccessibleObjCnt="2">
    <Simple path="P1" Priority="1"/><Simple path="P2" Priority="2"/><Simple path="P3" Priority="3"/>
    <Simple path="P4" Priority="4"/><Simple path="P5" Priority="5"/>
  </KeyObj>
  <Anima.Container id="Glow" path="glow" obj="shine"/>
  <Anima.Container id="Shine" path="glow" obj="shine"/>
  <Anima.Container id="Dim" path="glow" obj="shine"/>
  <Link><Lid link="Gem"/><Mug link="Shine" delay="0.5"/><Shine link="Dim"/></Link>
</GameObjects>)xml";
constexpr char kGlow[] = R"xml(<Anima.Container><Anima.Container>
  <Anima.Control><Clamp>Const , Const</Clamp><Range>0 , 2</Range></Anima.Control>
  <Animas>
    <Anima TypeId="Float.KeyFramed" slot="Cup/Visibility"><Anima.Control/><Clamp>Const , Const</Clamp>
      <Range>0 , 2</Range><KeyFrames><Keys>( 0 , 0 ) , ( 2 , 1 ) ,</Keys></KeyFrames></Anima>
  </Animas>
</Anima.Container></Anima.Container>)xml";
// The placed particle system "Glint" switches on once the cup is finished.
constexpr char kBoardB[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="cup" name="Cup" pos="300,100,1" image_dummy="20,20"/>
  <PSystem name="Glint" rect="300,100,20,20" z="1"/>
</Board>)xml";
constexpr char kObjectsB[] =
    R"xml(<GameObjects><FreeObj path="Cup"/><Link><Cup link="Glint"/></Link></GameObjects>)xml";
// Tasks that die when the lid and the third part are found (objects carry
// their level's name).
constexpr char kTasks[] = R"xml(<TaskList>
  <Task text="T_LID" born="" die="A.Lid"/>
  <Task text="T_P3" born="" die="A.P3"/>
</TaskList>)xml";
constexpr char kGemBorn[] = "res/locations/Loc/A/Dialogs/dialog_Gem_born.xml";

class LocationEntryTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/locations/Loc/Location.xml", kLocation);
    locationtest::WriteEmptyCompanionFiles(folder, "Loc");
    folder.Write("res/locations/Loc/TaskList.xml", kTasks);
    folder.Write("res/locations/Loc/A/board.xml", kBoardA);
    folder.Write("res/locations/Loc/A/gameobjects.xml", kObjectsA);
    folder.Write("res/locations/Loc/A/glow.xml", kGlow);
    folder.Write("res/locations/Loc/B/board.xml", kBoardB);
    folder.Write("res/locations/Loc/B/gameobjects.xml", kObjectsB);
    LoadLocations();
  }

  // The location of the saved finished objects, put on the screen.
  std::unique_ptr<Game_Board> Enter(const std::vector<std::string>& finished) {
    SetProfileFinishedObjects("Loc", "A", finished);
    auto board = std::make_unique<Game_Board>("Loc", progress);
    app.GetWidgetManager()->AddWidget(board.get());
    return board;
  }

  static GameObjectNormal* Find(const Level_Board& level, const std::string& shortName) {
    for (const auto& object : level.GetNormalObjects()) {
      if (object->GetShortName() == shortName) return object.get();
    }
    return nullptr;
  }

  void TearDown() override {
    if (board_) app.GetWidgetManager()->RemoveWidget(board_.get());
    locationtest::LocationTestBase::TearDown();
  }
  std::unique_ptr<Game_Board> board_;
};

TEST_F(LocationEntryTest, AnObjectWhoseSourcesWereFinishedIsBornWithItsDialogQueuedOnce) {
  board_ = Enter({"Lid"});
  const Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  EXPECT_EQ(Find(level, "Lid")->GetState(), GameObjectNormal::kFinished);
  EXPECT_EQ(Find(level, "Gem")->GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(Find(level, "Gem")->waitList.empty());
  EXPECT_EQ(level.GetQueuedDialogs(), std::vector<std::string>{kGemBorn});

  // A player who saw that dialog before does not see it again.
  app.GetWidgetManager()->RemoveWidget(board_.get());
  board_.reset();
  PlayerProfile::AddLocationEvent(EditCurrentProfile(), "Loc", kGemBorn);
  board_ = Enter({"Lid"});
  EXPECT_EQ(Find(*board_->GetLocationBoard()->GetLevels()[0], "Gem")->GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(board_->GetLocationBoard()->GetLevels()[0]->GetQueuedDialogs().empty());
}

TEST_F(LocationEntryTest, TheTaskListHearsOfEveryObjectFoundBefore) {
  board_ = Enter({"Lid"});
  const std::vector<TaskList::Task>& tasks = board_->GetTaskList().GetTasks();
  ASSERT_EQ(tasks.size(), 2u);
  const auto state = [&](const char* name) {
    for (const TaskList::Task& task : tasks)
      if (task.name.str() == name) return task.state;
    return -1;
  };
  EXPECT_EQ(state("T_LID"), TaskList::kDoneNow);
  EXPECT_EQ(state("T_P3"), TaskList::kHidden);
}

TEST_F(LocationEntryTest, AKeyShowsItsFoundPartsAndOnlyAsManyUnfoundOnesAsItMay) {
  const struct {
    std::vector<std::string> finished;
    std::vector<bool> shown;  // P1..P5
  } cases[] = {
      {{}, {true, true, false, false, false}},
      {{"P4"}, {true, true, false, true, false}},
      {{"P1", "P2"}, {true, true, true, true, false}},
      {{"P5", "P3"}, {true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    if (board_) app.GetWidgetManager()->RemoveWidget(board_.get());
    board_ = Enter(c.finished);
    const GameObjectNormal& key = *Find(*board_->GetLocationBoard()->GetLevels()[0], "Key");
    ASSERT_EQ(key.children.size(), 5u);
    for (size_t i = 0; i < key.children.size(); ++i) {
      EXPECT_EQ(key.children[i].child->indexInParent, static_cast<int>(i));
      EXPECT_EQ(key.children[i].accessible, c.shown[i]) << "part " << i + 1 << " with " << c.finished.size();
      // A part shown by the restore stands at its slot: no flight left.
      if (c.shown[i]) {
        EXPECT_FALSE(key.children[i].flight < 1.0f) << "part " << i + 1;
      }
    }
  }
}

// A placed animation whose file is gone or not an animation container is
// skipped, and the content error names the file and says why.
TEST_F(LocationEntryTest, APlacedAnimationThatCannotBeReadNamesItsFile) {
  const struct {
    const char* text;  // null: the file is removed
    const char* why;
  } cases[] = {{nullptr, "cannot be opened"}, {"<Other/>", "no Anima.Container in it"}};
  for (const auto& c : cases) {
    if (c.text) {
      folder.Write("res/locations/Loc/A/glow.xml", c.text);
    } else {
      std::filesystem::remove(folder.root / "app/res/locations/Loc/A/glow.xml");
    }
    const int errors = ContentErrorCount();
    board_ = Enter({});
    EXPECT_TRUE(board_->GetLocationBoard()->GetLevels()[0]->GetGameAnimas().empty());
    const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
    const std::string glow =
        std::string("res/locations/Loc/A/glow.xml: ") + c.why + "; placed animation Glow of Loc/A is skipped";
    EXPECT_NE(std::find(told.begin(), told.end(), glow), told.end()) << glow;
    app.GetWidgetManager()->RemoveWidget(board_.get());
    board_.reset();
  }
}

TEST_F(LocationEntryTest, AnObjectsHoverAnimationStopsWhenTheLevelCloses) {
  const int errors = ContentErrorCount();
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  ASSERT_EQ(level.GetGameAnimas().size(), 3u);  // "Glow" first
  Orix::AnimaControl* glow = level.GetGameAnimas()[0]->GetControl();
  EXPECT_EQ(Find(level, "Cup")->animaControl.get(), glow);
  EXPECT_EQ(Find(level, "Mug")->animaControl, nullptr);
  // The mug's "Sparkle" (among what else the made-up location lacks).
  const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& line) { return line.find("animation") != std::string::npos; }),
            1);
  glow->Play();
  ASSERT_TRUE(glow->IsPlaying());
  level.RestartAnimas();
  EXPECT_FALSE(glow->IsPlaying());
}

TEST_F(LocationEntryTest, TheVisualModeFollowsTheObjectsThatNeedIt) {
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  ASSERT_NE(level.GetVisualMode(), nullptr);
  const auto inScene = [&] {
    const auto& children = level.GetSceneGroup()->children;
    return std::find(children.begin(), children.end(), level.GetVisualMode()) != children.end();
  };
  level.UpdateF(1.0f);
  EXPECT_FALSE(level.IsVisualModeOn()) << "the mug still wants it off";
  Find(level, "Mug")->SetState(GameObjectNormal::kFound);
  level.UpdateF(1.0f);
  EXPECT_TRUE(level.IsVisualModeOn());
  EXPECT_TRUE(inScene());
  EXPECT_TRUE(level.GetVisualMode()->windowShown);
  Find(level, "Gem")->SetState(GameObjectNormal::kFound);
  level.UpdateF(1.0f);
  EXPECT_FALSE(level.IsVisualModeOn()) << "nothing needs it on any more";
  EXPECT_FALSE(inScene());
  EXPECT_TRUE(level.GetVisualOnList().empty());
  EXPECT_TRUE(level.GetVisualOffList().empty());
}

TEST_F(LocationEntryTest, TheLensIsSwitchedByHandAndOffWhenTheLevelLeaves) {
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  level.ToggleLens();
  EXPECT_TRUE(level.IsVisualModeOn());
  level.ToggleLens();
  EXPECT_FALSE(level.IsVisualModeOn());
  level.ToggleLens();
  board_->GetLocationBoard()->StepLevel(true);
  EXPECT_FALSE(level.IsVisualModeOn());
}

TEST_F(LocationEntryTest, TheHighlightWaitsForTheCountedObjectsNotYetFinished) {
  for (const bool lidFound : {false, true}) {
    if (board_) app.GetWidgetManager()->RemoveWidget(board_.get());
    board_ = Enter(lidFound ? std::vector<std::string>{"Lid"} : std::vector<std::string>{});
    const CountedFlights& effects = board_->GetLocationBoard()->GetLevels()[0]->GetCountedFlights();
    EXPECT_EQ(effects.ToFinish(), 1);
    EXPECT_EQ(effects.Finished(), lidFound ? 1 : 0);
  }
}

TEST_F(LocationEntryTest, ACountedObjectLeavingTheSceneSendsItsTrack) {
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  level.ObjectFinishedAt("A.Cup", 300.0f, 100.0f);  // not counted
  EXPECT_TRUE(level.GetCountedFlights().Flights().empty());
  level.ObjectFinishedAt("A.Lid", 100.0f, 100.0f);
  ASSERT_EQ(level.GetCountedFlights().Flights().size(), 1u);
  for (int i = 0; i < 501; ++i) level.Update();
  EXPECT_EQ(level.GetCountedFlights().Finished(), 1);
}

// Links name placed animations as the objects they wait for: "Shine"
// waits for the mug, named first, and drops "Dim", named after it, when it
// starts; the location qualifies their names with the level's.
TEST_F(LocationEntryTest, APlacedAnimationWaitsForTheObjectItsLinkNamesFirst) {
  // Answered before: no tutorials' question holds the location still.
  EditCurrentProfile().progress.tutorialAnswer = 1;
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  Sow::GameAnima* shine = locationtest::PlacedAnima(level, "A.Shine");
  Sow::GameAnima* dim = locationtest::PlacedAnima(level, "A.Dim");
  ASSERT_NE(shine, nullptr);
  ASSERT_NE(dim, nullptr);
  for (int frame = 0; frame < 10; ++frame) level.UpdateF(10.0f);
  EXPECT_EQ(shine->GetState().kind, Sow::GameAnima::kWaiting);
  EXPECT_EQ(dim->GetState().kind, Sow::GameAnima::kPlaying);  // nothing to wait for
  Find(level, "Mug")->SetState(GameObjectNormal::kFinished);
  for (int frame = 0; frame < 3; ++frame) level.UpdateF(10.0f);  // past the next check
  EXPECT_EQ(shine->GetState().kind, Sow::GameAnima::kDelay);     // the link's half second
  for (int frame = 0; frame < 10; ++frame) level.UpdateF(10.0f);
  EXPECT_EQ(shine->GetState().kind, Sow::GameAnima::kPlaying);
  EXPECT_EQ(dim->GetState().kind, Sow::GameAnima::kDropped_);
}

// A placed animation that goes by the clock stands still while the location
// is paused and takes up where it stood: a frame's clock later it has gone
// on by that frame, not by the whole pause.
TEST_F(LocationEntryTest, APlacedAnimationByTheClockTakesUpWhereItStoodAfterAPause) {
  EditCurrentProfile().progress.tutorialAnswer = 1;
  board_ = Enter({});
  LocationBoard* location = board_->GetLocationBoard();
  Level_Board& level = *location->GetLevels()[0];
  Sow::GameAnima* placed = locationtest::PlacedAnima(level, "A.Dim");
  ASSERT_NE(placed, nullptr);
  Orix::AnimaControl* dim = placed->GetControl();
  ASSERT_NE(dim, nullptr);
  dim->SetAbsTime(true);
  uint32_t clock = 1000;
  const auto frame = [&](uint32_t ms) {
    clock += ms;
    Orix::AbstractAnima::SetClock(clock);
    level.UpdateF(1.0f);
  };
  Orix::AbstractAnima::SetClock(clock);
  for (int i = 0; i < 3; ++i) frame(10);  // nothing to wait for: it plays
  ASSERT_TRUE(dim->IsPlaying());
  const float before = dim->time;
  location->pauseCount = 1;
  for (int i = 0; i < 100; ++i) frame(10);  // a second paused
  EXPECT_FLOAT_EQ(dim->time, before);
  location->pauseCount = 0;
  frame(10);
  frame(10);
  EXPECT_NEAR(dim->time, before + 0.02f, 1e-4f);
}

// A finished object's looped sounds start again when its level is entered
// (hiding it released them); "until_solved" ones and those of objects not
// finished stay quiet. (A cue with a delay answers by waiting for it.)
TEST_F(LocationEntryTest, EnteringALevelStartsItsFinishedObjectsLoopedSoundsAgain) {
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[0];
  SoundDesc looped, once;
  looped.looped = true;
  const struct {
    const char* object;
    int state;
    int kind;
    SoundDesc* record;
    bool starts;
  } cases[] = {{"Lid", GameObjectNormal::kFinished, kSoundSolved, &looped, true},
               {"Gem", GameObjectNormal::kFinished, kSoundSolved, &once, false},
               {"Cup", GameObjectNormal::kFinished, kSoundUntilSolved, &looped, false},
               {"Mug", GameObjectNormal::kActive, kSoundSolved, &looped, false}};
  for (const auto& c : cases) {
    GameObjectNormal& object = *Find(level, c.object);
    object.state = c.state;
    SoundCue cue;
    cue.kind = c.kind;
    cue.delay = 1.0f;
    cue.record = c.record;
    object.soundCues = {cue};
  }
  level.Enter();
  for (const auto& c : cases) EXPECT_EQ(Find(level, c.object)->soundCues[0].pending, c.starts) << c.object;
  for (const auto& c : cases) Find(level, c.object)->soundCues.clear();
}

TEST_F(LocationEntryTest, AJumpToAnotherLevelEntersIt) {
  board_ = Enter({});
  LocationBoard& location = *board_->GetLocationBoard();
  Level_Board& other = *location.GetLevels()[1];
  other.pointerInside = false;
  location.GoToBoardByName("B");
  EXPECT_EQ(location.CurrentLevel(), &other);
  EXPECT_TRUE(other.pointerInside);
  EXPECT_TRUE(location.fade.active);
}

// A frame updates the placed particle systems before the objects: a system
// hears of an object finished in a frame at the next one.
TEST_F(LocationEntryTest, AParticleSystemHearsOfAnObjectFinishedInAFrameAtTheNext) {
  board_ = Enter({});
  Level_Board& level = *board_->GetLocationBoard()->GetLevels()[1];
  ASSERT_EQ(level.GetNamedParticles().size(), 1u);
  const PSystemObj& glint = *level.GetNamedParticles()[0];
  GameObjectNormal& cup = *Find(level, "Cup");
  cup.OnFound();
  level.UpdateObjects(10.0f);  // the cup fades out and is finished
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFinished);
  EXPECT_EQ(glint.state, PSystemObj::kOff);
  level.UpdateObjects(0.1f);
  EXPECT_EQ(glint.state, PSystemObj::kOn);
}

}  // namespace
