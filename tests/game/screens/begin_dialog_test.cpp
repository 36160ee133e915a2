// The demo hall's opening dialog over the built content: two speakers with
// their drawn pictures and framed texts, tapped through as a player does, to
// the one "dialog finished" event. Every dialog of the content has its
// speakers' pictures, wherever its scene file lies, and every close-up its
// begin dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/vfs/string_table.h"
#include "framework/graphics.h"
#include "framework/xml_parser.h"
#include "game/app/game_app_event.h"
#include "game/screens/dialog_manager.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/dialog_test_support.h"

namespace {

constexpr const char* kBegin = "res/locations/Demo/Hall/Dialogs/dialog_begin.xml";

class Finished : public Orix::Subscriber<Orix::GameAppEvent> {
 public:
  Finished() { Orix::Generator<Orix::GameAppEvent>::Instance().Subscribe(this, 0); }
  void OnEvent(Orix::GameAppEvent& event) override {
    if (event.kind == Orix::GameAppEvent::kDialogFinished)
      names.push_back(*static_cast<const std::string*>(event.argument));
  }
  std::vector<std::string> names;
};

// The demo location's dialog texts, as its location board loads them.
class BeginDialogTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    menutest::ContentTestBase::SetUp();
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile("res/strings/Dialogs/Location_Demo.str.xml"));
    ASSERT_TRUE(strings.Load(parser));
    location.strings = &strings;
  }
  StringTable strings;
  dlgtest::FakeLocation location;
};

TEST_F(BeginDialogTest, TwoSpeakersTappedThrough) {
  Finished finished;
  GameDialog::DialogManager manager(&location);
  manager.Resize(0, 0, 480, 320);
  int status = -1;
  ASSERT_TRUE(manager.TryStartDialog(kBegin, false, &status)) << status;
  auto dialog = manager.GetCurrentDialog();
  EXPECT_TRUE(dialog->HasBackdrop());
  const auto segments = dialog->GetSegments();
  ASSERT_EQ(segments.size(), 2u);
  for (const auto& segment : segments) {
    EXPECT_TRUE(segment->HasCharacterNode()) << segment->GetSpeaker().id;
    ASSERT_EQ(segment->GetTextNodes().size(), 1u);
    const InfoWindowRenderer* window = segment->GetTextNodes()[0]->GetWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->GetLines().empty());
    EXPECT_EQ(window->GetLines()[0].find("..."), std::string::npos);  // a real text, not the missing one
    EXPECT_NE(window->GetFont(), nullptr);
  }

  // Taps every half second, routed as the game routes them; the dialog ends
  // well before the texts' own time would end it.
  int frame = 0;
  for (; frame < 200 && finished.names.empty(); ++frame) {
    dlgtest::Frame(manager, 10.0f);
    if (frame % 5 == 4) {
      if (manager.IsPointVisible(100, 100)) {
        manager.MouseButtonUp(100, 100, 0, 1);
      } else if (manager.CanEndByTap()) {
        manager.Skip(false);
      }
    }
  }
  ASSERT_EQ(finished.names.size(), 1u);
  EXPECT_EQ(finished.names[0], kBegin);
  EXPECT_LT(frame, 60);
  EXPECT_FALSE(manager.IsBusy(false));
}

