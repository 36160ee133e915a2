/*
 * Closes a finished board: Update stops the level and runs the clock, Draw fades the screen to
 * black by that clock, and once the time is up the host is asked to close the board.
 */
#include <algorithm>

#include "framework/font.h"
#include "framework/graphics.h"
#include "game/app/screen_size.h"
#include "game/play/board_fx.h"
#include "game/screens/menus_widgets.h"

namespace {
constexpr float kCaptionY = 370.0f;
}  // namespace

BoardCompletedFX::BoardCompletedFX(BoardFXHost* host, bool toMainMenu)
    : BoardFX(host, kCompleted), toMainMenu(toMainMenu) {}

void BoardCompletedFX::Update(BoardFXHost& host, float seconds) {
  // Keeps this object alive to the end of Update, even if a host call drops the board's reference.
  const BoardFXPtr self(this);
  track.Update(host, seconds, true);
  // Tested before the clock moves, while elapsed is still zero.
  if (elapsed == 0.0f) host.StopLevel();
  elapsed = std::clamp(elapsed + seconds, 0.0f, duration);
  if (elapsed < duration) return;
  // Asked again on every frame the board still lives: a scene change that
  // could not be made yet (a location still opening) is made once it can.
  host.CloseGameBoard(toMainMenu);
}

int BoardCompletedFX::FadeAlpha() const {
  // Doubled, so black is full at half the duration: a quarter through gives 0.5 * 255, cut to 127.
  return static_cast<int>(std::clamp(2.0f * elapsed / duration, 0.0f, 1.0f) * 255.0f);
}

void BoardCompletedFX::Draw(BoardFXHost& host, Stage::Graphics* g) {
  if (!g) return;
  const int alpha = FadeAlpha();
  g->SetColor(Color(0, 0, 0, alpha));
  g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  // An unsolved board fades without the caption.
  if (!host.IsSolved()) return;
  Stage::Font* font = MenuFont("FONT_FINAL_STAGE_TEXT");
  if (!font) return;
  const std::string text = CommonString("STAGE_IS_COMPLETED");
  g->SetFont(font);
  g->SetColor(Color(255, 255, 255, alpha));
  const float x = static_cast<float>(host.BoardWidth()) / 2.0f - static_cast<float>(font->StringWidth(text)) * 0.5f;
  g->DrawString(text, static_cast<int>(x), static_cast<int>(kCaptionY));
}
