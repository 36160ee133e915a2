// The demo location drawn headless at the normal view: every object that can
// be found is found by a tap at the centre of its picture as drawn (the
// pixels that change when its picture is hidden), in the Hall and in each
// close-up (what lies in a container, in the zoom a tap on it opens); and
// the coin, which lies hidden in the drawer, is one the hint leads to: it
// points at the drawer. Also what keeps the Hall readable: a dialog's text
// hovers nothing, each tutorial leaves its object in sight and closes by a
// tap on its words, objects' labels keep clear of the keeper and the fish
// tank, and the skipped box shows itself solved. Each close-up holds its
// close-button picture, and a jump to another level clips to the whole
// screen again. The hint character leans over the board's widgets as it
// points, and nothing it does (each gesture through and at rest) hides a
// button of the display, nor does an achievement's notice in its corner, in
// the Hall or with a close-up open; nor does the window of any text of the
// content's dialogs, at rest over its board, lie under a button or the belt
// pack. A label goes once the pointer leaves the board for a button or the
// window's outside; a tap on a button with a belt-pack item held only lets
// the item go.
// AL_KEEP_FRAMES=1 keeps the pictures in /tmp.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/loading_progress.h"
#include "engine/sgx/anima.h"
#include "framework/graphics.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_structure.h"
#include "game/play/board_normal_fx.h"
#include "game/play/game_board.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/gui_board.h"
#include "game/play/hidden_object_play.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/play/location_hint.h"
#include "game/play/sprite_look.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/dialog_playback.h"
#include "game/screens/filling_button.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/text_node.h"
#include "tests/game/play/hovered_at.h"
#include "tests/game/play/location_test_support.h"
#include "tests/game/screens/dialog_test_support.h"
#include "tests/game/screens/margin_canvas_test.h"

namespace hall_frames_test {
namespace {

const Color kScreen{96, 112, 128, 255};
// A pixel counts as changed beyond this difference in any channel.
constexpr int kChanged = 24;

class HallFramesTest : public margintest::MarginCanvasTest {
 protected:
  void SetUp() override {
    MarginCanvasTest::SetUp();
    EditCurrentProfile().progress.tutorialAnswer = 1;
    EditCurrentProfile().progress.introTutorialSeen = 1;
    locationtest::ReadLocations(*app);
    progress.Attach(&stop, 0, 0);
    board = std::make_unique<Game_Board>("Demo", progress);
    root->AddWidget(board.get());
    location = board->GetLocationBoard();
  }
  void TearDown() override {
    if (board) root->RemoveWidget(board.get());
    board.reset();
    MarginCanvasTest::TearDown();
  }

  // The display's frames, its animations' clock moved on with them: the
  // character's scene steps as it is drawn.
  static void StepHud(Gui_Board& hud, float seconds) {
    for (float done = 0.0f; done < seconds; done += 0.05f) {
      Orix::AbstractAnima::SetClock(Orix::AbstractAnima::GetClock() + 50);
      hud.UpdateF(5.0f);
      Stage::Graphics g;
      hud.DrawHintCharacter(&g);
    }
  }

  // The level draws its scene through the view, at the window's corner.
  std::vector<uint8_t> Draw(Level_Board& level) {
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    level.Draw(&g);
    return frame->ReadWindow();
  }

  // The centre of the pixels that change when the picture is hidden, on the
  // screen; false when none do.
  bool DrawnCentre(Level_Board& level, Orix::SGxSprite* picture, const std::vector<uint8_t>& shown,
                   const std::string& name, Stage::Point2f* centre) {
    Orix::SGxSpriteColor* colour = SpriteColorParam(picture);
    const Color was = colour != nullptr ? colour->color : Color(255, 255, 255, 255);
    SetSpriteAlpha(picture, 0);
    const std::vector<uint8_t> hidden = Draw(level);
    SetSpriteColor(picture, was);
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (gltest::Near(frame->Pixel(shown, x, y), frame->Pixel(hidden, x, y), kChanged))
          continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(hidden, "/tmp/hall-without-" + name + ".png");
    if (right < 0) return false;
    *centre = Stage::Point2f{static_cast<float>(left + right) / 2.0f, static_cast<float>(top + bottom) / 2.0f};
    return true;
  }

  // What the level's hover finds with the pointer at a point of the screen,
  // as it does under a finger before a tap is let go.
  static GameObject* FoundAt(Level_Board& level, const Stage::Point2f& at) { return hovertest::HoveredAt(level, at); }

  // The level's start effect over, its opening dialog ended: taps count.
  void Play(Level_Board& level) {
    for (int frame = 0; frame < 20 && level.GetEffects()->kind == BoardFX::kStarted; ++frame) {
      level.GetEffects()->Update(level, 1.0f);
      location->GetDialogManager()->Skip(true);
    }
    ASSERT_NE(level.GetEffects()->kind, BoardFX::kStarted) << level.BoardName();
  }

