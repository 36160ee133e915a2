// The device-independent half of the more-games panel: a screen-sized panel
// that slides in from below with a grip that stays at the bottom edge. It
// picks its layout by screen width, reads the site's configuration, loads
// the sprite sheet, animates the slide, hit-tests touches against its
// buttons and draws sprites through the game's graphics device. Positions
// are screen pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crossad/config.h"
#include "crossad/more_games_ui.h"
#include "crossad/panel_image.h"
#include "crossad/panel_layout.h"
#include "platform/kd_base.h"

namespace crossad {

// What the panel takes from the system; tests put a clock and a recorder here.
struct PanelServices {
  KDust (*now)() = nullptr;                   // nanoseconds; the platform's clock when null
  KDint (*openUrl)(const KDchar*) = nullptr;  // 0 when opened; the system's when null
};

// A touchable rectangle of the panel.
struct PanelButton {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool disabled = false;
  bool Contains(int32_t px, int32_t py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
};

// Sprite tints (ARGB): as drawn, and for a pressed button.
inline constexpr uint32_t kSpriteWhite = 0xFFFFFFFF;
inline constexpr uint32_t kPressedTint = 0xFFAAAAAA;

// Sprite rectangles are four consecutive layout values: x, y, width, height.
typedef const int32_t* Sprite;

class CBaseUI : public IMoreGamesUI {
 public:
  CBaseUI(IGraphicsDevice* device, const std::string& sitePath, const PanelServices& services = {});
  CBaseUI(const CBaseUI&) = delete;
  CBaseUI& operator=(const CBaseUI&) = delete;

  // The count starts at 1; AddRef of an object whose count reached 0 does nothing.
  int AddRef() override;
  int Release() override;

  // The layout record in use, shared by all panels.
  const int32_t* GetLayout() override;
  int GetShowProgress() override { return 0; }
  bool IsClosing() override { return false; }
  void Update() override;
  bool TouchDown(int32_t x, int32_t y) override;
  bool TouchUp(int32_t x, int32_t y) override;
  bool TouchMove(int32_t x, int32_t y) override;
  bool KeyDown(int32_t) override { return false; }
  bool KeyUp(int32_t) override { return false; }

 protected:
  virtual ~CBaseUI() = default;

  virtual void OnButton(PanelButton*) {}
  virtual void OnDrag(int32_t, int32_t) {}
  virtual void OnLayout() {}

  // Reads the configuration, picks the layout record and loads the sprite
  // sheet; a site without a readable configuration changes nothing.
  void Layout();

  // Drawing: every position is moved by the slide offset.
  void DrawSprite(const CImage& image, int32_t x, int32_t y, Sprite sprite, uint32_t color);
  void DrawButton(const CImage& image, const PanelButton& button, Sprite sprite, bool centred);
  void DrawTiled(const CImage& image, const PanelButton& rect, Sprite sprite, uint32_t color);
  // The new-content badge centred at (x, y).
  void DrawBadge(int32_t x, int32_t y);

  KDust Now() const;
  int OpenUrl(const char* url) const;
  int32_t LayoutValue(int field) const { return LayoutValues()[field]; }
  Sprite LayoutSprite(int field) const { return LayoutValues() + field; }
  bool SheetLoaded() const { return sheet_.handle() != nullptr; }

  uint8_t options_ = 0;
  int32_t offsetX_ = 0, offsetY_ = 0;
  int32_t targetX_ = 0, targetY_ = 0;
  int32_t lastTouchX_ = 0, lastTouchY_ = 0;
  bool touchDown_ = false;
  KDust lastUpdate_ = 0;  // 0: no update yet
  PanelButton panelArea_;
  std::vector<PanelButton*> buttons_;
  PanelButton* pressed_ = nullptr;
  CBaseUI* listener_;
  IGraphicsDevice* device_;
  ConfigMap config_;
  std::string sitePath_;
  CImage sheet_;

 private:
  static const int32_t* LayoutValues();
  static void MoveToward(int32_t& value, int32_t target, uint64_t step);

  int count_ = 1;
  PanelServices services_;
};

}  // namespace crossad
