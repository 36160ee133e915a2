/*
 * Draws images, rectangles, lines and polygons through fixed-function OpenGL ES. The drawing
 * methods set the blend mode, filter and texture they need and pass interleaved vertices to
 * DrawVertices. gBoundTexture, gLinearFilter, drawMode_ and scissorEnabled_ shadow the GL state to
 * save repeated calls, so GL changes made behind these methods would leave them stale. Init comes
 * first, since it sets the screen size and the state that the rest relies on. The first draw opens
 * a frame through BeginDraw, and EndFrame closes it.
 */
#include "framework/gl_renderer.h"

#include <GLES/glext.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/display.h"
#include "framework/image.h"
#include "framework/texture.h"
#include "platform/kd_window.h"
#include "standin/gl_functions.h"

namespace Stage {

// The interface constructed last; null once that one is destroyed.
D3DInterface* gD3DInterface = nullptr;

namespace {
// The texture GL has bound, not owned. ForgetTexture has to clear it before a texture goes away,
// or a later bind would compare against a dangling pointer.
Texture* gBoundTexture = nullptr;
uint8_t gLinearFilter = 0;

// Must stay a multiple of 3: DrawTexturedTriangles flushes when the batch is full, and any other
// size would split a triangle between two draws.
constexpr int kTriangleBatch = 48;  // vertices: 16 triangles
constexpr int kPolygonInline = 100;

GlVertex MakeVertex(float x, float y, float u, float v, uint32_t color) {
  return {u, v, color, x, y, 0.0f};
}

// A vertex list that keeps its first 100 vertices in place and doubles its
// capacity on the heap past that.
class PolygonVertices {
 public:
  void Push(const GlVertex& v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  void Clear() { size_ = 0; }
  int size() const { return size_; }
  const GlVertex* data() const { return data_; }
  const GlVertex& operator[](int i) const { return data_[i]; }

 private:
  void Grow() {
    const int capacity = capacity_ * 2;
    // The old vertices are copied before heap_ is replaced, because data_ may point into the old
    // heap block. Capacity goes from 100 to 200 to 400.
    std::unique_ptr<GlVertex[]> bigger(new GlVertex[capacity]);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  GlVertex inline_[kPolygonInline];
  std::unique_ptr<GlVertex[]> heap_;
  // Points into the object itself until the first Grow, so a list must not be moved; FillPolygon
  // swaps pointers to its lists instead.
  GlVertex* data_ = inline_;
  int size_ = 0;
  int capacity_ = kPolygonInline;
};

// Which side of one clip edge a coordinate is on.
struct ClipEdge {
  bool vertical;  // compares x (else y)
  bool lower;     // keeps values >= limit (else < limit)
  float limit;
  bool Inside(const GlVertex& v) const {
    const float c = vertical ? v.x : v.y;
    // The lower limit is inside and the upper one outside: a clip with x 10 and width 20 keeps 10
    // <= x < 30.
    return lower ? c >= limit : c < limit;
  }
};

uint8_t Byte(uint32_t color, int shift) {
  return static_cast<uint8_t>(color >> shift);
}

// The point where the line from a to b crosses the edge. The two must lie on different sides,
// which also keeps cb - ca from being 0. From x 0 to x 40 with the limit at 10, t is 0.25, and
// position, texture coordinates and colour all move a quarter of the way.
GlVertex Interpolate(const GlVertex& a, const GlVertex& b, const ClipEdge& edge) {
  const float ca = edge.vertical ? a.x : a.y;
  const float cb = edge.vertical ? b.x : b.y;
  const float t = (edge.limit - ca) / (cb - ca);
  GlVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = 0.0f;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  uint32_t color = 0;
  // Each colour byte is interpolated by itself, since blending the packed number would carry from
  // one channel into the next.
  for (int shift = 0; shift < 32; shift += 8) {
    const float ba = Byte(a.color, shift);
    const float bb = Byte(b.color, shift);
    color |= static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int>(ba + (bb - ba) * t))) << shift;
  }
  r.color = color;
  return r;
}

// One pass of Sutherland-Hodgman clipping. Each side of the polygon runs from previous to current,
// and for i = 0 the previous vertex is the last one, which closes the outline. in and out must be
// different lists, because out is emptied first.
void ClipAgainst(const PolygonVertices& in, const ClipEdge& edge, PolygonVertices& out) {
  out.Clear();
  const int n = in.size();
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    const GlVertex& previous = in[(i + n - 1) % n];
    const GlVertex& current = in[i];
    const bool previousIn = edge.Inside(previous);
    if (edge.Inside(current)) {
      // A side that enters adds the crossing and then its end point; one that leaves adds just the
      // crossing, so the order around the outline is kept.
      if (!previousIn) out.Push(Interpolate(previous, current, edge));
      out.Push(current);
    } else if (previousIn) {
      out.Push(Interpolate(previous, current, edge));
    }
  }
}

// Column-major 4x4 of an affine 3x3 (z identity).
void AffineToGl(const Matrix3& m, float tx, float ty, GLfloat out[16]) {
  const GLfloat values[16] = {m.m00, m.m10, 0, 0, m.m01, m.m11, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  std::copy(values, values + 16, out);
}
}  // namespace

D3DInterface::D3DInterface() {
  gD3DInterface = this;
}

D3DInterface::~D3DInterface() {
  // A newer interface may have taken the global over, and then it stays.
  if (gD3DInterface == this) gD3DInterface = nullptr;
}

Texture* D3DInterface::GetBoundTexture() {
  return gBoundTexture;
}

bool D3DInterface::GetLinearFilter() {
  return gLinearFilter != 0;
}

void D3DInterface::ForgetTexture(Texture* texture) {
  if (gBoundTexture != texture) return;
  // Only a live context can unbind; at process exit there may be none.
  if (texture->glName != 0) glBindTexture(GL_TEXTURE_2D, 0);
  gBoundTexture = nullptr;
}

void D3DInterface::BindTextureGL(Texture* texture) {
  // Null here means that texturing is switched off, so GL_TEXTURE_2D is enabled only on the way
  // from no texture to some texture.
  if (texture == gBoundTexture) return;
  if (!texture) {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    gBoundTexture = nullptr;
    return;
  }
  if (!gBoundTexture) glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  gBoundTexture = texture;
  // Filters switch lazily, per texture, when it is next bound.
  if (texture->filter != gLinearFilter) {
    // glTexParameteri acts on the bound texture, so this has to follow glBindTexture.
    // texture->filter remembers the setting to avoid sending it again.
    const GLint filter = gLinearFilter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    texture->filter = gLinearFilter;
  }
}

void D3DInterface::BindTexture(Texture* texture) {
  BindTextureGL(texture);
}

// Sends nothing to GL: BindTextureGL applies the filter, so this has to be called before the
// texture is bound.
void D3DInterface::SetLinearFilter(bool linear) {
  gLinearFilter = linear ? 1 : 0;
}

void D3DInterface::BindFramebuffer(GLenum target, GLuint name) {
  static bool haveprevious = false;
  static GLuint previous = 0;
  // The first call has no predecessor and counts as no change, so it does not reapply the
  // viewport.
  if (!haveprevious) {
    previous = name;
    haveprevious = true;
  }
  standin::glFunctions().bindFramebuffer(target, name);
  windowViewportState().framebuffer = name;
  // Only a switch into or out of framebuffer 1 reapplies the viewport: going from 1 to 2 does,
  // from 2 to 3 does not.
  if ((previous == 1) != (name == 1)) windowApplyViewport();
  previous = name;
}

void D3DInterface::SetViewport(int x, int y, int width, int height) {
  KDViewportState& state = windowViewportState();
  // The shared state keeps the logical rectangle, while GL gets a scaled copy. Storing the scaled
  // values would lose the logical ones.
  state.viewport[0] = x;
  state.viewport[1] = y;
  state.viewport[2] = width;
  state.viewport[3] = height;
  KDint32 v[4] = {x, y, width, height};
  windowScaleRect(&v[0], &v[1], &v[2], &v[3]);
  glViewport(v[0], v[1], v[2], v[3]);
}

bool D3DInterface::Init(NativeDisplay* display) {
  window_ = display->GetNativeWindow();
  width_ = display->GetLogicalWidth();
  height_ = display->GetLogicalHeight();
  Image& screen = GetScreenImage();
  screen.width = static_cast<int16_t>(width_);
  screen.height = static_cast<int16_t>(height_);
  // Runs last because SetupProjection reads width_ and height_.
  return InitGLState();
}

// Puts GL and its shadow fields into the same known state. scissorEnabled_ and drawMode_ must
// match the calls beside them, since SetClipRect and SetBlendMode skip GL calls on their word.
bool D3DInterface::InitGLState() {
  gLinearFilter = 0;
  SetupProjection();
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DITHER);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  scissorEnabled_ = false;
  glEnable(GL_BLEND);
  // With flat shading a triangle takes the colour of its last vertex, so differing vertex colours
  // do not blend across it.
  glShadeModel(GL_FLAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The three arrays stay enabled from here on; DrawVertices only sets their pointers.
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawMode_ = 0;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

void D3DInterface::SetupProjection() {
  SetViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  // Multiplied in before the projection, so it shifts the finished picture. The screen spans 2
  // units, so 0.9 / w is 0.45 pixel to the right and -0.9 / h is 0.45 pixel down.
  glTranslatef(0.9f / w, -0.9f / h, 0.0f);
  // Bottom is h and top is 0, which puts the origin in the top-left corner with y growing
  // downwards.
  glOrthof(0.0f, w, h, 0.0f, -1.0f, 1.0f);
}

// Does its work on the first call of a frame and nothing on later ones. It resets the filter, so
// drawing methods call it before SetLinearFilter; the other way round, the first draw of a frame
// would lose its filter.
bool D3DInterface::BeginDraw() {
  if (!frameBegun_) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    frameBegun_ = 1;
    gLinearFilter = 0;
  }
  return true;
}

void D3DInterface::EndFrame() {
  if (!frameBegun_) return;
  BindTexture(nullptr);
  frameBegun_ = 0;
}

// Null switches clipping off. The size is cut to the screen's, but the position is taken as given.
void D3DInterface::SetClipRect(const TRect<int>* rect) {
  if (!rect) {
    if (scissorEnabled_) {
      glDisable(GL_SCISSOR_TEST);
      scissorEnabled_ = false;
    }
    return;
  }
  if (!scissorEnabled_) {
    glEnable(GL_SCISSOR_TEST);
    scissorEnabled_ = true;
  }
  const int w = std::min(rect->width, width_);
  const int h = std::min(rect->height, height_);
  KDViewportState& state = windowViewportState();
  state.scissor[0] = rect->x;
  // GL measures the scissor from the bottom: on a screen 480 high, y 10 with height 100 gives 480
  // - 10 - 100 = 370.
  state.scissor[1] = height_ - rect->y - h;
  state.scissor[2] = w;
  state.scissor[3] = h;
  KDint32 s[4] = {state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]};
  windowScaleRect(&s[0], &s[1], &s[2], &s[3]);
  glScissor(s[0], s[1], s[2], s[3]);
}

