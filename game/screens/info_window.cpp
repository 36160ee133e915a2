/*
 * Draws a window from nine frame pieces, then its lines, picture and prompt over them.
 * SetContentSize turns a content size and the corner pieces' sizes into edges relative to the
 * window's top left, and the drawing methods read those edges. Draw moves the origin there once,
 * so the helpers work only inside its pushed state. Update touches nothing but the delay that
 * holds the prompt back.
 */
#include "game/screens/info_window.h"

#include <cmath>
#include <numbers>

#include "engine/resource_manager.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/gl_renderer.h"
#include "framework/graphics.h"
#include "framework/matrix3.h"
#include "framework/transform.h"
#include "game/app/screen_size.h"
#include "game/app/text_utils.h"

namespace {

// Where rotated text is moved to after the turn (the tooltips' design offset).
constexpr float kRotatedTextShiftX = -100.0f;
constexpr float kRotatedTextShiftY = 105.0f;
// WriteString's justification that leaves x as given.
constexpr int kWriteAtX = 2;

// Null while there is no application object; both callers check for it.
ResourceManager* Resources() {
  Stage::AppBase* app = Stage::AppBase::Get();
  return app != nullptr ? app->GetResourceManager() : nullptr;
}

void DrawStretched(Stage::Graphics* g, Stage::Image* image, int left, int top, int right, int bottom) {
  // A missing piece or an area without extent is skipped, so a window with zero content width
  // simply has no top and bottom edges.
  if (image == nullptr || right <= left || bottom <= top) return;
  g->DrawImageStretched(image, left, top, right - left, bottom - top);
}

void DrawCorner(Stage::Graphics* g, Stage::Image* image, int x, int y) {
  if (image != nullptr) g->DrawImage(image, x, y);
}

}  // namespace

int InfoWindowRenderer::LinePitch(Stage::Font* font) {
  return font != nullptr ? font->GetLineSpacing() : 0;
}

void InfoWindowRenderer::Update(float elapsedSeconds) {
  // The last step may go below zero, and the value then stays there: steps of 0.3 take a delay of
  // 1 to about -0.2, which is why the prompt tests for zero or less.
  if (appearDelay_ > 0.0f) appearDelay_ -= elapsedSeconds;
}

bool InfoWindowRenderer::SetFont(const std::string& fontId) {
  ResourceManager* resources = Resources();
  // A failed lookup also drops the font set before, and Draw then leaves the lines out.
  font_ = resources != nullptr ? resources->GetFont(fontId) : nullptr;
  return font_ != nullptr;
}

int InfoWindowRenderer::PieceWidth(int piece) const {
  Stage::Image* image = GetPiece(piece);
  return image != nullptr ? Stage::Image::GetWidth(image) : 0;
}

int InfoWindowRenderer::PieceHeight(int piece) const {
  Stage::Image* image = GetPiece(piece);
  return image != nullptr ? Stage::Image::GetHeight(image) : 0;
}

// The left and top borders come from the top left corner, the right one from the top right and the
// bottom one from the bottom left. With corners of 20 x 30 and a content of 300 x 200 the content
// spans 20 to 320 and 30 to 230, and the window is 340 x 260.
void InfoWindowRenderer::SetContentSize(int contentWidth, int contentHeight) {
  left_ = 0;
  top_ = 0;
  contentLeft_ = PieceWidth(kFrameLT);
  contentRight_ = contentLeft_ + contentWidth;
  contentTop_ = PieceHeight(kFrameLT);
  contentBottom_ = contentTop_ + contentHeight;
  width_ = contentRight_ + PieceWidth(kFrameRT);
  height_ = contentBottom_ + PieceHeight(kFrameLB);
  // Only the outer height grows; contentBottom_ stays, so GetContentRect is the same with or
  // without a picture.
  if (picture_) height_ += Stage::Image::GetCelHeight(picture_.get());
}

