// Web addresses of the game: its page in the store (the review window and
// the feed stories link to it) and the stories' pictures on the promotion
// host.
#pragma once

#include <string>

inline constexpr const char* kStoreHost = "https://store.amberlantern.example";
inline constexpr const char* kStoreGameId = "348201756";
inline constexpr const char* kPromotionHost = "https://promo.amberlantern.example";

// The store host, "/WebObjects/MZStore.woa/wa/viewSoftware" and "?id=" with the game's id.
std::string StorePageAddress();
// "/aml2/%02d.png" of the picture number on the promotion host.
std::string StoryPictureAddress(int pictureNumber);
// "/aml2/icon.png" on the promotion host.
std::string StoryIconAddress();