  // Whether a tap at the centre of the object's picture as drawn finds it;
  // false when it is not drawn at all. The centre is kept in at.
  bool FoundAtItsPicture(Level_Board& level, GameObjectNormal& object, const std::vector<uint8_t>& shown,
                         Stage::Point2f* at) {
    if (!DrawnCentre(level, object.GetAnima()->GetSprite(), shown, object.GetShortName(), at)) {
      ADD_FAILURE() << object.GetName() << " is not drawn";
      return false;
    }
    EXPECT_EQ(FoundAt(level, *at), &object)
        << object.GetName() << " drawn around " << at->x << "," << at->y << " is not found there";
    return true;
  }

  static void TapAt(Level_Board& level, const Stage::Point2f& at) {
    const int x = static_cast<int>(at.x) - level.GetX(), y = static_cast<int>(at.y) - level.GetY();
    level.MouseButtonDown(x, y, 0, 1);
    level.MouseButtonUp(x, y, 0, 1);
  }

  // Every object of the shown level that can be found, tapped at its drawn
  // centre at the normal view; what lies in a container, in the zoom that a
  // tap on the container opens. The names checked.
  std::vector<std::string> CheckObjects(Level_Board& level) {
    std::vector<std::string> checked;
    const std::vector<uint8_t> shown = Draw(level);
    if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(shown, "/tmp/hall-" + level.BoardName() + ".png");
    std::vector<std::pair<GameObjectNormal*, Stage::Point2f>> containers;
    for (const auto& object : level.GetNormalObjects()) {
      if (!object->CanBeFound(false) || object->Container() != nullptr) continue;
      Stage::Point2f at;
      if (!FoundAtItsPicture(level, *object, shown, &at)) continue;
      checked.push_back(object->GetShortName());
      if (object->GetKind() == kContObj) containers.emplace_back(object.get(), at);
    }
    for (const auto& [container, at] : containers) {
      TapAt(level, at);
      EXPECT_TRUE(container->open) << container->GetName();
      Stage::SetViewRect(Stage::GetViewTarget(), true);
      level.UpdateObjects(1.0f);
      const std::vector<uint8_t> zoomed = Draw(level);
      if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(zoomed, "/tmp/hall-" + container->GetShortName() + ".png");
      for (const auto& object : level.GetNormalObjects()) {
        if (object->Container() != container || !object->CanBeFound(false)) continue;
        Stage::Point2f inside;
        if (FoundAtItsPicture(level, *object, zoomed, &inside)) checked.push_back(object->GetShortName());
      }
      ShutContainer(level.PlayState(), *container);
      ShowFullView(false);
      level.UpdateObjects(1.0f);
    }
    for (const auto& object : level.GetPuzzleObjects()) {
      if (object->enabled != GameObjectPuzzle::kEnabled) continue;
      Stage::Point2f at;
      if (!DrawnCentre(level, object->GetAnima()->GetSprite(), shown, object->GetName(), &at)) continue;
      const Stage::Point2f scene = Stage::GetInverseViewMatrix().MulPoint(at);
      EXPECT_TRUE(object->HitTest(Stage::TPoint<int>(static_cast<int>(scene.x), static_cast<int>(scene.y))))
          << object->GetName() << " drawn around " << at.x << "," << at.y << " is not hit there";
      checked.push_back(object->GetName());
    }
    return checked;
  }

  // The dialogs updated by 50 ms and the location drawn, count times; the
  // last frame.
  std::vector<uint8_t> DrawWithDialogs(int count) {
    std::vector<uint8_t> drawn;
    for (int step = 0; step < count; ++step) {
      Stage::ModalFlags flags;
      flags.underFlags = Stage::kWidgetFlagUpdate;
      location->GetDialogManager()->UpdateFAll(&flags, 5.0f);
      drawn = frame->DrawWidget(*location, kScreen, width, height);
    }
    return drawn;
  }

  // The whole game board drawn on the screen's colour, with an achievement's
  // notice over it or not; the frame.
  std::vector<uint8_t> DrawBoard(bool notice) {
    Stage::Graphics g;
    g.SetColor(kScreen);
    g.FillRect(0, 0, width, height);
    Stage::ModalFlags flags;
    flags.overFlags = flags.underFlags = Stage::kWidgetFlagDraw;
    board->DrawAll(&flags, &g);
    if (notice) AchievementManager::DrawNoticeGlobal(&g);
    return frame->ReadWindow();
  }

