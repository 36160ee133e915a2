// The login button: its image for each state and style, and what a tap does.
#include <gtest/gtest.h>

#include <string>

#include "platform/kd_platform.h"
#include "social/sn_login_button.h"
#include "social/sn_login_dialog.h"
#include "social/sn_session.h"
#include "tests/social/social_env.h"

namespace {

using social::SNLoginButton;

TEST(SNLoginButton, ImagesFollowTheTable) {
  struct Case {
    bool connected;
    int style;
    bool pressed;
    const char* image;
  };
  for (const Case& c : {Case{true, 0, false, "SNConnect.bundle/images/logout.png"},
                        Case{true, 1, true, "SNConnect.bundle/images/logout_down.png"},
                        Case{true, 7, false, "SNConnect.bundle/images/logout.png"},
                        Case{false, 0, false, "SNConnect.bundle/images/login.png"},
                        Case{false, 0, true, "SNConnect.bundle/images/login_down.png"},
                        Case{false, 1, false, "SNConnect.bundle/images/login2.png"},
                        Case{false, 1, true, "SNConnect.bundle/images/login2_down.png"},
                        Case{false, 2, false, ""}}) {
    EXPECT_EQ(SNLoginButton::imageFor(c.connected, c.style, c.pressed), c.image)
        << c.connected << " " << c.style << " " << c.pressed;
  }
}

TEST(SNLoginButton, ATapWhileConnectedLogsOutAndTheImageChanges) {
  social_test::clearSavedSession();
  social::SNSession::setSession(nullptr);
  social::SNSession session("k", "s", "");
  session.begin(5, "key", std::nullopt, std::nullopt);
  SNLoginButton button(standin::Rect{0, 0, 100, 30});
  EXPECT_EQ(button.session(), &session);
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/logout.png");
  EXPECT_EQ(button.accessibilityLabel(), "Disconnect from the network");
  button.setHighlighted(true);
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/logout_down.png");
  button.setHighlighted(false);

  button.touchUpInside();
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login.png");
  EXPECT_EQ(button.accessibilityLabel(), "Connect to the network");
  button.setStyle(SNLoginButton::kStyleWide);
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login2.png");
  EXPECT_EQ(button.sizeThatFits().width, 0) << "no image file in this bundle";
}

TEST(SNLoginButton, ATapWhileLoggedOutOpensTheLogInDialog) {
  social_test::Network network;
  ASSERT_TRUE(network.ok());
  social_test::clearSavedSession();
  social::SNSession::setSession(nullptr);
  social::SNSession session("k", "s", "");
  SNLoginButton button(standin::Rect{0, 0, 100, 30});
  button.touchUpInside();
  ASSERT_NE(button.loginDialog(), nullptr);
  EXPECT_TRUE(button.loginDialog()->isShown());
  EXPECT_EQ(uikitBusyCount, 1);
  button.loginDialog()->cancel();
  EXPECT_EQ(uikitBusyCount, 0);
  EXPECT_FALSE(button.loginDialog()->isShown());
}

}  // namespace
