// Stories of the achievements on the player's social feed: one per unlocked
// achievement (published from its notice) and the "started" story, published
// once for the installation and remembered in "data/social".
#pragma once

#include <string>

namespace Achievements {
class CAchievement;
}

inline constexpr const char* kSocialStateFile = "data/social";
// Attachments are cut to this many characters.
inline constexpr size_t kMaxAttachmentLength = 4095;

// The caption of an achievement's story; "" for an index out of range.
const char* AchievementCaption(int index);
extern const char* const kStartedCaption;

// The story's JSON object: the caption and one image medium with the
// picture and the store page.
std::string FeedAttachment(const std::string& caption, const std::string& pictureAddress);

// True at once for a story already published; otherwise logs in when needed
// (false when there is still no login), publishes the "started" story first
// and then this one, whose outcome becomes the posted flag.
bool PostAchievementFeed(Achievements::CAchievement& achievement);
// Publishes the "started" story once: only while logged in, never again once
// "data/social" says it was.
void PostStartedFeed();
// The state kept for the "started" story: 0 not read yet, -1 not published,
// 1 published. Tests start it over.
int StartedFeedState();
void ResetStartedFeedState();