  uint8_t stop = 0;
  Orix::LoadingProgress progress;
  std::unique_ptr<Game_Board> board;
  LocationBoard* location = nullptr;
};

TEST_P(HallFramesTest, EveryObjectIsFoundByATapAtTheCentreOfItsPicture) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  hall->UpdateObjects(0.1f);
  const std::vector<std::string> checked = CheckObjects(*hall);
  std::string names;
  for (const std::string& name : checked) names += name + " ";
  for (const char* name : {"LanternGlass", "Lantern", "Drawer", "Coin", "Keeper", "Cabinet"})
    EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name << " not checked: " << names;
  // Each close-up, opened over the Hall.
  for (size_t i = 0; i < location->GetPopups().size(); ++i) {
    while (location->CurrentPopup() != location->GetPopups()[i]) location->TogglePopup(1);
    Level_Board& popup = *location->CurrentPopup();
    Play(popup);
    popup.UpdateObjects(0.1f);
    const std::vector<std::string> inside = CheckObjects(popup);
    EXPECT_FALSE(inside.empty()) << popup.BoardName();
  }
}

// The coin shows only in the drawer's zoom: once it is all that is left to
// find in the Hall, the hint points at the drawer that hides it.
TEST_P(HallFramesTest, TheHintLeadsToTheCoinThroughItsDrawer) {
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  for (const auto& object : hall->GetNormalObjects()) {
    const std::string name = object->GetShortName();
    if (name != "Coin" && name != "Drawer") object->SetState(GameObjectNormal::kFinished);
  }
  Vector2 target;
  ASSERT_TRUE(ShowLocationHint(*location, &target));
  EXPECT_EQ(hall->GetEffects()->track.target.name, "Hall.Drawer");
  for (const auto& object : hall->GetNormalObjects()) {
    if (object->GetShortName() != "Drawer") continue;
    EXPECT_EQ(target.x, object->GetPos().x);
    EXPECT_EQ(target.y, object->GetPos().y);
  }
}

// The pointer on a dialog's text over the Hall is on no object: a move there
// clears the hover, and the hover the board refreshes each frame finds
// nothing while the pointer stays.
TEST_P(HallFramesTest, NoObjectIsHoveredUnderADialogsText) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  GameDialog::DialogManager& dialogs = *location->GetDialogManager();
  ASSERT_TRUE(location->StartDialog("res/locations/Demo/Hall/Dialogs/keeper_begin.xml", false));
  // Drawn a few times as it fades in: where its text is drawn is known once drawn.
  std::vector<Stage::TRect<int>> texts;
  for (int step = 0; step < 60 && texts.empty(); ++step) {
    DrawWithDialogs(1);
    texts = dialogs.ShownTextRects();
  }
  ASSERT_FALSE(texts.empty());
  const int x = texts[0].x + texts[0].width / 2, y = texts[0].y + texts[0].height / 2;
  EXPECT_TRUE(dialogs.IsElementAt(x, y));
  GameObject* object = hall->GetNormalObjects().front().get();
  BoardFX& effects = *hall->GetEffects();
  effects.hovered = effects.topHovered = object;
  hall->MouseMove(x - hall->GetX(), y - hall->GetY());
  EXPECT_EQ(effects.hovered, nullptr);
  EXPECT_EQ(effects.topHovered, nullptr);
  board->pointerX = static_cast<float>(x);
  board->pointerY = static_cast<float>(y);
  hall->pointerInside = true;
  int sceneX = 0, sceneY = 0;
  EXPECT_FALSE(hall->PointerOnBoard(&sceneX, &sceneY));
  EXPECT_FALSE(board->IsHoverPopupShown());
}

// Each tutorial of the Hall points at an object: what its dialog draws (the
// keeper and his words) leaves the object's picture untouched, so the
// player sees what to tap; a tap on the words closes the tutorial and
// reaches nothing under them.
TEST_P(HallFramesTest, EveryTutorialKeepsClearOfItsObjectAndATapOnItsWordsClosesIt) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  GameDialog::DialogManager& dialogs = *location->GetDialogManager();
  int checked = 0;
  for (const TutorialGroupInfo& group : hall->GetInfo().tutorialGroups) {
    for (const TutorialInfo& tutorial : group.tutorials) {
      const std::string name = tutorial.object.str();
      GameObjectNormal* object = nullptr;
      for (const auto& candidate : hall->GetNormalObjects())
        if (candidate->GetShortName() == name) object = candidate.get();
      ASSERT_NE(object, nullptr) << name;
      const std::vector<uint8_t> bare = DrawWithDialogs(1);
      ASSERT_TRUE(location->StartDialog(hall->BoardDirectory() + "Dialogs/" + tutorial.dialog.str(),
                                        tutorial.dontSkip != 0));
      ASSERT_TRUE(dialogs.IsTutorialDialog()) << tutorial.dialog.str();
      // Slid in and shown in full.
      std::vector<uint8_t> shown = DrawWithDialogs(40);
      const std::vector<Stage::TRect<int>> words = dialogs.ShownTextRects();
      ASSERT_FALSE(words.empty()) << tutorial.dialog.str();
      if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(shown, "/tmp/hall-tutorial-" + name + ".png");
      const Stage::TRect<int> bounds = object->GetBounds();
      const Stage::TRect<int> picture = Stage::BoardRectOnScreen(bounds.x, bounds.y, bounds.width, bounds.height);
      int covered = 0;
      for (int y = std::max(0, picture.y); y < std::min(height, picture.y + picture.height); ++y) {
        for (int x = std::max(0, picture.x); x < std::min(width, picture.x + picture.width); ++x) {
          if (!gltest::Near(frame->Pixel(bare, x, y), frame->Pixel(shown, x, y), kChanged)) ++covered;
        }
      }
      EXPECT_EQ(covered, 0) << tutorial.dialog.str() << " draws over " << name;
      // A tap on the middle of its words.
      const int state = object->GetState();
      const Stage::TPoint<int> at(words[0].x + words[0].width / 2, words[0].y + words[0].height / 2);
      hall->MouseButtonDown(at.x - hall->GetX(), at.y - hall->GetY(), 0, 1);
      hall->MouseButtonUp(at.x - hall->GetX(), at.y - hall->GetY(), 0, 1);
      DrawWithDialogs(40);
      EXPECT_FALSE(dialogs.IsBusy(false)) << tutorial.dialog.str() << " stays after a tap on its words";
      EXPECT_EQ(object->GetState(), state) << name;
      EXPECT_EQ(location->CurrentPopup(), nullptr) << name;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3);
}