void D3DInterface::SetBlendMode(int drawMode) {
  if (drawMode == drawMode_) return;
  drawMode_ = drawMode;
  // Mode 0 is ordinary alpha blending; each other value adds the source to what is already there.
  glBlendFunc(GL_SRC_ALPHA, drawMode != 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

// GL reads the vertices straight from the caller's memory during glDrawArrays, so an array on the
// stack is enough. There must be at least one vertex.
void D3DInterface::DrawVertices(GLenum mode, const GlVertex* vertices, int count) {
  glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), &vertices[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), &vertices[0].color);
  glVertexPointer(3, GL_FLOAT, sizeof(GlVertex), &vertices[0].x);
  glDrawArrays(mode, 0, count);
}

// u, v, w and h are in texels. The blend mode and filter are used as they stand, so the caller
// sets them first.
void D3DInterface::DrawTexturedQuad(Texture* texture, float x, float y, float u, float v, float w, float h,
                                    uint32_t color) {
  // Loaded before the bind, which would otherwise use texture name 0.
  if (texture->glName == 0) texture->Load();
  texture->drawnSinceSweep = true;
  BindTexture(texture);
  const float ua = u * texture->invWidth;
  const float va = v * texture->invHeight;
  const float ub = (u + w) * texture->invWidth;
  const float vb = (v + h) * texture->invHeight;
  // A negative size mirrors: the rectangle is put in order, while the texture coordinates keep
  // their sign. With x 100, u 32 and w -32 it covers x 68 to 100 and reads texels 32 down to 0.
  const float xa = x + std::min(w, 0.0f);
  const float xb = xa + std::fabs(w);
  const float ya = y + std::min(h, 0.0f);
  const float yb = ya + std::fabs(h);
  const GlVertex quad[4] = {MakeVertex(xa, ya, ua, va, color), MakeVertex(xa, yb, ua, vb, color),
                            MakeVertex(xb, ya, ub, va, color), MakeVertex(xb, yb, ub, vb, color)};
  DrawVertices(GL_TRIANGLE_STRIP, quad, 4);
}