void InfoWindowRenderer::Draw(Stage::Graphics* g, float centreX, float centreY) const {
  g->PushState();
  // Flooring before the whole-number halving keeps the window on whole pixels: centre (100.7,
  // 50.2) and size 41 x 20 give the corner (80, 40). Unlike a plain cast, floor also rounds
  // negative centres down.
  g->Translate(static_cast<int>(std::floor(centreX)) - width_ / 2,
               static_cast<int>(std::floor(centreY)) - height_ / 2);
  DrawFrame(g);
  if (font_ != nullptr) DrawText(g);
  if (picture_) {
    Stage::Image* picture = picture_.get();
    Stage::Transform identity;
    const int celHeight = Stage::Image::GetCelHeight(picture);
    g->DrawImageTransform(picture, identity, Stage::Image::GetCelRect(picture, 0),
                          static_cast<float>(width_) / 2.0f,
                          static_cast<float>(contentBottom_) - static_cast<float>(celHeight) / 2.0f);
  }
  if (IsPromptShown()) DrawPrompt(g);
  g->PopState();
}

void InfoWindowRenderer::DrawFrame(Stage::Graphics* g) const {
  DrawCorner(g, GetPiece(kFrameLT), left_, top_);
  DrawCorner(g, GetPiece(kFrameRT), contentRight_, top_);
  DrawStretched(g, GetPiece(kFrameLC), left_, contentTop_, contentLeft_, contentBottom_);
  DrawStretched(g, GetPiece(kFrameCC), contentLeft_, contentTop_, contentRight_, contentBottom_);
  // left_ and top_ are 0, so width_ and height_ serve as the right and bottom coordinates here and
  // for the bottom edge.
  DrawStretched(g, GetPiece(kFrameRC), contentRight_, contentTop_, width_, contentBottom_);
  DrawCorner(g, GetPiece(kFrameLB), left_, contentBottom_);
  DrawStretched(g, GetPiece(kFrameCB), contentLeft_, contentBottom_, contentRight_, height_);
  DrawCorner(g, GetPiece(kFrameRB), contentRight_, contentBottom_);
  DrawStretched(g, GetPiece(kFrameCT), contentLeft_, top_, contentRight_, contentTop_);
}

void InfoWindowRenderer::DrawText(Stage::Graphics* g) const {
  Stage::D3DInterface* renderer = Stage::gD3DInterface;
  // Decided once, so that the push and the pop of the transform stay paired. Without a renderer
  // the text is drawn unturned.
  const bool rotated = rotation_ != 0.0f && renderer != nullptr;
  if (rotated) {
    Stage::Matrix3 turn(true);
    turn.Translate(kRotatedTextShiftX, kRotatedTextShiftY);
    // The matrix turns the other way round than the screen's angle.
    turn.Rotate(-rotation_ * std::numbers::pi_v<float> / 180.0f);
    renderer->PushMultipliedTransform(turn);
  }
  const Color saved = g->GetColor();
  // The window's colour is combined with the one the caller had set, which is put back after the
  // lines.
  g->SetColor(colour_ * saved);
  g->SetFont(font_);
  const int pitch = LinePitch(font_);
  const int contentWidth = contentRight_ - contentLeft_;
  int top = contentTop_;
  for (const std::string& line : lines_) {
    // Colour codes take no room on the screen; counting them would shift right-aligned and centred
    // lines. For content from 20 to 320 and a line of 120, x is 200 on the right and 110 in the
    // centre. Justified lines start at the left edge like left-aligned ones.
    const int lineWidth = StringWidthNoColorCodes(font_, line);
    int x = contentLeft_;
    if (alignment_ == kAlignRight) {
      x = contentRight_ - lineWidth;
    } else if (alignment_ == kAlignCentre) {
      x = contentLeft_ + (contentWidth - lineWidth) / 2;
    }
    // The y passed is the baseline, hence the ascent added to the line's top.
    g->WriteString(line, x, top + font_->GetAscent(), lineWidth, kWriteAtX, true, 0, -1);
    top += pitch;
  }
  g->SetColor(saved);
  if (rotated) renderer->PopTransform();
}

void InfoWindowRenderer::DrawPrompt(Stage::Graphics* g) const {
  ResourceManager* resources = Resources();
  Stage::Font* font = resources != nullptr ? resources->GetFont("FONT_DIALOG_SUB") : nullptr;
  if (font == nullptr) return;
  // A font can only have come from the resource manager, so resources is not null past the check
  // above.
  const std::string prompt = resources->GetString("STR_COMMON", "CLICK_TO_CONTINUE");
  g->SetFont(font);
  g->DrawString(prompt, contentRight_ - font->StringWidth(prompt),
                contentBottom_ - ScreenSize::height * 10 / ScreenSize::kDesignHeight);
}
