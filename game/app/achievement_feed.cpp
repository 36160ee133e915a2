/*
 * Builds the JSON attachments of the player's stories and publishes them through the social glue.
 * Posting an achievement's story first runs the check for the "started" story, so that one goes
 * out ahead of it. The "started" state is kept in a static, filled from its file on first need and
 * written back when it changes. An achievement's posted flag lives in the object passed in and is
 * not saved here.
 */
#include "game/app/achievement_feed.h"

#include <array>
#include <cstdint>

#include "game/app/achievement_manager.h"
#include "game/app/data_file.h"
#include "game/app/social_glue.h"
#include "game/app/store_links.h"
#include "platform/kd_string.h"
#include "social/sn_json.h"

namespace {

// The network puts the player's name in place of "{*actor*}".
constexpr std::array<const char*, kAchievementCount> kCaptions = {
    "{*actor*} is now searching for adventure in Amber Lantern 2 on iPhone.",
    "{*actor*} has made it! Half of the game is brilliantly passed in Amber Lantern 2 on iPhone.",
    "{*actor*} has made it! All thrilling challenges are now passed in Amber Lantern 2 on iPhone!",
    "{*actor*} has conquered the Earth element in Amber Lantern 2 on iPhone!",
    "{*actor*} has mastered the Fire element in Amber Lantern 2 on iPhone!",
    "{*actor*} now is a Master of Water element in Amber Lantern 2 on iPhone!",
    "Is it possible to pass all minigames in Amber Lantern 2 on iPhone? Yes, and {*actor*} knows how to do this!",
    "{*actor*} is about to start an exciting underwater journey in Amber Lantern 2 on iPhone!",
    "{*actor*} has helped Marta to find her father in Amber Lantern 2 on iPhone!",
    "{*actor*} is about to start a breathtaking air journey in Amber Lantern 2 on iPhone!",
    "{*actor*} has gained all possible achievements in Amber Lantern 2 on iPhone!",
    "{*actor*} has quickly passed the tasks in Amber Lantern 2 on iPhone and is ready for new challenges!",
    "Super Detective! {*actor*} has finished the secret tasks in less than 10 minutes in Amber Lantern 2 on iPhone!",
    "{*actor*} has proven hardcore seek-and-find skills in Amber Lantern 2 on iPhone!",
};

constexpr int32_t kStateUnread = 0;
constexpr int32_t kStateNotPublished = -1;
constexpr int32_t kStatePublished = 1;
// Stays kStateUnread until PostStartedFeed first needs the file.
int32_t gStartedState = kStateUnread;

int32_t ReadStartedState() {
  std::string bytes;
  const DataFileRead read = ReadDataFile(kSocialStateFile, &bytes, sizeof(int32_t));
  // The game writes one word: a larger file is not its own, and the story counts as not published.
  if (read == DataFileRead::kTooLarge)
    KeepDamagedAside(kSocialStateFile, kSocialStateFile, "[social]", "larger than its one word");
  // A missing, failed or short read, such as one of 3 bytes, also counts as not published, so the
  // story can still go out.
  if (read != DataFileRead::kRead || bytes.size() < sizeof(int32_t)) return kStateNotPublished;
  return static_cast<int32_t>(ReadWord32(bytes, 0));
}

void WriteStartedState(int32_t state) {
  std::string bytes;
  AppendWord32(&bytes, static_cast<uint32_t>(state));
  if (!WriteDataFile(kSocialStateFile, bytes)) kdLogMessagefKHR("[social] can't write %s\n", kSocialStateFile);
}

}  // namespace

const char* const kStartedCaption = "{*actor*} has started the adventure in Amber Lantern 2 on the iPhone.";

const char* AchievementCaption(int index) {
  return index >= 0 && index < kAchievementCount ? kCaptions[index] : "";
}

std::string FeedAttachment(const std::string& caption, const std::string& pictureAddress) {
  std::string text = "{\"caption\":" + social::SNJsonString(caption) +
                     ",\"media\":[{\"type\":\"image\",\"src\":" + social::SNJsonString(pictureAddress) +
                     ",\"href\":" + social::SNJsonString(StorePageAddress()) + "}]}";
  if (text.size() > kMaxAttachmentLength) text.resize(kMaxAttachmentLength);
  return text;
}

bool PostAchievementFeed(Achievements::CAchievement& achievement) {
  if (achievement.posted) return true;
  if (!IsLoggedIn()) socialLogin();
  // Login is checked again right after the request: one not finished by now ends this try with the
  // flag still clear, and a later call can try again.
  if (!IsLoggedIn()) return false;
  PostStartedFeed();
  // Pictures are numbered from 1: achievement 0 takes picture 1, achievement 13 picture 14.
  const std::string attachment =
      FeedAttachment(AchievementCaption(achievement.index), StoryPictureAddress(achievement.index + 1));
  // A failed publish leaves the flag false, so the next call tries again.
  achievement.posted = socialPublishFeed(nullptr, attachment.c_str());
  return achievement.posted;
}

void PostStartedFeed() {
  if (gStartedState == kStateUnread) gStartedState = ReadStartedState();
  // Without a login the state stays at not published, so a later call can still send the story.
  if (gStartedState != kStateNotPublished || !IsLoggedIn()) return;
  // Set and written before the publish call, whose result is not used: a further call in this run
  // sends nothing more, even when the file could not be written.
  gStartedState = kStatePublished;
  WriteStartedState(gStartedState);
  const std::string attachment = FeedAttachment(kStartedCaption, StoryIconAddress());
  socialPublishFeed(nullptr, attachment.c_str());
}

int StartedFeedState() {
  return gStartedState;
}

void ResetStartedFeedState() {
  // Forgets only the copy in memory; the next PostStartedFeed reads the file again.
  gStartedState = kStateUnread;
}