// The box's close-up skipped by the player's answer shows itself solved
// before it closes: each dial turned to its sun, the lid lifted.
TEST_P(HallFramesTest, TheSkippedBoxShowsItsDialsAtTheSunAndItsLidLifted) {
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  for (size_t step = 0; step <= 2 * location->GetPopups().size(); ++step) {
    if (location->CurrentPopup() != nullptr && location->CurrentPopup()->BoardName() == "Box") break;
    location->TogglePopup(1);
  }
  ASSERT_NE(location->CurrentPopup(), nullptr);
  Level_Board& box = *location->CurrentPopup();
  ASSERT_EQ(box.BoardName(), "Box");
  Play(box);
  GameObjectPuzzle* lid = FindPuzzleObject(box, "Lid");
  ASSERT_NE(lid, nullptr);
  const float shut = lid->GetPos().y;
  location->OnSkipPuzzleResult(false);
  for (int frame = 0; frame < 100; ++frame) box.UpdateF(2.0f);  // two seconds
  for (const char* name : {"Dial1", "Dial2", "Dial3"}) {
    GameObjectPuzzle* dial = FindPuzzleObject(box, name);
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->IsRight()) << name;
    const double angle = dial->GetAnima()->GetSprite()->angle;
    EXPECT_NEAR(std::remainder(angle, 2.0 * M_PI), 0.0, 1e-3) << name;
  }
  EXPECT_LT(lid->GetPos().y, shut - 100.0f);
}

// An object's label, wherever the pointer rests on an object of the Hall,
// keeps clear of the keeper and of the water the fish swim in.
TEST_P(HallFramesTest, ObjectLabelsKeepClearOfTheKeeperAndTheFishTank) {
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  std::vector<std::pair<std::string, Stage::TRect<int>>> living;
  for (const auto& object : hall->GetNormalObjects()) {
    if (object->GetShortName() != "Keeper") continue;
    const Stage::TRect<int> b = object->GetBounds();
    living.emplace_back("the keeper", Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height));
  }
  for (const AquariumArea& area : hall->GetInfo().board.aquarium.areas)
    living.emplace_back("the fish tank",
                        Stage::BoardRectOnScreen(area.rect[0], area.rect[1], area.rect[2], area.rect[3]));
  ASSERT_EQ(living.size(), 2u);
  const int width = 80, height = 24;  // a label's size
  for (const auto& object : hall->GetNormalObjects()) {
    if (object->GetState() != GameObjectNormal::kActive || object->GetShortName() == "Keeper") continue;
    const Stage::TRect<int> b = object->GetBounds();
    const Stage::TRect<int> at = Stage::BoardRectOnScreen(b.x, b.y, b.width, b.height);
    board->pointerX = static_cast<float>(at.x + at.width / 2);
    board->pointerY = static_cast<float>(at.y + at.height / 2);
    const PopupPlacement placed = board->PlaceHoverPopup(width, height);
    const Stage::TRect<int> label(static_cast<int>(placed.x) - width / 2, static_cast<int>(placed.y) - height / 2,
                                  width, height);
    for (const auto& [what, rect] : living) {
      EXPECT_FALSE(label.x < rect.x + rect.width && rect.x < label.x + label.width && label.y < rect.y + rect.height &&
                   rect.y < label.y + label.height)
          << object->GetShortName() << "'s label over " << what;
    }
  }
}

