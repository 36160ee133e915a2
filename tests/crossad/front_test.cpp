/*
 * Drives the library from start to shut-down as an application would, and judges it by the log
 * files it leaves and the time it takes to quit. The two shut-down tests leave an old log to be
 * sent, wait until the upload is really under way, and only then measure. A last test, which needs
 * no fixture, checks the image header put before plain RGBA pixels.
 */
#include "crossad/front.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "crossad/more_games_ui.h"
#include "crossad/library_state.h"
#include "crossad/update_service.h"
#include "crossad/usage_log.h"
#include "tests/crossad/crossad_env.h"
#include "tests/support/resolver_stall.h"

namespace {

using ::testing::MatchesRegex;

// Every test begins with no server configured; one that wants an upload sets a host before it
// calls Initialize.
class FrontTest : public crossad_test::CrossadTest {
 protected:
  void SetUp() override {
    CrossadTest::SetUp();
    ForgetServer();
  }
  std::string LogPath() { return dataDir() + "/crossad.log"; }
};

TEST_F(FrontTest, StartFocusAndShutdownAreLogged) {
  // Set before Initialize, whose "ini" line is expected to hold this value.
  setenv("KD_UDID", "device-1", 1);
  EXPECT_EQ(crossad::Initialize("com.test.app"), 1);
  EXPECT_NE(crossad::CUpdateService::Instance(nullptr), nullptr);
  crossad::Activate();
  crossad::Deactivate();
  crossad::Shutdown();
  unsetenv("KD_UDID");
  EXPECT_EQ(crossad::CUpdateService::Instance(nullptr), nullptr);
  // The expression has to match the whole file, so an extra or missing line fails too. Two
  // active(false) lines are expected after one Deactivate and the Shutdown that follows it. The
  // quoted fields left open may hold any text.
  EXPECT_THAT(ReadFile(LogPath()),
              MatchesRegex("\\[[-0-9: ]+ GMT\\] ini\\('com.test.app', 'device-1', '[^']*', "
                           "'[^']*'\\)\n"
                           "\\[[-0-9: ]+ GMT\\] rev\\(0\\)\n"  // the site service's
                           "\\[[-0-9: ]+ GMT\\] active\\(true\\)\n"
                           "\\[[-0-9: ]+ GMT\\] active\\(false\\)\n"
                           "\\[[-0-9: ]+ GMT\\] active\\(false\\)\n"));
}

// Quitting does not wait for a server that takes its time: the upload in
// flight is abandoned at once and the log stays for the next start.
TEST_F(FrontTest, ShutdownAbandonsAnUploadInFlight) {
  StartServer();
  const std::string pending = "[2024-01-01 00:00:00 GMT] active(true)\n";
  // Written before Initialize, so that there is a log from an earlier run to send.
  WriteFile(dataDir() + "/crossad.log.0", pending);
  server_.SetRule("/v1/service/report.php", "slow 30000");
  crossad::Initialize("com.test.app");
  // Waits for at most about 10 s (1000 times 10 ms). The assertion after it stops the test when
  // nothing came, as Requests()[0] would then not exist.
  for (int i = 0; i < 1000 && server_.Requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_.Requests().size(), 1u) << "the upload never started";
  EXPECT_EQ(server_.Requests()[0].path, "/v1/service/report.php");
  const auto start = std::chrono::steady_clock::now();
  crossad::Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "shut-down waited for the server's answer";
  // An upload cut off must not cost the log: the file has to be there, unchanged.
  EXPECT_EQ(ReadFile(dataDir() + "/crossad.log.0"), pending);
}

// Nor does it wait for a name lookup that hangs.
TEST_F(FrontTest, ShutdownDoesNotWaitForAHangingNameLookup) {
  // Has to be in place before Initialize starts the upload. The ending ".invalid" is reserved, so
  // the name belongs to no real host.
  testsupport::StallNameLookups("stalled-promo.invalid", 4.0);
  setenv(crossad::kServerHostAttribute, "stalled-promo.invalid", 1);
  const std::string pending = "[2024-01-01 00:00:00 GMT] active(true)\n";
  WriteFile(dataDir() + "/crossad.log.0", pending);
  crossad::Initialize("com.test.app");
  for (int i = 0; i < 30000 && testsupport::StalledLookupsBegun("stalled-promo.invalid") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Without a lookup under way, a quick shut-down would prove nothing.
  ASSERT_GT(testsupport::StalledLookupsBegun("stalled-promo.invalid"), 0) << "the upload never looked the host up";
  const auto start = std::chrono::steady_clock::now();
  crossad::Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(ReadFile(dataDir() + "/crossad.log.0"), pending);
}

TEST_F(FrontTest, TellAFriendWithoutConfigurationFailsAndLogsNothing) {
  // Opens the log alone, without Initialize, so that no start-up lines get into the file.
  crossad::OpenUsageLog();
  EXPECT_EQ(crossad::TellAFriend(), -1);
  crossad::CloseUsageLog();
  EXPECT_EQ(ReadFile(LogPath()), "");
}

// Keeps the file it is given, to check the library's own RGBA wrapping.
class RecordingDevice : public crossad::IGraphicsDevice {
 public:
  void GetScreenRect(int32_t rect[4]) override { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
  void* CreateImage(const void* pvrFile) override {
    const auto* bytes = static_cast<const uint8_t*>(pvrFile);
    // The pointer comes without a length, so the size is fixed for the one image tested: 52 bytes
    // of header and 2 * 1 pixels of 4 bytes, 60 in all. A smaller image would be read past its
    // end.
    file.assign(bytes, bytes + 52 + 2 * 1 * 4);
    // Any non-null handle would do; its own address lets the test see that the handle is passed
    // back unchanged.
    return this;
  }
  void ReleaseImage(void*) override {}
  void DrawImage(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  std::vector<uint8_t> file;
};

uint32_t Word(const std::vector<uint8_t>& file, int index) {
  const uint8_t* p = file.data() + 4 * index;
  // Puts the word together from its lowest byte up, whatever the machine's byte order: 12 08 00 00
  // gives 0x812. Widening each byte first keeps a high top byte, as in 0xFF000000, from
  // overflowing an int.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

TEST(MoreGamesDevice, RgbaPixelsAreWrappedInAPvrHeader) {
  RecordingDevice device;
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(device.CreateImageRGBA(2, 1, pixels), &device);
  ASSERT_EQ(device.file.size(), 60u);
  // The header's own size comes first, then the height before the width, so the 2 by 1 image gives
  // 1, 2. The 8 is the size of the pixel data, 2 * 1 * 4, and 32 the bits of a pixel. The four
  // masks name red, green, blue and alpha from the lowest byte up, the order in which the pixels'
  // bytes lie.
  const uint32_t expected[13] = {52,         1,          2,          0,          0x812,      8, 32,
                                 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x21525650, 1};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Word(device.file, i), expected[i]) << "word " << i;
  // The pixels follow the header byte for byte, with no reordering.
  EXPECT_EQ(std::vector<uint8_t>(device.file.begin() + 52, device.file.end()),
            std::vector<uint8_t>(pixels, pixels + 8));
  // An image with no width is refused with null, as is a user interface without a device.
  EXPECT_EQ(device.CreateImageRGBA(0, 1, pixels), nullptr);
  EXPECT_EQ(crossad::CreateMoreGamesUI(nullptr), nullptr);
}

}  // namespace
