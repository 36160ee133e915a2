// The credits: the scroll figures of both screen heights, the endless scroll
// with its restart, the Back button, opening and closing the credits from
// the options menu, and the title they open with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "framework/widget_manager.h"
#include "game/app/launch_globals.h"
#include "game/screens/credits_screen.h"
#include "game/screens/menus.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// The title the intro shows, from the demo content's cut-scene texts.
std::string IntroTitle() {
  std::ifstream file(AL_IN_BUILD("content/res/strings/Paralaxes.str.xml"));
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::smatch match;
  return std::regex_search(text, match, std::regex("id=\"INTRO_TITLE\" text=\"([^\"]*)\"")) ? match[1].str() : "";
}

// The credits' first line and the window's caption name the game as its
// title does, apart from the other game of the series.
TEST(CreditsTitleTest, TheCreditsAndTheWindowNameTheGameAsTheIntroDoes) {
  const std::string title = IntroTitle();
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(CreditsText[1], title);
  EXPECT_EQ(std::string(AppTitle), title);
  // The main menu's button for the series' other game is not this game's name.
  EXPECT_NE(std::string(kSiblingProductTitle), title);
}

TEST(CreditsScrollTest, FiguresFollowTheScreenHeight) {
  const CreditsScroll small = CreditsScroll::ForHeight(320);
  EXPECT_EQ(small.start, 236);
  EXPECT_EQ(small.end, 64);
  EXPECT_NEAR(small.speed, 20.83f, 0.005f);
  const CreditsScroll large = CreditsScroll::ForHeight(640);
  EXPECT_EQ(large.start, 473);
  EXPECT_EQ(large.end, 129);
  EXPECT_FLOAT_EQ(large.speed, 2.0f * small.speed);
}

class CreditsTest : public menutest::MenuTestBase {
 protected:
  Stage::ButtonListener owner;
};

TEST_F(CreditsTest, TheListScrollsUpAndRestartsOnceItHasPassedTheTop) {
  CreditsScreen credits(&owner);
  EXPECT_FLOAT_EQ(credits.GetScrollY(), 236.0f);
  credits.UpdateF(100.0f);  // one second
  EXPECT_NEAR(credits.GetScrollY(), 236.0f - 20.8333f, 0.001f);
  // Without a font the lines have no height: the list restarts once y < 64.
  ASSERT_EQ(credits.LineHeight(), 0);
  for (int i = 0; i < 7; ++i) credits.UpdateF(100.0f);
  EXPECT_NEAR(credits.GetScrollY(), 236.0f - 8 * 20.8333f, 0.01f);  // 69.3: still going
  credits.UpdateF(50.0f);
  EXPECT_FLOAT_EQ(credits.GetScrollY(), 236.0f);
}

TEST_F(CreditsTest, TheBackButtonSitsBelowTheFrameAndIsShownWithTheScreen) {
  CreditsScreen credits(&owner);
  PSButtonWidget* back = credits.GetBackButton();
  EXPECT_EQ(back->GetId(), kMenuIdCreditsBack);
  EXPECT_EQ(back->listener, &owner);
  EXPECT_EQ(back->GetX(), 240);
  EXPECT_EQ(back->GetY(), 258 + 41);
  app->GetWidgetManager()->AddWidget(&credits);
  EXPECT_EQ(credits.GetWidth(), 480);
  EXPECT_EQ(back->GetParent(), &credits);
  app->GetWidgetManager()->RemoveWidget(&credits);
  EXPECT_EQ(back->GetParent(), nullptr);
}

TEST_F(CreditsTest, TheOptionsOpenTheCreditsAndTheirBackClosesThem) {
  OptionsMenu options(&owner, true);
  options.Show(root);
  options.ButtonDepress(kMenuIdCredits);
  CreditsScreen* credits = options.GetCreditsScreen();
  ASSERT_NE(credits, nullptr);
  EXPECT_TRUE(root->HasWidget(credits));
  EXPECT_FALSE(options.IsShown());
  EXPECT_FALSE(root->HasWidget(options.GetSlider(OptionsMenu::kMusicSlider)));

  const size_t pending = app->GetSafeDeleteCount();
  options.ButtonDepress(kMenuIdCreditsBack);
  EXPECT_EQ(options.GetCreditsScreen(), nullptr);
  EXPECT_FALSE(root->HasWidget(credits));
  EXPECT_EQ(app->GetSafeDeleteCount(), pending + 1);
  EXPECT_TRUE(options.IsShown());
  EXPECT_TRUE(root->HasWidget(options.GetSlider(OptionsMenu::kMusicSlider)));
  app->ProcessSafeDeleteList();
}

}  // namespace
