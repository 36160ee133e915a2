// The unlock notice: the achievement's picture grows in, wobbles, spins once
// a second after the first, and moves to the top-right corner with its
// "touch to post" line; a touch on the picture publishes the story.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <span>

#include "engine/resource_manager.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/matrix3.h"
#include "game/app/achievement_feed.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_app.h"
#include "game/app/screen_size.h"

namespace {

using Key = AchievementManager::Key;

// Linear between keys; the first key's value before it, the last's after.
float KeyedValue(std::span<const Key> keys, float t) {
  if (t <= keys.front().t) return keys.front().value;
  for (size_t at = 1; at < keys.size(); ++at) {
    if (t < keys[at].t) {
      const Key& a = keys[at - 1];
      const Key& b = keys[at];
      return a.value + (b.value - a.value) * (t - a.t) / (b.t - a.t);
    }
  }
  return keys.back().value;
}

constexpr Key kAlpha[] = {{0, 0}, {400, 1}, {4000, 1}, {4500, 0}};
constexpr Key kScale[] = {{0, 0}, {500, 1.65f}, {700, 1.0f}, {900, 1.5f}, {1100, 1.0f}, {2000, 1.0f}, {2500, 0.75f}};
constexpr Key kAlignment[] = {{0, 0}, {2000, 0}, {2500, -0.5f}};
constexpr float kMoveStart = 2000.0f;
constexpr float kMoveEnd = 2500.0f;
constexpr int kSpinStartMs = 1000;

}  // namespace

namespace {

void MoveTable(Key (&table)[3], float from, float to) {
  table[0] = {0, from};
  table[1] = {kMoveStart, from};
  table[2] = {kMoveEnd, to};
}

}  // namespace

void AchievementManager::DrawNotice(Stage::Graphics* g) {
  if (current_ < 0) return;
  // No notice is drawn while achievement 0 has no picture (the big pictures
  // are not there), nor for an achievement whose own picture is missing: the
  // notice then only times out.
  Stage::Image* picture = achievements_[current_]->image;
  if (!achievements_[0]->image || !picture) return;
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  if (!layout_) {
    layout_.emplace();
    MoveTable(layout_->pictureX, static_cast<float>(w / 2), static_cast<float>(w - h * 74 / 768));
    MoveTable(layout_->pictureY, static_cast<float>(h / 2), static_cast<float>(h * 67 / 768));
    MoveTable(layout_->textX, static_cast<float>(w / 2), static_cast<float>(w - w * 30 / 1024));
    MoveTable(layout_->textY, static_cast<float>(h / 2 + h * 170 / 768), static_cast<float>(h * 160 / 768));
  }
  const int clock = noticeClockMs_;
  const float t = static_cast<float>(clock);
  const float alpha = KeyedValue(kAlpha, t);
  const float scale = KeyedValue(kScale, t);
  const float cx = KeyedValue(layout_->pictureX, t);
  const float cy = KeyedValue(layout_->pictureY, t);
  const float flip = clock < kSpinStartMs
                         ? 1.0f
                         : std::cos(static_cast<float>(clock % 1000) / 500.0f * std::numbers::pi_v<float>);
  const int shade = std::abs(static_cast<int>(flip * 127.0f)) + 128;
  const int opacity = static_cast<int>(alpha * 255.0f);

  const int imageWidth = Stage::Image::GetWidth(picture);
  const int imageHeight = Stage::Image::GetHeight(picture);
  g->PushState();
  g->SetColorizeImages(true);
  g->SetFastStretch(false);
  g->SetColor(Color(shade, shade, shade, opacity));
  Stage::Matrix3 matrix(true);
  matrix.Scale(flip * scale, scale);  // a negative width mirrors the picture
  g->DrawImageMatrix(picture, matrix, Stage::TRect<int>(0, 0, imageWidth, imageHeight), cx, cy);
  g->PopState();
  const float scaledWidth = scale * static_cast<float>(imageWidth);
  const float scaledHeight = scale * static_cast<float>(imageHeight);
  banner_ = Stage::TRect<int>(static_cast<int>(cx - scaledWidth / 2), static_cast<int>(cy - scaledHeight / 2),
                              static_cast<int>(scaledWidth), static_cast<int>(scaledHeight));

  GameApp* app = GameApp::Get();
  ResourceManager* resources = app ? app->GetResourceManager() : nullptr;
  Stage::Font* font = resources ? resources->GetFont("FONT_ACHIEVEMENTS") : nullptr;
  if (!font) return;
  const std::string text = resources->GetString("STR_COMMON", "TOUCH_TO_POST");
  const float textWidth = static_cast<float>(font->StringWidth(text));
  const float x = KeyedValue(layout_->textX, t) - textWidth / 2 + KeyedValue(kAlignment, t) * textWidth;
  g->PushState();
  g->SetFont(font);
  g->SetColor(Color(0, 0, 0, opacity));
  g->DrawString(text, static_cast<int>(x), static_cast<int>(KeyedValue(layout_->textY, t)));
  g->PopState();
}

bool AchievementManager::OnTouch(int x, int y) {
  if (current_ < 0) return false;
  if (x < banner_.x || x >= banner_.x + banner_.width || y < banner_.y || y >= banner_.y + banner_.height)
    return false;
  if (PostAchievementFeed(*achievements_[current_])) current_ = -1;
  return true;
}
