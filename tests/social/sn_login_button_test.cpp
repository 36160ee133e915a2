// The login button: its image for each state and style, and what a tap does.
#include <gtest/gtest.h>

#include <string>

#include "platform/kd_platform.h"
#include "social/sn_login_button.h"
#include "social/sn_login_dialog.h"
#include "social/sn_session.h"
#include "standin/device.h"
#include "tests/social/content_bundle.h"
#include "tests/social/social_env.h"

namespace {

using social::SNLoginButton;

// Style counts only while logged out: a connected session gives the logout image even for style 7,
// but a logged-out one gives an empty name for style 2, which has no image.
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
  // With no shared session left, the one built next becomes the shared one, and the button, which
  // is handed no session, picks that up.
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

  // The tap logs out before it returns, so the checks below need no pumping. The highlight was
  // taken off first, so the plain login image is the one expected.
  button.touchUpInside();
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login.png");
  EXPECT_EQ(button.accessibilityLabel(), "Connect to the network");
  button.setStyle(SNLoginButton::kStyleWide);
  EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login2.png");
}

// Each state's image is drawn, centred in the button at its own size; on a
// screen of scale 2 the image of twice the pixels stands in.
TEST(SNLoginButton, TheImagesAreDrawnAtTheirOwnSize) {
  social_test::mountContentBundle();
  social_test::clearSavedSession();
  social::SNSession::setSession(nullptr);
  social::SNSession session("k", "s", "");
  // Back to the phone of scale 1 however the test ends (a failed assertion
  // included), which the next test expects.
  struct ScaleOneAfter {
    ~ScaleOneAfter() { standin::setMainScreenScale(1); }
  } scaleOneAfter;
  struct Case {
    // Sizes are in points, the same at each scale; pixels are points times scale, so 84 by 26 at
    // scale 2 needs an image of 168 by 52.
    float scale;
    bool connected;
    int style;
    float width, height;
  };
  for (const Case& c : {Case{1, false, 0, 84, 26}, Case{1, false, 1, 176, 26}, Case{1, true, 0, 84, 26},
                        Case{2, false, 0, 84, 26}, Case{2, true, 1, 84, 26}}) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.connected << " " << c.style);
    standin::setMainScreenScale(c.scale);
    // One session serves all the rows, so each row sets its state itself: the fourth has to undo
    // the login of the third.
    if (c.connected) {
      session.begin(5, "key", std::nullopt, std::nullopt);
    } else {
      session.logout();
    }
    // Wider and taller than the largest image (176 by 26), so the centring offsets stay positive.
    SNLoginButton button(standin::Rect{0, 0, 200, 40});
    button.setStyle(c.style);
    const standin::Rect size = button.sizeThatFits();
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    button.layoutSubviews();
    const standin::PixelView& image = button.imageView();
    EXPECT_FALSE(image.hidden());
    // An image of 84 by 26 lands at x = (200 - 84) / 2 = 58 and y = (40 - 26) / 2 = 7.
    EXPECT_EQ(image.frame().x, (200 - c.width) / 2);
    EXPECT_EQ(image.frame().y, (40 - c.height) / 2);
    // These two must stop the test on a mismatch, because the pixel index below is worked out from
    // the image's size.
    ASSERT_EQ(image.pixelWidth(), static_cast<int>(c.width * c.scale));
    ASSERT_EQ(image.pixelHeight(), static_cast<int>(c.height * c.scale));
    // Opaque in the middle of the button's face.
    const size_t middle = (static_cast<size_t>(image.pixelHeight() / 2) * image.pixelWidth() + image.pixelWidth() / 8) * 4;
    // Four bytes a pixel, the fourth being alpha. The spot is halfway down and an eighth across:
    // for 84 by 26 pixels that is row 13, column 10, so byte (13 * 84 + 10) * 4 + 3 = 4411.
    EXPECT_EQ(image.pixels()[middle + 3], 255);
  }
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
  // Closing has to take back the busy count that opening raised. The button still holds the dialog
  // afterwards, as the last check reads it through the button.
  button.loginDialog()->cancel();
  EXPECT_EQ(uikitBusyCount, 0);
  EXPECT_FALSE(button.loginDialog()->isShown());
}

}  // namespace
