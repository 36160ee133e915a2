#include "engine/sgx/sgx_sprite.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/ascii.h"
#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/stage_render.h"
#include "framework/float_to_int.h"
#include "framework/gl_renderer.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/render_texture.h"

namespace Orix {

namespace {

// Below these a rotation or scale is too small to see: the fast path draws.
constexpr float kRotationThreshold = 0.1f;
constexpr float kScaleThreshold = 0.01f;
// Cells a tiler draws at most in one render.
constexpr int64_t kMaxTiles = 1 << 16;
constexpr float kRadiansToDegrees = 57.29578f;

bool IsWhite(const Color& c) {
  return c == kOpaqueWhite;
}

}  // namespace

struct SGxSprite::DrawSetup {
  SGxSpriteParamAccum params;
  Vector2 scale{1.0f, 1.0f};
  float rotation = 0.0f;
};

SGxSprite::SGxSprite(Stage::Image* spriteImage, bool owns, bool additive) {
  image = spriteImage;
  flags = static_cast<uint8_t>((owns ? kOwnsImage : 0) | (additive ? kAdditive : 0));
}

SGxSprite::~SGxSprite() {
  for (const SGxSpriteParamPtr& param : params) param->OnDetach(*this);
  params.clear();
  ReleaseOwned();
  if (target) target->Destroy();
}

void SGxSprite::ReleaseOwned() {
  if (flags & kOwnsImage) {
    if (frames != nullptr) {
      for (Stage::Image* frame : *frames) {
        if (frame != nullptr) Stage::Image::Release(frame);
      }
    } else if (image != nullptr) {
      Stage::Image::Release(image);
    }
  }
  delete frames;
  frames = nullptr;
}

void SGxSprite::SetImage(Stage::Image* spriteImage, bool owns, bool additive) {
  ReleaseOwned();
  image = spriteImage;
  flags = static_cast<uint8_t>((flags & kTransformed) | (owns ? kOwnsImage : 0) | (additive ? kAdditive : 0));
  frameA = 0;
  frameB = -1;
  crossfade = 0;
  crossfadeAdditive = false;
}

void SGxSprite::SetFrames(std::vector<Stage::Image*>* frameList) {
  if (frames != nullptr && frames != frameList) delete frames;
  frames = frameList;
  if (frames != nullptr && !frames->empty()) image = (*frames)[0];
}

int SGxSprite::GetWidth() const {
  return image != nullptr ? Stage::Image::GetCelWidth(image) : width;
}

int SGxSprite::GetHeight() const {
  return image != nullptr ? Stage::Image::GetCelHeight(image) : height;
}

int SGxSprite::GetFrameCount() const {
  if (frames != nullptr) return static_cast<int>(frames->size());
  if (image == nullptr) return 0;
  return std::max(image->columns, 1) * std::max(image->rows, 1);
}

void SGxSprite::CreateCrossfadeTarget() {
  // The target needs GL; without a renderer crossfades draw the simple way.
  if (Stage::gD3DInterface == nullptr || image == nullptr) return;
  target = std::make_shared<Stage::RenderTexture>();
  target->Create(GetWidth(), GetHeight());
}

void SGxSprite::VisitParams(SGxSpriteParamVisitor& visitor) {
  // A copy: a visitor may add or remove parameters.
  const std::vector<SGxSpriteParamPtr> current = params;
  for (const SGxSpriteParamPtr& param : current) param->Accept(visitor);
}

void SGxSprite::AddParam(SGxSpriteParam* param) {
  if (param == nullptr) return;
  params.emplace_back(param);
  param->OnAttach(*this);
}

void SGxSprite::RemoveParam(SGxSpriteParam* param) {
  SGxSpriteParamPtr hold(param);
  for (auto it = params.begin(); it != params.end();) {
    if (it->get() == param) {
      param->OnDetach(*this);
      it = params.erase(it);
    } else {
      ++it;
    }
  }
}

void SGxSprite::UpdateParams(float step) {
  SGxSpriteParamUpdater updater(*this, step);
  VisitParams(updater);
}

void SGxSprite::BindFramerAnima(const std::string& key, AbstractAnima* anima) {
  if (anima == nullptr) return;
  SGxSpriteParamAccum accum;
  VisitParams(accum);
  auto* wrapper = dynamic_cast<FramerWrapper*>(accum.framer.get());
  if (accum.framer && wrapper == nullptr) RemoveParam(accum.framer.get());
  if (wrapper == nullptr) {
    // The prefix ignores letter case; the kind of crossfade is matched exactly.
    if (StartsWithNoCase(key, "Framer.Crossfade") && !IsCrossfadeDisabledByProperty()) {
      int mode = CrossfadeFramerWrapper::kSimple;
      if (key == "Framer.Crossfade.StaticAdditive") mode = CrossfadeFramerWrapper::kAdditive;
      if (key == "Framer.Crossfade.Off") mode = CrossfadeFramerWrapper::kOff;
      if (key == "Framer.Crossfade.Original") mode = CrossfadeFramerWrapper::kRenderTarget;
      wrapper = new CrossfadeFramerWrapper(mode);
    } else {
      wrapper = new FramerWrapper;
    }
    AddParam(wrapper);
  }
  if (anima->IsOfType(typeid(float))) {
    wrapper->animator->AddAnima(new FrameAnima(anima, wrapper->frameCount));
  } else if (anima->IsOfType(typeid(FrameTuple))) {
    wrapper->animator->AddAnima(anima);
  }
}

Stage::Image* SGxSprite::FrameImage(int frame) const {
  if (frames == nullptr) return image;
  if (frame < 0 || frame >= static_cast<int>(frames->size())) return nullptr;
  return (*frames)[static_cast<size_t>(frame)];
}

Stage::TRect<int> SGxSprite::FrameSource(int frame) const {
  if (frames != nullptr) {
    Stage::Image* frameImage = FrameImage(frame);
    return frameImage != nullptr ? Stage::Image::GetCelRect(frameImage, 0) : Stage::TRect<int>();
  }
  const int count = GetFrameCount();
  if (count <= 0) return {};
  return Stage::Image::GetCelRect(image, std::clamp(frame, 0, count - 1));
}

void SGxSprite::DrawFrame(Orix::Render& render, const SGxContext& context, const DrawSetup& setup, int frame,
                          const Color& color) {
  Stage::Image* frameImage = FrameImage(frame);
  if (frameImage == nullptr) return;
  if (!IsWhite(color)) {
    render.SetColorizeImages(true);
    render.SetColor(color);
  }
  const Stage::TRect<int> src = FrameSource(frame);
  const Vector2 at{context.pos.x, context.pos.y};

  if (const SGxSpriteTiler* tiler = setup.params.tiler.get()) {
    const Stage::TRect<int>& area = tiler->area;
    const float cellW = static_cast<float>(src.width) + tiler->spacingX;
    const float cellH = static_cast<float>(src.height) + tiler->spacingY;
    const float stepX = cellW - 0.5f;
    const float stepY = cellH - 0.5f;
    if (!(stepX > 0.0f) || !(stepY > 0.0f)) return;
    const float right = static_cast<float>(area.x) + static_cast<float>(area.width);
    const float bottom = static_cast<float>(area.y) + static_cast<float>(area.height);
    // Anchored half a cell before the sprite's own position, then moved by
    // whole cells to the cell holding the area's top-left corner.
    float x0 = pos.x - cellW / 2.0f;
    float y0 = pos.y - cellH / 2.0f;
    x0 += std::floor((static_cast<float>(area.x) - x0) / cellW) * cellW;
    y0 += std::floor((static_cast<float>(area.y) - y0) / cellH) * cellH;
    // Cells are counted, not stepped to the edge: far out a step can be
    // smaller than the float's resolution and would never get there.
    const auto cells = [](float from, float to, float step) {
      return std::max(0, Stage::TruncateToInt(std::ceil((to - from) / step)));
    };
    const int columns = cells(x0, right, stepX);
    const int rows = cells(y0, bottom, stepY);
    if (int64_t{columns} * rows > kMaxTiles) return;
    const bool scissor = tiler->scissor && Stage::gD3DInterface != nullptr;
    if (scissor) Stage::gD3DInterface->SetClipRect(&area);
    const Stage::TRect<int> savedClip = render.SetClipRect(area);
    for (int column = 0; column < columns; ++column) {
      const float x = x0 + static_cast<float>(column) * stepX;
      for (int row = 0; row < rows; ++row) {
        const float y = y0 + static_cast<float>(row) * stepY;
        render.SetClipRect(area);
        render.DrawImage(frameImage, {x + cellW / 2.0f, y + cellH / 2.0f}, src);
      }
    }
    render.SetClipRect(savedClip);
    if (scissor) Stage::gD3DInterface->SetClipRect(nullptr);
    return;
  }

  const Vector2 scale = setup.scale;
  const float turn = std::fabs(std::cos(setup.rotation) - 1.0f) * static_cast<float>(src.width + src.height);
  const float stretch = (scale.x - 1.0f) * (scale.x - 1.0f) + (scale.y - 1.0f) * (scale.y - 1.0f);
  const bool transformed = context.clipCount > 0 || (flags & kTransformed) != 0 || context.animated ||
                           setup.params.rotater || setup.params.scale || turn >= kRotationThreshold ||
                           stretch >= kScaleThreshold;
  if (transformed) {
    // The render interface turns the other way round from the context.
    render.DrawImageTransform(frameImage, TransformedImagePosition(at, src, -setup.rotation, scale),
                              -setup.rotation, scale, src);
  } else {
    render.DrawImage(frameImage, at, src);
  }
}

bool SGxSprite::DrawTargetCrossfade(Orix::Render& render, const SGxContext& context, const DrawSetup& setup) {
  auto* stage = dynamic_cast<StageRender*>(&render);
  Stage::D3DInterface* gl = Stage::gD3DInterface;
  if (!target || target->GetTexture() == nullptr || stage == nullptr || stage->g == nullptr ||
      gl == nullptr) {
    return false;
  }
  Stage::Image* imageA = FrameImage(frameA);
  Stage::Image* imageB = FrameImage(frameB);
  if (imageA == nullptr || imageB == nullptr) return false;
  const int w = std::clamp(crossfade, 0, 256);
  const int celW = GetWidth();
  const int celH = GetHeight();

  // Draws a frame's cel straight from its atlas page into the target.
  auto blit = [&](Stage::Image* frameImage, int frame, int channel) {
    Stage::QuadPlace place;
    if (!Stage::Image::LocateFirstQuad(frameImage, &place)) return;
    const Stage::TRect<int> src =
        frames != nullptr ? Stage::Image::GetCelRect(frameImage, 0) : FrameSource(frame);
    const float u = static_cast<float>(place.onPage.x - place.inImage.x + src.x);
    const float v = static_cast<float>(place.onPage.y - place.inImage.y + src.y);
    const float x = static_cast<float>((celW - src.width) / 2);
    const float y = static_cast<float>((celH - src.height) / 2);
    const int c = std::clamp(channel, 0, 255);
    gl->DrawTexturedQuad(place.page, x, y, u, v, static_cast<float>(src.width),
                         static_cast<float>(src.height), Stage::PackColor(Color(c, c, c, c)));
  };

  const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  gl->BeginDraw();
  gl->SetBlendMode(0);
  target->Begin();
  if (scissorWasOn) glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ZERO);
  blit(imageA, frameA, 255 - w);
  glBlendFunc(GL_ONE, GL_ONE);
  blit(imageB, frameB, w);
  target->End();
  if (scissorWasOn) glEnable(GL_SCISSOR_TEST);
  // Back to the blending the renderer believes is set (mode 0).
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // The target as one quad, placed like the transformed path.
  Stage::Texture* texture = target->GetTexture();
  const Color color = stage->g->GetColorizeImages() ? stage->g->GetColor() : kOpaqueWhite;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(context.pos.x + stage->g->GetTransX(), context.pos.y + stage->g->GetTransY(), 0.0f);
  glScalef(setup.scale.x, setup.scale.y, 1.0f);
  glRotatef(setup.rotation * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
  glTranslatef(static_cast<float>(-(celW / 2)), static_cast<float>(-(celH / 2)), 0.0f);
  gl->SetLinearFilter(true);
  // Half a pixel back, as every image is blitted.
  gl->DrawTexturedQuad(texture, -0.5f, -0.5f, 0.0f, 0.0f, static_cast<float>(celW), static_cast<float>(celH),
                       Stage::PackColor(color));
  glPopMatrix();
  return true;
}

void SGxSprite::Render(Orix::Render& render, const SGxContext& context) {
  if (image == nullptr) return;
  render.PushState();
  if (flags & kAdditive) render.SetDrawMode(1);
  DrawSetup setup;
  VisitParams(setup.params);
  Color color = context.color;
  if (setup.params.color) color = color * setup.params.color->color;
  if (color.a == 0) {
    render.PopState();
    return;
  }
  if (!IsWhite(color)) {
    render.SetColorizeImages(true);
    render.SetColor(color);
  }
  if (frames != nullptr) {
    if (Stage::Image* current = FrameImage(frameA)) image = current;
  }
  setup.scale = context.scale;
  if (setup.params.scale) {
    setup.scale.x *= setup.params.scale->scale.x;
    setup.scale.y *= setup.params.scale->scale.y;
  }
  setup.rotation = std::atan2(context.sine, context.cosine) - angle;

  if (crossfade < 1) {
    DrawFrame(render, context, setup, frameA, color);
  } else {
    const int w = std::clamp(crossfade, 0, 256);
    const Color c = color;
    if (target && !crossfadeAdditive && DrawTargetCrossfade(render, context, setup)) {
      // drawn through the render target
    } else if (!crossfadeAdditive) {
      DrawFrame(render, context, setup, frameA, c);
      DrawFrame(render, context, setup, frameB, c * Color(255, 255, 255, w));
    } else if (FrameImage(frameB) != FrameImage(frameA)) {
      DrawFrame(render, context, setup, frameA, c * Color(255, 255, 255, 255 - w));
      DrawFrame(render, context, setup, frameB, c * Color(255, 255, 255, w));
    } else {
      DrawFrame(render, context, setup, frameA, c);
    }
  }
  render.PopState();
}

}  // namespace Orix