// count is in triangles, three vertices each, with u and v running from 0 to 1 across the image.
// Coordinates are worked out for the page of the image's first quad, the only page bound here. The
// pushed transform is not applied.
void D3DInterface::DrawTexturedTriangles(const TriangleVertex* triangles, int count, const Color& color,
                                         int drawMode, Image* image, float tx, float ty, bool linear) {
  if (count < 1 || !image) return;
  QuadPlace place;
  if (!Image::LocateFirstQuad(image, &place)) return;
  Texture* page = place.page;
  BeginDraw();
  SetBlendMode(drawMode);
  SetLinearFilter(linear);
  if (page->glName == 0) page->Load();
  page->drawnSinceSweep = true;
  BindTexture(page);
  const uint32_t packed = PackColor(color);
  // The page position of the image's top-left corner.
  const float baseU = static_cast<float>(place.onPage.x - place.inImage.x);
  const float baseV = static_cast<float>(place.onPage.y - place.inImage.y);
  GlVertex batch[kTriangleBatch];
  int used = 0;
  for (int i = 0; i < count * 3; ++i) {
    const TriangleVertex& in = triangles[i];
    batch[used++] =
        MakeVertex(in.x + tx, in.y + ty, (baseU + in.u * image->width) * page->invWidth,
                   (baseV + in.v * image->height) * page->invHeight, in.color ? in.color : packed);
    if (used == kTriangleBatch) {
      DrawVertices(GL_TRIANGLES, batch, used);
      used = 0;
    }
  }
  if (used > 0) DrawVertices(GL_TRIANGLES, batch, used);
}