// The open drawer shows where a tap shuts it: its close picture is drawn over
// the close zone under its frame (less than 81 either side of the frame's
// centre, from 10 above its bottom edge to 15 below it), and nowhere else.
TEST_P(HallFramesTest, TheOpenDrawersClosePictureLiesOverItsCloseZone) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  hall->UpdateObjects(0.1f);
  GameObjectNormal* drawer = nullptr;
  for (const auto& object : hall->GetNormalObjects())
    if (object->GetShortName() == "Drawer") drawer = object.get();
  ASSERT_NE(drawer, nullptr);
  Stage::Point2f at;
  ASSERT_TRUE(DrawnCentre(*hall, drawer->GetAnima()->GetSprite(), Draw(*hall), "Drawer", &at));
  TapAt(*hall, at);
  ASSERT_TRUE(drawer->open);
  Stage::SetViewRect(Stage::GetViewTarget(), true);
  hall->UpdateObjects(1.0f);
  Orix::SGxSprite* closePicture = drawer->FindNode(3);
  ASSERT_NE(closePicture, nullptr);
  const std::vector<uint8_t> open = Draw(*hall);
  if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(open, "/tmp/hall-drawer-open.png");
  // Where the picture shows on the screen, in board points.
  Orix::SGxSpriteColor* colour = SpriteColorParam(closePicture);
  ASSERT_NE(colour, nullptr);
  const Color was = colour->color;
  SetSpriteAlpha(closePicture, 0);
  const std::vector<uint8_t> without = Draw(*hall);
  SetSpriteColor(closePicture, was);
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (gltest::Near(frame->Pixel(open, x, y), frame->Pixel(without, x, y), kChanged)) continue;
      const Stage::Point2f board = Stage::GetInverseViewMatrix().MulPoint(
          Stage::Point2f{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
      left = std::min(left, board.x);
      right = std::max(right, board.x);
      top = std::min(top, board.y);
      bottom = std::max(bottom, board.y);
    }
  }
  ASSERT_LE(left, right) << "the close picture is not drawn";
  const Stage::TRect<int> rect = drawer->ContainerFrameRect();
  const float centreX = static_cast<float>(rect.x) + static_cast<float>(rect.width / 2);
  const float edge = static_cast<float>(rect.y + rect.height);
  // A pixel's worth of the zoom's filtering on either side.
  constexpr float kSlack = 1.0f;
  EXPECT_GE(left, centreX - 81.0f - kSlack);
  EXPECT_LE(right, centreX + 81.0f + kSlack);
  EXPECT_GE(top, edge - 10.0f - kSlack);
  EXPECT_LE(bottom, edge + 15.0f + kSlack);
  // And it covers the zone: its whole height, and its width as far as the
  // zoom shows it.
  const Stage::ViewRect view = Stage::GetViewRect();
  EXPECT_LE(top, edge - 10.0f + 2.0f);
  EXPECT_GE(bottom, std::min(edge + 15.0f, view.y + view.height) - 2.0f);
  EXPECT_LE(left, std::max(centreX - 81.0f, view.x) + 2.0f);
  EXPECT_GE(right, std::min(centreX + 81.0f, view.x + view.width) - 2.0f);
}

// Each close-up holds its close-button picture; a full-screen level none.
TEST_P(HallFramesTest, EveryCloseUpHoldsTheCloseButtonPicture) {
  Stage::Image* mini = MenuImage("IMAGE_BUTTON_MINI");
  ASSERT_NE(mini, nullptr);
  ASSERT_FALSE(location->GetPopups().empty());
  for (const Level_Board* popup : location->GetPopups())
    EXPECT_EQ(popup->GetCloseImage(), mini) << popup->BoardName();
  EXPECT_EQ(location->CurrentLevel()->GetCloseImage(), nullptr);
}

// A jump to another level draws it unclipped by what was set before.
TEST_P(HallFramesTest, AJumpToAnotherLevelClipsToTheWholeScreenAgain) {
  const Stage::TRect<int> corner(0, 0, 10, 10);
  frame->renderer->SetClipRect(&corner);
  ASSERT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  location->GoToBoardByName("Cellar");
  EXPECT_EQ(location->CurrentLevel()->BoardName(), "Cellar");
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A widget laid over the whole screen, as the belt pack and the upgrade
// panel are over their parts of it.
class Cover : public Stage::Widget {
 public:
  void Draw(Stage::Graphics* g) override {
    g->SetColor(Color(20, 200, 40, 255));
    g->FillRect(0, 0, GetWidth(), GetHeight());
  }
};

// The hint character leans over every widget of the board: the cover hides
// the location, not the character pointing at a hint.
TEST_P(HallFramesTest, TheHintCharacterIsDrawnOverTheBoardsWidgets) {
  board->fadeInElapsed = board->fadeInTime;
  Cover cover;
  cover.Resize(0, 0, width, height);
  board->AddWidget(&cover);
  const std::vector<uint8_t> covered = frame->DrawWidget(*board, kScreen, width, height);
  Gui_Board& hud = *board->GetHud();
  hud.PointAtHint(Vector2(1024.0f, 700.0f));
  ASSERT_TRUE(hud.IsHintCharacterBusy());
  StepHud(hud, 1.0f);  // a second into the gesture
  const std::vector<uint8_t> pointing = frame->DrawWidget(*board, kScreen, width, height);
  board->RemoveWidget(&cover);
  if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(pointing, "/tmp/hall-hint-character.png");
  int changed = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      changed += gltest::Near(frame->Pixel(covered, x, y), frame->Pixel(pointing, x, y), kChanged) ? 0 : 1;
  }
  EXPECT_GT(changed, 100) << "the character is hidden under the board's widgets";
}

// A button of the display shown now and its place on the screen.
struct ShownButton {
  const char* name;
  PSButtonWidget* button;
  Stage::TRect<int> rect;
};

// The menu and hint buttons, and the skip button of an open close-up.
std::vector<ShownButton> ShownButtons(const Gui_Board& hud) {
  std::vector<ShownButton> shown;
  const std::pair<const char*, PSButtonWidget*> buttons[] = {
      {"menu", hud.GetMenuButton()}, {"hint", hud.GetHintButton()}, {"skip", hud.GetSkipButton()}};
  for (const auto& [name, button] : buttons) {
    if (button == nullptr || !button->IsVisible() || button->GetParent() == nullptr) continue;
    shown.push_back({name, button,
                     Stage::TRect<int>(hud.GetX() + button->GetX(), hud.GetY() + button->GetY(),
                                       button->GetWidth(), button->GetHeight())});
  }
  return shown;
}