// Drawn headless once the keeper talks: his text window and his picture are
// on the screen where the file puts them, and the manager knows where the
// window was drawn.
TEST_F(BeginDialogTest, TheKeepersWindowAndPictureAreDrawn) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  const Color screen{0, 160, 160, 255};
  GameDialog::DialogManager manager(&location);
  manager.Resize(0, 0, 480, 320);
  ASSERT_TRUE(manager.StartDialog(kBegin, false));
  for (int i = 0; i < 10; ++i) dlgtest::Frame(manager, 10.0f);  // past the half-second fade-in
  const auto& keeper = *manager.GetCurrentDialog()->GetSegments().front();
  ASSERT_EQ(keeper.GetState(), GameDialog::Monolog::kShowing);

  Stage::Graphics g;
  g.SetColor(screen);
  g.FillRect(0, 0, 480, 320);
  Stage::ModalFlags flags;
  flags.overFlags = flags.underFlags = Stage::kWidgetFlagDraw;
  manager.DrawAll(&flags, &g);
  const std::vector<uint8_t> pixels = frame.ReadWindow();
  const gltest::Rgba background{0, 160, 160, 255};
  const Vector3 text = keeper.GetTextNodes()[0]->pos;
  const struct {
    int x, y;
    const char* what;
  } probes[] = {
      {static_cast<int>(text.x), static_cast<int>(text.y), "the keeper's text window"},
      {static_cast<int>(keeper.GetPosition()[0]), static_cast<int>(keeper.GetPosition()[1]), "the keeper"},
  };
  // The backdrop alone darkens the top middle of the screen; the window and the picture stand out of it.
  const gltest::Rgba backdrop = frame.Pixel(pixels, 240, 10);
  EXPECT_FALSE(gltest::Near(backdrop, background, 12)) << "no backdrop: " << gltest::Describe(backdrop);
  for (const auto& probe : probes) {
    const gltest::Rgba got = frame.Pixel(pixels, probe.x, probe.y);
    EXPECT_FALSE(gltest::Near(got, backdrop, 30))
        << probe.what << " at " << probe.x << "," << probe.y << ": " << gltest::Describe(got);
  }
  if (const char* shot = std::getenv("AL_DIALOG_SHOT")) frame.WritePng(pixels, shot);
  // Where the text window was drawn is what an object's popup keeps clear of.
  const std::vector<Stage::TRect<int>> texts = manager.ShownTextRects();
  ASSERT_EQ(texts.size(), 1u);
  const InfoWindowRenderer& window = *keeper.GetTextNodes()[0]->GetWindow();
  EXPECT_EQ(texts[0].width, window.GetWidth());
  EXPECT_EQ(texts[0].height, window.GetHeight());
  EXPECT_LE(texts[0].x, static_cast<int>(text.x));
  EXPECT_GT(texts[0].x + texts[0].width, static_cast<int>(text.x));
  EXPECT_LE(texts[0].y, static_cast<int>(text.y));
  EXPECT_GT(texts[0].y + texts[0].height, static_cast<int>(text.y));
}

// Each dialog file of the content (a file of speakers in a "Dialogs" or
// "dialogs" folder) gives each speaker the picture its Character
// names, from a scene named beside it ("keeper_scene.xml"), from another
// location's folder ("../../Demo/Hall/Dialogs/keeper_scene.xml") or from the
// content's root ("res/characters/Characters.xml").
TEST_F(BeginDialogTest, EveryDialogOfTheContentHasItsSpeakersPictures) {
  const std::vector<std::string> files = dlgtest::ContentDialogFiles();
  for (const std::string& path : files) {
    GameDialog::DialogDesc description;
    ASSERT_TRUE(GameDialog::LoadDialogFile(description, path, &strings)) << path;
    SCOPED_TRACE(path);
    const auto dialog = GameDialog::CreateDialog(description, false);
    ASSERT_EQ(dialog->GetSegments().size(), description.speakers.size());
    for (const auto& segment : dialog->GetSegments())
      EXPECT_TRUE(segment->HasCharacterScene()) << segment->GetSpeaker().id;
  }
  EXPECT_GT(files.size(), 15u);
}

// The hint asked inside an open close-up starts that close-up's begin
// dialog and nothing else: a close-up without one answers the hint with
// nothing at all. Every close-up of every location the game structure
// lists, read from the content's own files, has one that starts with its
// texts found in its location's dialog table.
TEST_F(BeginDialogTest, EveryCloseUpOfTheContentHasABeginDialogWithItsTexts) {
  const std::vector<dlgtest::ContentLocation> places = dlgtest::ContentLocations();
  ASSERT_FALSE(places.empty());
  int closeUps = 0;
  for (const dlgtest::ContentLocation& place : places) {
    const StringTable& dialogTexts = *place.dialogTexts;
    location.strings = &dialogTexts;
    for (const LevelInfo& level : place.info.levels) {
      if (!level.popup) continue;
      ++closeUps;
      const std::string begin = level.directory + "Dialogs/dialog_begin.xml";
      SCOPED_TRACE(begin);
      GameDialog::DialogManager manager(&location);
      manager.Resize(0, 0, 480, 320);
      int status = -1;
      ASSERT_TRUE(manager.TryStartDialog(begin, true, &status)) << "status " << status;
      const GameDialog::DialogDesc& description = manager.GetCurrentDialog()->GetDescription();
      ASSERT_FALSE(description.speakers.empty());
      for (const GameDialog::SpeakerDesc& speaker : description.speakers) {
        ASSERT_FALSE(speaker.texts.empty()) << speaker.id;
        for (const GameDialog::TextDesc& text : speaker.texts) {
          EXPECT_NE(text.text, text.key) << speaker.id;
          EXPECT_NE(text.text, dialogTexts.Get(StringTable::kNotFound)) << text.key;
          EXPECT_FALSE(text.text.empty()) << text.key;
        }
      }
    }
  }
  location.strings = &strings;
  EXPECT_GE(closeUps, 2);  // the demo's wall cabinet and box
}

}  // namespace
