// The game's side of the more-games panel: the drawing device the panel uses
// (framework textures and the renderer), the one panel instance, and the
// input and drawing the application hands to it.
#pragma once

#include <cstdint>

#include "crossad/more_games_ui.h"
#include "platform/kd_event.h"

class CMoreGames : public crossad::IGraphicsDevice {
 public:
  // Makes the instance (and its panel) when there is none.
  static void Create();
  // The same with a panel made elsewhere (one reference handed over).
  static void CreateWithPanel(crossad::IMoreGamesUI* panel);
  static void Destroy();
  // Null when none exists.
  static CMoreGames* Instance();

  // The panel's show progress, 0 without a panel.
  int GetShowProgress() const;
  // An instance whose panel is (fully) shown.
  static bool IsShown() { return gInstance_ && gInstance_->GetShowProgress() != 0; }
  static bool IsFullyShown() { return gInstance_ && gInstance_->GetShowProgress() == 100; }
  // An instance whose panel is on its way out.
  static bool IsClosing() { return gInstance_ && gInstance_->panel_ && gInstance_->panel_->IsClosing(); }
  // True when the panel took the input.
  bool OnPointerInput(const KDEventInputPointer& input);
  bool OnKeyInput(const KDEventInput& input);
  // Draws the panel over the finished frame, in screen pixels.
  void Draw();

  void GetScreenRect(int32_t rect[4]) override;
  void* CreateImage(const void* pvrFile) override;
  void ReleaseImage(void* image) override;
  void DrawImage(void* image, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                 uint32_t color) override;

  ~CMoreGames() override;

 private:
  CMoreGames();

  static CMoreGames* gInstance_;
  crossad::IMoreGamesUI* panel_ = nullptr;
  int32_t scale_ = 1;
};

// A panel the player closed is dropped: once it has been fully shown, the
// first update that finds it no longer fully shown destroys it. The screens
// that run under the panel watch it once a frame.
class MoreGamesCloseWatch {
 public:
  void Update();
  bool WasFullyShown() const { return seen_; }

 private:
  bool seen_ = false;
};