// Nothing the hint character does hides a button of the display: through
// each of its gestures and once it has ended, in the Hall and with each
// close-up open (a close-up opened while a gesture the Hall began still
// plays), every button shown looks as it did without it, while the character
// is seen. Nor does an achievement's notice resting in its corner.
TEST_P(HallFramesTest, NeitherTheHintCharacterNorANoticeHidesAButtonOfTheDisplay) {
  board->fadeInElapsed = board->fadeInTime;
  Gui_Board& hud = *board->GetHud();
  const auto changedIn = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                             const Stage::TRect<int>& r) {
    int changed = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y) {
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width); ++x)
        changed += gltest::Near(frame->Pixel(a, x, y), frame->Pixel(b, x, y), kChanged) ? 0 : 1;
    }
    return changed;
  };
  const std::vector<Level_Board*> closeUps = location->GetPopups();
  ASSERT_FALSE(closeUps.empty());
  // The Hall, then each close-up open over it.
  for (size_t shownBoard = 0; shownBoard <= closeUps.size(); ++shownBoard) {
    if (shownBoard > 0) {
      while (location->CurrentPopup() != closeUps[shownBoard - 1]) location->TogglePopup(1);
    }
    const std::string where =
        shownBoard == 0 ? std::string("the Hall") : closeUps[shownBoard - 1]->BoardName();
    const auto buttons = ShownButtons(hud);
    ASSERT_GE(buttons.size(), 2u) << where;
    // Paused, the buttons neither fill nor sparkle: they look the same at every draw.
    for (const ShownButton& shown : buttons) shown.button->RaisePause();
    const std::vector<uint8_t> bare = DrawBoard(false);
    // Each gesture, as if begun on the Hall and seen over the board shown
    // now: every fifth of a second to its end and at rest, no button is
    // covered; the character is seen meanwhile.
    for (const char* gesture : {"animas/begin", "animas/01", "animas/02", "animas/03"}) {
      SCOPED_TRACE(where + ", " + gesture);
      hud.PlayHintCharacterAnima(gesture);
      ASSERT_TRUE(hud.IsHintCharacterBusy());
      int seen = 0;
      for (int step = 1; step <= 10; ++step) {
        StepHud(hud, 0.2f);
        const std::vector<uint8_t> now = DrawBoard(false);
        seen = std::max(seen, changedIn(bare, now, Stage::TRect<int>(0, 0, width, height)));
        if (std::getenv("AL_KEEP_FRAMES") && step == 4)
          frame->WritePng(now, "/tmp/hall-pointing-" + std::to_string(shownBoard) + ".png");
        for (const ShownButton& shown : buttons)
          EXPECT_EQ(changedIn(bare, now, shown.rect), 0)
              << "the character covers the " << shown.name << " button " << step * 200 << " ms into its gesture";
      }
      EXPECT_GT(seen, 100) << "the character is not seen as it points";
      ASSERT_FALSE(hud.IsHintCharacterBusy());
      if (std::getenv("AL_KEEP_FRAMES"))
        frame->WritePng(DrawBoard(false), "/tmp/hall-rested-" + std::to_string(shownBoard) + ".png");
    }
    // An achievement's notice, once it has come to rest in its corner.
    AchievementManager::LoadBigImages();
    AchievementManager& achievements = *AchievementManager::Instance();
    achievements.ResetAll();
    achievements.Unlock(5);
    for (int step = 0; step < 11 + 30; ++step) achievements.Update(0.1f);  // its delay, then 3 s shown
    ASSERT_EQ(achievements.CurrentNotice(), 5) << where;
    const std::vector<uint8_t> unnoticed = DrawBoard(false);
    DrawBoard(true);  // the first draw fixes its places
    const std::vector<uint8_t> noticed = DrawBoard(true);
    if (std::getenv("AL_KEEP_FRAMES"))
      frame->WritePng(noticed, "/tmp/hall-notice-" + std::to_string(shownBoard) + ".png");
    EXPECT_GT(changedIn(unnoticed, noticed, Stage::TRect<int>(0, 0, width, height)), 100)
        << where << ": no notice seen";
    for (const ShownButton& shown : buttons)
      EXPECT_EQ(changedIn(unnoticed, noticed, shown.rect), 0)
          << where << ": the notice at rest hides the " << shown.name << " button";
    achievements.EndNotice();
    for (const ShownButton& shown : buttons) shown.button->LowerPause();
  }
}