void D3DInterface::FillRect(const TRect<int>& rect, const Color& color, int drawMode) {
  BeginDraw();
  SetBlendMode(drawMode);
  BindTexture(nullptr);
  const uint32_t packed = PackColor(color);
  // Together with the 0.45 pixel of SetupProjection this places the edges just before pixel
  // boundaries. In an unscaled view, x 10 with width 4 covers 9.95 to 13.95, which holds the
  // centres of pixels 10 to 13.
  const float xa = static_cast<float>(rect.x) - 0.5f;
  const float ya = static_cast<float>(rect.y) - 0.5f;
  const float xb = xa + static_cast<float>(rect.width);
  const float yb = ya + static_cast<float>(rect.height);
  Point2f corners[4] = {{xa, ya}, {xa, yb}, {xb, ya}, {xb, yb}};
  if (const Matrix3* top = TopTransform()) {
    for (Point2f& p : corners) {
      p = top->MulPoint(p);
      p.x -= 0.5f;
      p.y -= 0.5f;
    }
  }
  GlVertex quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = MakeVertex(corners[i].x, corners[i].y, 0.0f, 0.0f, packed);
  DrawVertices(GL_TRIANGLE_STRIP, quad, 4);
}

void D3DInterface::DrawLine(float x1, float y1, float x2, float y2, const Color& color, int drawMode) {
  BeginDraw();
  SetBlendMode(drawMode);
  BindTexture(nullptr);
  Point2f a = {x1, y1}, b = {x2, y2};
  if (const Matrix3* top = TopTransform()) {
    a = top->MulPoint(a);
    b = top->MulPoint(b);
  }
  const uint32_t packed = PackColor(color);
  const GlVertex line[2] = {MakeVertex(a.x, a.y, 0.0f, 0.0f, packed),
                            MakeVertex(b.x, b.y, 0.0f, 0.0f, packed)};
  DrawVertices(GL_LINE_STRIP, line, 2);
}

