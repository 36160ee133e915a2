/*
 * Joins the more-games panel to the game's input and renderer. The single instance holds one
 * reference to the panel, feeds it pointer and key events, and runs its Update from Draw under a
 * scaled GL matrix. Image handles leave CreateImage as untyped pointers and come back through
 * DrawImage and ReleaseImage, so they must stay paired with this class.
 */
#include "framework/more_games.h"

#include <GLES/gl.h>

#include <memory>
#include <vector>

#include "framework/app_base.h"
#include "framework/gl_renderer.h"
#include "framework/image_io.h"
#include "framework/texture.h"
#include "platform/kd_attrib.h"

namespace {

constexpr uint32_t kPvrHeaderBytes = 52;
// Far beyond any sprite sheet; a header claiming more is not one of ours.
constexpr uint32_t kMaxImageBytes = 64u << 20;

// A device image: the texture and the file bytes its pixels come from, kept
// so that the texture can upload again (after a context loss) from live memory.
struct DeviceImage {
  // Declared before the texture so that it is destroyed after it; members are destroyed in reverse
  // order.
  std::vector<uint8_t> file;
  Stage::Texture texture;
};

// Assembles a little-endian word byte by byte, so neither alignment nor the host's byte order
// matters.
uint32_t ReadWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

CMoreGames* CMoreGames::gInstance_ = nullptr;

CMoreGames::CMoreGames() {
  KDint scale = 1;
  // The scale stays 1 when the query fails or gives zero or less, which keeps the division in Draw
  // valid.
  if (kdQueryAttribi(KD_ATTRIB_SCALE, &scale) == 0 && scale > 0) scale_ = scale;
}

CMoreGames::~CMoreGames() {
  if (panel_) panel_->Release();
}

void CMoreGames::Create() {
  if (gInstance_) return;
  gInstance_ = new CMoreGames();
  // The panel is given the instance as its drawing device, so the instance has to exist first.
  gInstance_->panel_ = crossad::CreateMoreGamesUI(gInstance_);
}

void CMoreGames::CreateWithPanel(crossad::IMoreGamesUI* panel) {
  if (gInstance_) {
    // The caller's reference is consumed even when the panel is not adopted; otherwise it would
    // leak.
    if (panel) panel->Release();
    return;
  }
  gInstance_ = new CMoreGames();
  gInstance_->panel_ = panel;
}

void CMoreGames::Destroy() {
  delete gInstance_;
  gInstance_ = nullptr;
}

CMoreGames* CMoreGames::Instance() {
  return gInstance_;
}

int CMoreGames::GetShowProgress() const {
  return panel_ ? panel_->GetShowProgress() : 0;
}

bool CMoreGames::OnPointerInput(const KDEventInputPointer& input) {
  if (!panel_) return false;
  // The panel works in screen pixels: at scale 2, a pointer at (100, 50) reaches it as (200, 100).
  const int32_t x = input.x * scale_, y = input.y * scale_;
  switch (input.index) {
    case 0x4001:
    case 0x4002:
      return panel_->TouchMove(x, y);
    case 0x4003:
      return input.select != 0 ? panel_->TouchDown(x, y) : panel_->TouchUp(x, y);
    default:
      return false;
  }
}

bool CMoreGames::OnKeyInput(const KDEventInput& input) {
  if (!panel_) return false;
  if (input.value.i == 1) return panel_->KeyDown(input.index);
  if (input.value.i == 2) return false;  // a typed character
  return panel_->KeyUp(input.index);
}

void CMoreGames::Draw() {
  if (!panel_ || !Stage::gD3DInterface) return;
  Stage::gD3DInterface->SetLinearFilter(false);
  Stage::gD3DInterface->SetBlendMode(0);
  glPushMatrix();
  // Undoes the scale for drawing: at scale 2, the panel's x = 200 lands at logical 100.
  glScalef(1.0f / static_cast<float>(scale_), 1.0f / static_cast<float>(scale_), 1.0f);
  panel_->Update();
  glPopMatrix();
}

void CMoreGames::GetScreenRect(int32_t rect[4]) {
  const Stage::AppBase* app = Stage::AppBase::Get();
  rect[0] = 0;
  rect[1] = 0;
  // Without an application the logical size falls back to 480 x 320, which scale 2 turns into 960
  // x 640.
  rect[2] = (app ? app->GetLogicalWidth() : 480) * scale_;
  rect[3] = (app ? app->GetLogicalHeight() : 320) * scale_;
}

void* CMoreGames::CreateImage(const void* pvrFile) {
  if (!pvrFile) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(pvrFile);
  // No length is passed in, so the size comes from the header: pvrFile must hold the 52 header
  // bytes plus the data bytes stated there.
  const uint32_t dataBytes = ReadWord(bytes + 20);
  if (ReadWord(bytes) != kPvrHeaderBytes || dataBytes > kMaxImageBytes) return nullptr;
  auto image = std::make_unique<DeviceImage>();
  // Decoding reads this copy, so the caller's buffer need not outlive the call.
  image->file.assign(bytes, bytes + kPvrHeaderBytes + dataBytes);
  std::unique_ptr<ImageIO::Image> decoded =
      ImageIO::CreateImageFromMemory(image->file.data(), image->file.size());
  if (!decoded) return nullptr;
  std::shared_ptr<ImageIO::BitsData> bits = decoded->GetBitsData();
  if (!bits) return nullptr;
  if (bits->GetFormat() == 8) {
    // Single-channel panel images are grey levels (luminance), not alpha masks.
    auto alpha = std::make_shared<ImageIO::BitsData>(bits->GetPixels(), bits->GetSize(), -8, std::string());
    alpha->SetHasAlpha(bits->HasAlpha());
    bits = alpha;
  }
  image->texture.SetPixelSource(bits, static_cast<int>(decoded->GetWidth()),
                                static_cast<int>(decoded->GetHeight()));
  decoded.reset();
  if (!image->texture.Load()) return nullptr;
  // Ownership passes to the caller, who gives it back through ReleaseImage; the earlier returns
  // free the image themselves.
  return image.release();
}

void CMoreGames::ReleaseImage(void* image) {
  delete static_cast<DeviceImage*>(image);
}

void CMoreGames::DrawImage(void* image, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                           uint32_t color) {
  if (!image || !Stage::gD3DInterface) return;
  Stage::gD3DInterface->DrawTexturedQuad(
      &static_cast<DeviceImage*>(image)->texture, static_cast<float>(x), static_cast<float>(y),
      static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw), static_cast<float>(sh), color);
}

void MoreGamesCloseWatch::Update() {
  if (CMoreGames::IsFullyShown()) {
    seen_ = true;
  } else if (seen_) {
    // Cleared so that a later panel is watched afresh. With progress 40, 100, 90 on successive
    // updates, the first does nothing, the second sets the flag and the third destroys the panel.
    seen_ = false;
    CMoreGames::Destroy();
  }
}
