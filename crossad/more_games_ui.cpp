/*
 * Wraps raw RGBA pixels in a 52-byte header so that the device's own CreateImage can read them as
 * a PVR file, and makes the panel for a device with the built-in site path.
 */
#include "crossad/more_games_ui.h"

#include <cstring>
#include <vector>

#include "crossad/library_state.h"
#include "crossad/more_games_panel.h"

namespace crossad {
namespace {

// Lowest byte first whatever the machine's own order: 0x812 is stored as 12 08 00 00.
void PutWord(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void* IGraphicsDevice::CreateImageRGBA(int32_t width, int32_t height, const void* pixels) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return nullptr;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  // The sum 52 + bytes must fit in 32 bits, as the header's size field does.
  if (bytes > UINT32_MAX - 52) return nullptr;
  // A PVR version 2 header: 32-bit RGBA, one surface, no mipmaps.
  const uint32_t header[13] = {52, uint32_t(height), uint32_t(width), 0,          0x812,      uint32_t(bytes),
                               32, 0x000000FF,       0x0000FF00,      0x00FF0000, 0xFF000000, 0x21525650,
                               1};
  std::vector<uint8_t> file(52 + bytes);
  for (int i = 0; i < 13; ++i) PutWord(file.data() + 4 * i, header[i]);
  std::memcpy(file.data() + 52, pixels, bytes);
  return CreateImage(file.data());
}

IMoreGamesUI* CreateMoreGamesUI(IGraphicsDevice* device) {
  if (device == nullptr) return nullptr;
  return new CMoreGamesUI(device, kActiveSitePath);
}

}  // namespace crossad