// Drawn as a fan from the first vertex, so the outline should be convex. Clipping cuts the
// geometry and leaves the scissor alone.
void D3DInterface::FillPolygon(const TPoint<int>* points, int count, const TRect<int>* clip,
                               const Color& color, int drawMode, int tx, int ty) {
  if (count < 3) return;
  BeginDraw();
  SetBlendMode(drawMode);
  BindTexture(nullptr);
  const uint32_t packed = PackColor(color);
  const Matrix3* top = TopTransform();
  PolygonVertices polygon;
  for (int i = 0; i < count; ++i) {
    Point2f p = {static_cast<float>(points[i].x + tx), static_cast<float>(points[i].y + ty)};
    // Transformed before clipping, so clip is in screen coordinates and is not turned with the
    // polygon.
    if (top) p = top->MulPoint(p);
    polygon.Push(MakeVertex(p.x, p.y, 0.0f, 0.0f, packed));
  }
  if (!clip) {
    DrawVertices(GL_TRIANGLE_FAN, polygon.data(), polygon.size());
    return;
  }
  const float left = static_cast<float>(clip->x);
  const float topEdge = static_cast<float>(clip->y);
  const ClipEdge edges[4] = {{true, true, left},
                             {false, true, topEdge},
                             {true, false, left + static_cast<float>(clip->width)},
                             {false, false, topEdge + static_cast<float>(clip->height)}};
  PolygonVertices scratch;
  PolygonVertices* in = &polygon;
  PolygonVertices* out = &scratch;
  for (const ClipEdge& edge : edges) {
    ClipAgainst(*in, edge, *out);
    // After the swap, in holds the newest result, also when the loop ends. The old input becomes
    // the next scratch list.
    std::swap(in, out);
  }
  // Clipping can leave nothing, and fewer than three vertices make no triangle.
  if (in->size() > 2) DrawVertices(GL_TRIANGLE_FAN, in->data(), in->size());
}

void D3DInterface::Blt(Image* image, float x, float y, const TRect<int>& src, const Color& color,
                       int drawMode, bool linear) {
  // With a transform pushed, linear has no effect: BltMatrix then filters linearly in each case.
  if (TopTransform()) {
    BltViaMatrix(image, x, y, src, nullptr, color, drawMode);
    return;
  }
  BeginDraw();
  SetBlendMode(drawMode);
  SetLinearFilter(linear);
  Image::DrawOps(image, x - 0.5f, y - 0.5f, src, color, 0);
}

void D3DInterface::BltViaMatrix(Image* image, float x, float y, const TRect<int>& src, const TRect<int>* clip,
                                const Color& color, int drawMode) {
  Matrix3 m(true);
  m.Translate(x - 0.5f, y - 0.5f);
  BltMatrix(image, clip, color, drawMode, src, m, true, 0.0f, 0.0f, false);
}

