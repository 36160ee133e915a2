/*
 * Builds the game's web addresses by joining the host constants with fixed paths.
 */
#include "game/app/store_links.h"

#include "platform/kd_string.h"

std::string StorePageAddress() {
  return std::string(kStoreHost) + "/WebObjects/MZStore.woa/wa/viewSoftware?id=" + kStoreGameId;
}

std::string StoryPictureAddress(int pictureNumber) {
  char path[32];
  // Picture 7 gives "/aml2/07.png", while 123 keeps its three digits; 32 bytes hold the path for
  // any int.
  kdSnprintfKHR(path, sizeof path, "/aml2/%02d.png", pictureNumber);
  return kPromotionHost + std::string(path);
}

std::string StoryIconAddress() {
  return std::string(kPromotionHost) + "/aml2/icon.png";
}
