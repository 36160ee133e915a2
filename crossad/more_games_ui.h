// The interfaces between the more-games panel and the game: the drawing
// device the game supplies, and the panel the game drives.
#pragma once

#include <cstdint>

namespace crossad {

class IUnknown {
 public:
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  ~IUnknown() = default;
};

// What the panel draws with. Positions and sizes are screen pixels (logical
// size times the screen scale); colours are ARGB.
class IGraphicsDevice {
 public:
  virtual ~IGraphicsDevice() = default;
  // x, y, width, height.
  virtual void GetScreenRect(int32_t rect[4]) = 0;
  // A device image from a whole PVR file in memory; null on failure. The
  // device keeps what it needs: the memory may go once this returns.
  virtual void* CreateImage(const void* pvrFile) = 0;
  // A device image from RGBA 8888 pixels, made by wrapping them in a PVR file.
  virtual void* CreateImageRGBA(int32_t width, int32_t height, const void* pixels);
  virtual void ReleaseImage(void* image) = 0;
  // Draws the part (sx, sy, sw, sh) of the image at (x, y), tinted.
  virtual void DrawImage(void* image, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                         uint32_t color) = 0;
};

// The panel's layout: 29 values chosen by screen width.
inline constexpr int kLayoutValueCount = 29;

class IMoreGamesUI : public IUnknown {
 public:
  virtual const int32_t* GetLayout() = 0;
  // 0 hidden to 100 fully shown.
  virtual int GetShowProgress() = 0;
  // On its way out: from the moment it starts to close until it is out of view.
  virtual bool IsClosing() = 0;
  virtual void Show(bool show) = 0;
  // Animates and draws.
  virtual void Update() = 0;
  // True when the panel took the input.
  virtual bool TouchDown(int32_t x, int32_t y) = 0;
  virtual bool TouchUp(int32_t x, int32_t y) = 0;
  virtual bool TouchMove(int32_t x, int32_t y) = 0;
  virtual bool KeyDown(int32_t key) = 0;
  virtual bool KeyUp(int32_t key) = 0;

 protected:
  ~IMoreGamesUI() = default;
};

// The more-games panel for a device, holding one reference; null for a null
// device or when no panel can be made.
IMoreGamesUI* CreateMoreGamesUI(IGraphicsDevice* device);

}  // namespace crossad