// The matrix and any pushed transform are loaded into GL, so the image's pieces are drawn in its
// own coordinates and GL places them. x and y are added after the transform and do not turn with
// it.
void D3DInterface::BltMatrix(Image* image, const TRect<int>* clip, const Color& color, int drawMode,
                             const TRect<int>& src, const Matrix3& matrix, bool linear, float x, float y,
                             bool centre) {
  BeginDraw();
  SetBlendMode(drawMode);
  Matrix3 m = matrix;
  float tx, ty;
  const float half = centre ? 0.5f : 0.0f;
  if (const Matrix3* top = TopTransform()) {
    SetLinearFilter(true);
    m.Multiply(*top, matrix);
    // The half pixel comes off after the pushed transform. Without one, callers such as
    // BltViaMatrix have already put it into their matrix.
    tx = m.m02 + x + half - 0.5f;
    ty = m.m12 + y + half - 0.5f;
  } else {
    SetLinearFilter(linear);
    tx = m.m02 + x + half;
    ty = m.m12 + y + half;
  }
  const TRect<int> screen(0, 0, width_, height_);
  bool clipSet = false;
  // A scissor that is already on takes precedence over clip and stays on. clipSet makes sure that
  // only a scissor set here is removed again.
  if (clip && !(*clip == screen) && !scissorEnabled_) {
    SetClipRect(clip);
    clipSet = true;
  }
  GLfloat gl[16];
  AffineToGl(m, tx, ty, gl);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(gl);
  // For width 5 this gives -3, and the half pixel in tx then spreads the image from -2.5 to 2.5
  // around its position.
  const float ox = centre ? std::floor(-src.width / 2.0f) : 0.0f;
  const float oy = centre ? std::floor(-src.height / 2.0f) : 0.0f;
  Image::DrawOps(image, ox, oy, src, color, 0);
  // The other methods send finished screen coordinates and rely on an identity modelview matrix.
  glLoadIdentity();
  if (clipSet) SetClipRect(nullptr);
}

void D3DInterface::BltRotatedAround(Image* image, float x, float y, const TRect<int>* clip,
                                    const Color& color, int drawMode, float angle, float centreX,
                                    float centreY, const TRect<int>& src) {
  Matrix3 m(true);
  // The centre is moved to the origin, because the rotation turns around it, and is moved back
  // together with the position.
  m.Translate(-centreX, -centreY);
  m.Rotate(angle);
  m.Translate(x - 0.5f + centreX, y - 0.5f + centreY);
  BltMatrix(image, clip, color, drawMode, src, m, true, 0.0f, 0.0f, false);
}

void D3DInterface::BltStretched(Image* image, const TRect<int>& dest, const TRect<int>& src,
                                const TRect<int>* clip, const Color& color, int drawMode, bool fastStretch,
                                bool mirror) {
  // src must not be empty, since its width and height are divisors.
  float sx = static_cast<float>(dest.width) / static_cast<float>(src.width);
  const float sy = static_cast<float>(dest.height) / static_cast<float>(src.height);
  Matrix3 m(true);
  if (mirror) {
    // Moving left by the width before the negative scale keeps the mirrored image inside dest.
    // With src 20 wide and dest 40, x 0 goes to -20 and then to 40, while x 20 ends at 0.
    m.Translate(static_cast<float>(-src.width), 0.0f);
    sx = -sx;
  }
  m.Scale(sx, sy);
  m.Translate(static_cast<float>(dest.x) - 0.5f, static_cast<float>(dest.y) - 0.5f);
  // fastStretch picks the nearest filter, unless a pushed transform makes BltMatrix filter
  // linearly.
  BltMatrix(image, clip, color, drawMode, src, m, !fastStretch, 0.0f, 0.0f, false);
}

}  // namespace Stage