// A label names only what the pointer is on now: once it shows over the
// cup (the button held there), the pointer moved onto a button of the
// display, or out of the window, shows none, though the Hall last saw the
// cup under it.
TEST_P(HallFramesTest, ALabelGoesWhenThePointerLeavesTheBoard) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  GameObjectNormal* cup = nullptr;
  for (const auto& object : hall->GetNormalObjects())
    if (object->GetShortName() == "Cup") cup = object.get();
  ASSERT_NE(cup, nullptr);
  Stage::Point2f onCup;
  ASSERT_TRUE(DrawnCentre(*hall, cup->GetAnima()->GetSprite(), Draw(*hall), "Cup", &onCup));
  Stage::WidgetManager& manager = *app->GetWidgetManager();
  std::vector<std::pair<std::string, Stage::Point2f>> leaves;
  for (const ShownButton& shown : ShownButtons(*board->GetHud()))
    leaves.emplace_back(std::string("the ") + shown.name + " button",
                        Stage::Point2f{static_cast<float>(shown.rect.x + shown.rect.width / 2),
                                       static_cast<float>(shown.rect.y + shown.rect.height / 2)});
  ASSERT_EQ(leaves.size(), 2u);
  leaves.emplace_back("out of the window", Stage::Point2f{static_cast<float>(width + 40), onCup.y});
  // A frame of the board and of the Hall's play (which finds what lies under
  // the pointer while it is on the board).
  const auto step = [&] {
    hall->GetEffects()->Update(*hall, 0.05f);
    board->UpdateF(5.0f);
  };
  for (const auto& [where, to] : leaves) {
    SCOPED_TRACE(where);
    // The button held on the cup (a label answers a press the board took),
    // then moved away.
    manager.MouseDown(static_cast<int>(onCup.x), static_cast<int>(onCup.y), 1);
    for (int frame = 0; frame < 200 && !board->IsHoverPopupShown(); ++frame) step();
    ASSERT_TRUE(board->IsHoverPopupShown()) << "no label over the cup";
    ASSERT_EQ(board->GetHoveredObject(), cup);
    manager.MouseMove(static_cast<int>(to.x), static_cast<int>(to.y));
    for (int frame = 0; frame < 3; ++frame) step();
    EXPECT_FALSE(board->IsHoverPopupShown());
    manager.MouseUp(static_cast<int>(to.x), static_cast<int>(to.y), 1);
    EXPECT_NE(cup->GetState(), GameObjectNormal::kFound) << "the release found the cup";
  }
}

// A tap on a button of the display with a belt-pack item held lets go of
// the item as the press lands; neither the press nor its release works the
// button (no hint asked, no menu), and the button is live again after.
TEST_P(HallFramesTest, ATapOnADisplayButtonWithAnItemHeldOnlyLetsTheItemGo) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Level_Board* hall = location->CurrentLevel();
  ASSERT_NE(hall, nullptr);
  Play(*hall);
  Gui_Board& hud = *board->GetHud();
  Orix::BeltPackWidget& beltPack = *board->GetBeltPack();
  Stage::WidgetManager& manager = *app->GetWidgetManager();
  const auto frames = [&](int count) {
    for (int step = 0; step < count; ++step) {
      hall->GetEffects()->Update(*hall, 0.05f);
      beltPack.UpdateF(5.0f);
      board->UpdateF(5.0f);
    }
  };
  const std::vector<ShownButton> buttons = ShownButtons(hud);
  ASSERT_EQ(buttons.size(), 2u);
  for (const ShownButton& shown : buttons) {
    SCOPED_TRACE(shown.name);
    manager.MouseMove(width / 2, height / 3);
    if (beltPack.Slots().At(0) == nullptr) {
      ASSERT_TRUE(locationtest::HoldItem(*board, 0));
    } else {
      // The item flies home first.
      for (int wait = 0; wait < 300 && beltPack.IsBusy(); ++wait) frames(1);
      beltPack.SetHeld(0);
    }
    frames(2);
    ASSERT_EQ(beltPack.GetHeldIndex(), 0);
    const uint32_t hints = CurrentProfile().hintsUsed;
    const int x = shown.rect.x + shown.rect.width / 2, y = shown.rect.y + shown.rect.height / 2;
    manager.MouseMove(x, y);
    manager.MouseDown(x, y, 1);
    EXPECT_EQ(beltPack.GetHeldIndex(), -1) << "held after the press";
    frames(2);
    manager.MouseUp(x, y, 1);
    frames(2);
    EXPECT_EQ(beltPack.GetHeldIndex(), -1);
    EXPECT_EQ(CurrentProfile().hintsUsed, hints) << "a hint was asked";
    EXPECT_FALSE(hud.GetMenu()->IsShown()) << "the menu opened";
    EXPECT_TRUE(shown.button->IsActive() && !shown.button->IsDisabled()) << "the button stays greyed";
    hud.ShowMenu(false);
  }
}

