/*
 * Ages each mark by frame time and derives its alpha, scale and cel from that one elapsed value.
 */
#include "game/play/penalty_manager.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/transform.h"
#include "game/app/shared_resources.h"

bool Penalty::Update(float seconds) {
  elapsed = std::clamp(elapsed + seconds, 0.0f, lifetime);
  // The exact comparison works because the clamp returns lifetime itself at the end.
  return elapsed != lifetime;
}

int Penalty::Alpha() const {
  // At 0.25 of 0.5 seconds this is 127; lifetime must not be 0.
  return static_cast<int>((1.0f - elapsed / lifetime) * 255.0f);
}

float Penalty::Scale() const {
  // The sine takes elapsed as radians, so the scale grows from 0.55 to about 0.81.
  return static_cast<float>((std::sin(static_cast<double>(elapsed)) + 1.0) * 0.55);
}

int Penalty::Cel(const Stage::Image* image) const {
  if (!image) return 0;
  const int columns = image->columns > 0 ? image->columns : 1;
  return Stage::Image::GetAnimCel(
      image, static_cast<int>(static_cast<float>(columns) * 600.0f * elapsed / lifetime));
}

void Penalty::Draw(Stage::Graphics* g) {
  Stage::Image* image = SharedIds.penaltyMark;
  if (!g || !image) return;
  g->SetColor(Color(255, 255, 255, Alpha()));
  Stage::Transform transform;
  const float s = Scale();
  transform.Scale(s, s);
  g->DrawImageTransformF(image, transform, Stage::Image::GetCelRect(image, Cel(image)), x, y);
}

void PenaltyManager::Draw(Stage::Graphics* g) {
  if (!g) return;
  g->PushState();
  g->SetColorizeImages(true);
  DrawItems(g);
  g->PopState();
}