std::string Describe(const Stage::TRect<int>& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// A text of a dialog of the content (its speaker's first, the one shown)
// and the close-up the dialog shows over; none: the location's own level.
struct DialogTextRow {
  std::string file;
  std::string key;
  Level_Board* closeUp = nullptr;
  bool checked = false;
};

// Every text of every dialog of the content, shown at rest over its board (a
// close-up's dialog over that close-up), keeps its window off the display's
// buttons and off the belt pack's strip, where the player's taps go. Dialogs
// outside every location's folder (the fallback lists', the game's own)
// show over any location.
TEST_P(HallFramesTest, NoDialogTextAtRestCoversAButtonOrTheBeltPack) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  const std::vector<dlgtest::ContentLocation> places = dlgtest::ContentLocations();
  const std::vector<std::string> files = dlgtest::ContentDialogFiles();
  const auto under = [](const std::string& file, const std::string& folder) { return file.rfind(folder, 0) == 0; };
  const auto folderOf = [](const dlgtest::ContentLocation& place) {
    return std::string(GameStructure::kDirectory) + place.info.name + "/";
  };
  GameDialog::DialogManager* dialogs = nullptr;
  const auto clearDialogs = [&] {
    dialogs->Skip(true);
    dialogs->ClearPendingDialogs();
    for (int step = 0; step < 20 && dialogs->IsBusy(false); ++step) dlgtest::Frame(*dialogs, 10.0f);
  };
  // The places the player taps on the screen now.
  const auto tapPlaces = [&] {
    std::vector<std::pair<std::string, Stage::TRect<int>>> targets{{"belt pack strip", board->BeltPackStrip()}};
    for (const ShownButton& shown : ShownButtons(*board->GetHud()))
      targets.emplace_back(std::string(shown.name) + " button", shown.rect);
    return targets;
  };
  // The board drawn with the text at rest: its window keeps off each place
  // the player taps. (The location, with its dialogs, is drawn before the
  // display and the belt pack: a window under them is hidden, and a tap
  // there reaches them. A speaker's picture under them hides nothing.)
  const auto check = [&](const DialogTextRow& row, const GameDialog::Monolog& segment) {
    const std::vector<uint8_t> drawn = DrawBoard(false);
    if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(drawn, "/tmp/hall-dialog-" + row.key + ".png");
    const GameDialog::CTextNode* text = segment.GetShownText();
    const Stage::TRect<int> window = text != nullptr ? text->GetDrawnRect() : Stage::TRect<int>();
    EXPECT_GT(window.width, 0) << row.file << ", " << row.key << ": no text window drawn";
    for (const auto& [name, place] : tapPlaces()) {
      EXPECT_FALSE(window.Intersects(place)) << row.file << ", " << row.key << ": its text window at "
                                             << Describe(window) << " lies under the " << name << " at "
                                             << Describe(place);
    }
  };
  size_t rows = 0;
  for (const dlgtest::ContentLocation& place : places) {
    if (place.info.name != "Demo") {  // the fixture opened the demo's
      root->RemoveWidget(board.get());
      board = std::make_unique<Game_Board>(place.info.name, progress);
      root->AddWidget(board.get());
      location = board->GetLocationBoard();
    }
    board->fadeInElapsed = board->fadeInTime;
    dialogs = location->GetDialogManager();
    // The table: the location's own dialogs' texts and the shared ones'.
    std::vector<DialogTextRow> table;
    for (const std::string& file : files) {
      const bool shared =
          std::none_of(places.begin(), places.end(), [&](const auto& other) { return under(file, folderOf(other)); });
      if (!shared && !under(file, folderOf(place))) continue;
      Level_Board* closeUp = nullptr;
      for (Level_Board* popup : location->GetPopups())
        if (under(file, popup->BoardDirectory())) closeUp = popup;
      GameDialog::DialogDesc description;
      ASSERT_TRUE(GameDialog::LoadDialogFile(description, file, place.dialogTexts.get())) << file;
      for (const GameDialog::SpeakerDesc& speaker : description.speakers)
        if (!speaker.texts.empty()) table.push_back({file, speaker.texts.front().key, closeUp});
    }
    rows += table.size();
    for (size_t first = 0; first < table.size();) {
      const std::string& file = table[first].file;
      size_t end = first;
      while (end < table.size() && table[end].file == file) ++end;
      for (int step = 0; step < 10 && location->CurrentPopup() != table[first].closeUp; ++step)
        location->TogglePopup(1);
      ASSERT_EQ(location->CurrentPopup(), table[first].closeUp) << file;
      clearDialogs();
      int status = -1;
      ASSERT_TRUE(dialogs->TryStartDialog(file, false, &status)) << file << ": status " << status;
      // Each speaker at rest, checked, then tapped on to the next.
      for (int step = 0; step < 600 && dialogs->GetCurrentDialog(); ++step) {
        dlgtest::Frame(*dialogs, 10.0f);
        const auto running = dialogs->GetCurrentDialog();
        if (!running) continue;
        for (const auto& segment : running->GetSegments()) {
          if (segment->GetState() != GameDialog::Monolog::kShowing || segment->GetSpeaker().texts.empty()) continue;
          const std::string key = segment->GetSpeaker().texts.front().key;
          const auto from = table.begin() + static_cast<std::ptrdiff_t>(first);
          const auto to = table.begin() + static_cast<std::ptrdiff_t>(end);
          const auto row = std::find_if(from, to, [&](const DialogTextRow& r) { return r.key == key && !r.checked; });
          if (row == to) continue;
          check(*row, *segment);
          row->checked = true;
          dialogs->Skip(false);
          break;
        }
      }
      for (size_t index = first; index < end; ++index)
        EXPECT_TRUE(table[index].checked) << file << ", " << table[index].key << ": never shown at rest";
      first = end;
    }
    clearDialogs();
    for (int step = 0; step < 10 && location->CurrentPopup() != nullptr; ++step) location->TogglePopup(1);
  }
  EXPECT_GT(rows, 15u);
}

INSTANTIATE_TEST_SUITE_P(PhoneScreen, HallFramesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Screen480x320"); });

}  // namespace
}  // namespace hall_frames_test
