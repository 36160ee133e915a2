/*
 * Turns drawing calls made in local coordinates into calls on gD3DInterface, using one block of
 * state that holds translation, clip, colour, draw mode, font and flags. Integer calls such as
 * FillRect add the translation, cut the result to the clip and pass on what is left; several image
 * calls hand the clip to the renderer instead. The clip is kept in destination coordinates, so it
 * must be set after the translation it is meant to follow. PushState and PopState save and restore
 * the block, and a copied Graphics can narrow its clip without touching the source. Wrapped text
 * goes from WordWrap to WriteString, which takes out the colour codes, and on to the font.
 */
#include "framework/graphics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/float_to_int.h"
#include "framework/font.h"
#include "framework/image.h"

namespace Stage {

namespace {

// Upper bound on the one-row strips a single concave PolyFill may emit; rows beyond it are not
// drawn.
constexpr int kMaxSpans = 8192;
// Unbounded to the right and down only: it starts at 0, so clipping against it still cuts what
// lies left of or above the origin.
const TRect<int> kNoClip(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);

// Right and bottom edges in 64 bits: the default clip reaches x + 0x7FFFFFFF.
int64_t Right(const TRect<int>& r) {
  return int64_t{r.x} + r.width;
}
int64_t Bottom(const TRect<int>& r) {
  return int64_t{r.y} + r.height;
}

// Rectangles that are apart or merely touch give (0, 0, 0, 0), so callers need only test the size.
// For example (0, 0, 10, 10) and (4, 6, 20, 20) share (4, 6, 6, 4).
TRect<int> Intersect(const TRect<int>& a, const TRect<int>& b) {
  const int64_t left = std::max(a.x, b.x);
  const int64_t top = std::max(a.y, b.y);
  const int64_t right = std::min(Right(a), Right(b));
  const int64_t bottom = std::min(Bottom(a), Bottom(b));
  if (right <= left || bottom <= top) return TRect<int>(0, 0, 0, 0);
  return TRect<int>(static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(std::min<int64_t>(right - left, INT_MAX)),
                    static_cast<int>(std::min<int64_t>(bottom - top, INT_MAX)));
}

// A character that is not a hex digit counts as 0, so a malformed colour code still yields a
// colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// A run of pixels on one row, already translated and clipped.
struct Span {
  int y, x, width;
};

// A polygon side crossing the current row: x is where it meets the row's centre line and dx how
// far x moves per row. The index is that of the side's first vertex and identifies it for removal.
struct Edge {
  float x, dx;
  int index;
};

}  // namespace

// A null destination selects the screen image.
Graphics::Graphics(Image* destination) {
  state_.destination = destination ? destination : &GetScreenImage();
}

// Copies the current state but not the saved ones: the copy starts with an empty stack, and its
// PopState cannot reach states pushed on the source.
Graphics::Graphics(const Graphics& other) : state_(other.state_) {}

Graphics::~Graphics() = default;

void Graphics::PushState() {
  stack_.push_back(state_);
}

// A pop without a matching push leaves the state as it is.
void Graphics::PopState() {
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

// The caller owns the returned object and must delete it.
Graphics* Graphics::Create() const {
  return new Graphics(*this);
}

void Graphics::Translate(int x, int y) {
  state_.transX += static_cast<float>(x);
  state_.transY += static_cast<float>(y);
}

// Fractions are kept here and dropped only when a draw converts to whole pixels, so two moves of
// 0.5 add up to one full pixel.
void Graphics::TranslateF(float x, float y) {
  state_.transX += x;
  state_.transY += y;
}

// Replaces the clip outright, even with a larger one. The translation is applied now, so a later
// Translate does not move the clip.
void Graphics::SetClipRect(int x, int y, int w, int h) {
  state_.clip = TRect<int>(Stage::TruncateToInt(static_cast<float>(x) + state_.transX),
                           Stage::TruncateToInt(static_cast<float>(y) + state_.transY), w, h);
}

// Can only narrow the clip; widening it again takes PopState, SetClipRect or ClearClipRect. The
// old clip is copied first because SetClipRect overwrites it.
void Graphics::ClipRect(int x, int y, int w, int h) {
  const TRect<int> old = state_.clip;
  SetClipRect(x, y, w, h);
  state_.clip = Intersect(old, state_.clip);
}

void Graphics::ClearClipRect() {
  state_.clip = kNoClip;
}

// Without colorizeImages the state's colour is ignored for images, its alpha included, so a
// translucent colour does not fade them.
Color Graphics::ImageColor() const {
  return state_.colorizeImages ? state_.color : kOpaqueWhite;
}

void Graphics::FillRect(int x, int y, int w, int h) {
  if (state_.color.a == 0 || !gD3DInterface) return;
  const TRect<int> r(Stage::TruncateToInt(static_cast<float>(x) + state_.transX),
                     Stage::TruncateToInt(static_cast<float>(y) + state_.transY), w, h);
  // Clipping happens here, so the renderer receives only the visible part, in destination
  // coordinates.
  const TRect<int> c = Intersect(r, state_.clip);
  if (c.width <= 0 || c.height <= 0) return;
  gD3DInterface->FillRect(c, state_.color, state_.drawMode);
}

void Graphics::DrawRect(int x, int y, int w, int h) {
  if (state_.color.a == 0 || !gD3DInterface) return;
  const int X = Stage::TruncateToInt(static_cast<float>(x) + state_.transX);
  const int Y = Stage::TruncateToInt(static_cast<float>(y) + state_.transY);
  const TRect<int> outline(X, Y, w + 1, h + 1);
  // The intersection equals the outline only when no part of it is cut off; then plain lines will
  // do.
  if (Intersect(outline, state_.clip) == outline) {
    // The outline covers w + 1 by h + 1 pixels: lines from X to X + w.
    const float l = static_cast<float>(X), t = static_cast<float>(Y);
    const float r = static_cast<float>(X + w), b = static_cast<float>(Y + h);
    gD3DInterface->DrawLine(l, t, r, t, state_.color, state_.drawMode);
    gD3DInterface->DrawLine(r, t, r, b, state_.color, state_.drawMode);
    gD3DInterface->DrawLine(r, b, l, b, state_.color, state_.drawMode);
    gD3DInterface->DrawLine(l, b, l, t, state_.color, state_.drawMode);
    return;
  }
  // A partly clipped outline is drawn as four strips that FillRect clips one by one. The side
  // strips leave out the corner rows, so a translucent colour is not blended twice there: with w =
  // 4 and h = 3 the top and bottom are 5 wide and the sides cover the 2 rows between.
  FillRect(x, y, w + 1, 1);
  FillRect(x, y + h, w + 1, 1);
  FillRect(x, y + 1, 1, h - 1);
  FillRect(x + w, y + 1, 1, h - 1);
}

void Graphics::DrawLine(int ix1, int iy1, int ix2, int iy2) {
  if (!gD3DInterface) return;
  double x1 = ix1 + double{state_.transX}, y1 = iy1 + double{state_.transY};
  double x2 = ix2 + double{state_.transX}, y2 = iy2 + double{state_.transY};
  const TRect<int>& clip = state_.clip;
  // Clips one axis: a is the clipped coordinate, b the other one.
  auto clipAxis = [](double& a1, double& b1, double& a2, double& b2, double low, double high) {
    // Ordering the ends by a means each limit has one end to test. Both coordinates are swapped so
    // the points stay paired, and the line may therefore come out reversed.
    if (a1 > a2) {
      std::swap(a1, a2);
      std::swap(b1, b2);
    }
    if (a1 < low) {
      if (a2 < low) return false;
      // The division is sound because a1 < low <= a2 here. A line from (-10, 0) to (10, 20) with
      // low = 0 gets b1 = 0 + 10 * 20 / 20 = 10 and so starts at (0, 10).
      b1 += (low - a1) * (b2 - b1) / (a2 - a1);
      a1 = low;
    }
    // The high limit is exclusive, so the cut end lands on high - 1, the last pixel inside the
    // clip.
    if (a2 >= high) {
      if (a1 >= high) return false;
      b2 = b1 + (high - 1 - a1) * (b2 - b1) / (a2 - a1);
      a2 = high - 1;
    }
    return true;
  };
  if (!clipAxis(x1, y1, x2, y2, clip.x, static_cast<double>(Right(clip)))) return;
  // The second pass swaps the roles of x and y and works on the ends the first pass has already
  // shortened.
  if (!clipAxis(y1, x1, y2, x2, clip.y, static_cast<double>(Bottom(clip)))) return;
  gD3DInterface->DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2), state_.color, state_.drawMode);
}

// Convex shapes go to the renderer whole. Others are scanned row by row: a list of the sides
// crossing the row's centre is kept up to date, sorted by x and filled between pairs, so
// overlapping areas follow the even-odd rule. Fewer than three points draw nothing.
void Graphics::PolyFill(const TPoint<int>* points, int n, bool convex) {
  if (!gD3DInterface || !points || n < 3) return;
  const float tx = state_.transX, ty = state_.transY;
  if (convex) {
    gD3DInterface->FillPolygon(points, n, &state_.clip, state_.color, state_.drawMode, Stage::TruncateToInt(tx), Stage::TruncateToInt(ty));
    return;
  }
  // Vertex indices sorted by y let the scan meet vertices from top to bottom, while the polygon's
  // own order stays available for finding neighbours.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [points](int a, int b) { return points[a].y < points[b].y; });
  const float minY = static_cast<float>(points[order.front()].y);
  const float maxY = static_cast<float>(points[order.back()].y);
  // Rows count when their centre, y + 0.5, lies within the polygon's height. With minY = 2, maxY =
  // 5 and no translation the rows run from ceil(1.5) = 2 to floor(4.5) = 4.
  const int64_t firstRow =
      std::max<int64_t>(state_.clip.y, static_cast<int64_t>(std::ceil(minY - 0.5f + ty)));
  const int64_t lastRow =
      std::min<int64_t>(Bottom(state_.clip) - 1, static_cast<int64_t>(std::floor(maxY - 0.5f + ty)));
  std::vector<Edge> active;
  std::vector<Span> spans;
  // Finding nothing is normal: a side that ended above the first visible row was never inserted.
  auto removeEdge = [&active](int index) {
    for (size_t k = 0; k < active.size(); ++k) {
      if (active[k].index == index) {
        active.erase(active.begin() + static_cast<long>(k));
        return;
      }
    }
  };
  // Edge i runs from vertex i to vertex i + 1.
  auto insertEdge = [&](int index, int64_t row) {
    const TPoint<int>& p = points[index];
    const TPoint<int>& q = points[(index + 1) % n];
    const TPoint<int>& top = p.y < q.y ? p : q;
    // Never divides by zero: a side is inserted only if one end is at or above the row's centre
    // and the other below it, so the two y values differ.
    const float dx = static_cast<float>(q.x - p.x) / static_cast<float>(q.y - p.y);
    // Starts x at this row's centre rather than at the vertex, which also covers sides that begin
    // above the clip. From (0, 0) to (10, 20) dx is 0.5, so row 0 starts at x = 0.25.
    const float x = static_cast<float>(top.x) + (static_cast<float>(row) + 0.5f - top.y - ty) * dx + tx;
    active.push_back({x, dx, index});
  };
  int k = 0;
  const int64_t clipRight = Right(state_.clip);
  for (int64_t y = firstRow; y <= lastRow && spans.size() < static_cast<size_t>(kMaxSpans); ++y) {
    const float rowCentre = static_cast<float>(y) + 0.5f;
    // Takes in the vertices passed since the last row; on the first row these include the ones
    // above the clip.
    for (; k < n && static_cast<float>(points[order[k]].y) + ty <= rowCentre; ++k) {
      const int i = order[k];
      const int previous = (i - 1 + n) % n;
      const float yp = static_cast<float>(points[previous].y) + ty;
      // The neighbour was already at or above the previous row's centre, so the side ends at this
      // vertex. If it lies below the current centre the side begins here. In between, the side
      // crosses no row centre and is left out.
      if (yp <= rowCentre - 1.0f) {
        removeEdge(previous);
      } else if (yp > rowCentre) {
        insertEdge(previous, y);
      }
      const int next = (i + 1) % n;
      const float yn = static_cast<float>(points[next].y) + ty;
      if (yn <= rowCentre - 1.0f) {
        removeEdge(i);
      } else if (yn > rowCentre) {
        insertEdge(i, y);
      }
    }
    // Sorted afresh on each row, since sides may cross and new ones are appended at the end.
    std::sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
    for (size_t e = 0; e + 1 < active.size(); e += 2) {
      // A pixel is filled when its centre lies between the two sides: crossings at 2.25 and 6.75
      // give xl = ceil(1.75) = 2 and xr = floor(6.25) = 6, five pixels.
      const int64_t xl =
          std::max<int64_t>(state_.clip.x, static_cast<int64_t>(std::ceil(active[e].x - 0.5f)));
      const int64_t xr =
          std::min<int64_t>(clipRight - 1, static_cast<int64_t>(std::floor(active[e + 1].x - 0.5f)));
      if (xl <= xr && spans.size() < static_cast<size_t>(kMaxSpans)) {
        spans.push_back({static_cast<int>(y), static_cast<int>(xl), static_cast<int>(xr - xl + 1)});
      }
    }
    // Moves on to the next row's centre after the fill; sides inserted on that row already compute
    // their x for it.
    for (Edge& edge : active) edge.x += edge.dx;
  }
  for (const Span& s : spans) {
    // Goes straight to the renderer, because Graphics::FillRect would add the translation a second
    // time.
    gD3DInterface->FillRect(TRect<int>(s.x, s.y, s.width, 1), state_.color, state_.drawMode);
  }
}

void Graphics::DrawImage(Image* image, int x, int y) {
  if (!image) return;
  DrawImageSrcRect(image, x, y, TRect<int>(0, 0, image->width, image->height));
}

void Graphics::DrawImageSrcRect(Image* image, int x, int y, const TRect<int>& src) {
  if (!image || !gD3DInterface) return;
  // A source reaching past the image's right or bottom edge drops the whole draw instead of being
  // trimmed.
  if (Right(src) > image->width || Bottom(src) > image->height) return;
  const TRect<int> d(Stage::TruncateToInt(state_.transX + static_cast<float>(x)),
                     Stage::TruncateToInt(state_.transY + static_cast<float>(y)), src.width, src.height);
  const TRect<int> c = Intersect(d, state_.clip);
  if (c.width < 1 || c.height < 1) return;
  // The source moves by as much as the clip cut from the left and top. With src.x = 5, a
  // destination at 10 and a clip starting at 14, drawing begins at 14 from source column 9.
  gD3DInterface->Blt(image, static_cast<float>(c.x), static_cast<float>(c.y),
                     TRect<int>(src.x + c.x - d.x, src.y + c.y - d.y, c.width, c.height), ImageColor(),
                     state_.drawMode, false);
}

void Graphics::DrawImageF(Image* image, float x, float y, const TRect<int>& src) {
  BltClipF(image, state_.transX + x, state_.transY + y, src);
}

// Takes destination coordinates: unlike DrawImageF it adds no translation. Fractions of x and y
// are kept.
void Graphics::BltClipF(Image* image, float x, float y, const TRect<int>& src) {
  if (!image || !gD3DInterface) return;
  const TRect<int>& clip = state_.clip;
  const double left = std::max<double>(x, clip.x), top = std::max<double>(y, clip.y);
  const double right = std::min<double>(double{x} + src.width, static_cast<double>(Right(clip)));
  const double bottom = std::min<double>(double{y} + src.height, static_cast<double>(Bottom(clip)));
  if (right <= left || bottom <= top) return;
  // Exact comparison works because each bound is either the image's own edge, computed the same
  // way, or the clip's. An uncut image takes the direct path; otherwise the full source goes out
  // together with the clip.
  if (left == x && top == y && right == double{x} + src.width && bottom == double{y} + src.height) {
    gD3DInterface->Blt(image, x, y, src, ImageColor(), state_.drawMode, true);
    return;
  }
  gD3DInterface->BltViaMatrix(image, x, y, src, &clip, ImageColor(), state_.drawMode);
}

void Graphics::DrawImageStretched(Image* image, int x, int y, int w, int h) {
  if (!image) return;
  DrawImageStretchedSrc(image, TRect<int>(x, y, w, h), TRect<int>(0, 0, image->width, image->height));
}

// An empty source is refused, as there is nothing to stretch. The destination is passed unclipped
// along with the clip, so the scale is still that of the full rectangles.
void Graphics::DrawImageStretchedSrc(Image* image, const TRect<int>& dest, const TRect<int>& src) {
  if (!image || !gD3DInterface || src.width == 0 || src.height == 0) return;
  const TRect<int> d(Stage::TruncateToInt(state_.transX + static_cast<float>(dest.x)),
                     Stage::TruncateToInt(state_.transY + static_cast<float>(dest.y)), dest.width, dest.height);
  gD3DInterface->BltStretched(image, d, src, &state_.clip, ImageColor(), state_.drawMode,
                              state_.fastStretch != 0, false);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const TRect<int>& src, float x, float y) {
  if (!image || !gD3DInterface) return;
  // The translation is added to the position and not to the matrix, so the caller's matrix stays
  // unchanged.
  gD3DInterface->BltMatrix(image, &state_.clip, ImageColor(), state_.drawMode, src, matrix,
                           state_.linearBlend != 0, x + state_.transX, y + state_.transY, true);
}

// Here x and y give the image's centre, so the simple paths subtract half the source size to find
// the top-left corner.
void Graphics::DrawImageTransform(Image* image, Transform& transform, const TRect<int>& src, float x,
                                  float y) {
  if (!image) return;
  const Matrix3& m = transform.GetMatrix();
  if (transform.IsComplex()) {
    DrawImageMatrix(image, m, src, x, y);
    return;
  }
  // A simple transform is a rotation or a scale about the origin: the public
  // operations leave both of its translations at 0. Which path draws it
  // follows what the transform holds, not what its matrix comes to: a scale of
  // (1, 1) is still stretched.
  const float hw = static_cast<float>(src.width) * 0.5f, hh = static_cast<float>(src.height) * 0.5f;
  if (transform.HasRotation()) {
    if (!gD3DInterface) return;
    // This path calls the renderer directly and so must add the translation itself; the two paths
    // below leave that to the methods they call. A 15-wide source at x = 100 has hw = 7.5, giving
    // a left edge of 93 and a rotation centre 7 pixels in.
    const float px = static_cast<float>(Stage::TruncateToInt(x - hw + 0.5f)) + state_.transX;
    const float py = static_cast<float>(Stage::TruncateToInt(y - hh + 0.5f)) + state_.transY;
    gD3DInterface->BltRotatedAround(image, px, py, &state_.clip, ImageColor(), state_.drawMode,
                                    transform.GetAngle(), static_cast<float>(Stage::TruncateToInt(hw)),
                                    static_cast<float>(Stage::TruncateToInt(hh)), src);
    return;
  }
  if (!transform.HasScale()) {
    DrawImageSrcRect(image, Stage::TruncateToInt(x - hw + 0.5f), Stage::TruncateToInt(y - hh + 0.5f), src);
    return;
  }
  const float sx = transform.GetScaleX(), sy = transform.GetScaleY();
  // Scales about the centre: a 20-wide source at x = 100 with sx = 1.5 starts at 100 - 15 = 85 and
  // is 30 wide.
  DrawImageStretchedSrc(image,
                        TRect<int>(Stage::TruncateToInt(x - hw * sx), Stage::TruncateToInt(y - hh * sy),
                                   Stage::TruncateToInt(2 * hw * sx), Stage::TruncateToInt(2 * hh * sy)),
                        src);
}

// Uses the matrix path whatever the transform holds, so the position is not cut to whole pixels as
// in DrawImageTransform.
void Graphics::DrawImageTransformF(Image* image, Transform& transform, const TRect<int>& src, float x,
                                   float y) {
  DrawImageMatrix(image, transform.GetMatrix(), src, x, y);
}

void Graphics::DrawImageTransformFull(Image* image, Transform& transform, float x, float y) {
  if (!image) return;
  DrawImageTransform(image, transform, TRect<int>(0, 0, image->width, image->height), x, y);
}

void Graphics::DrawTriangles(Image* image, const TriangleVertex* triangles, int count) {
  if (!image || !gD3DInterface || !triangles) return;
  gD3DInterface->DrawTexturedTriangles(triangles, count, ImageColor(), state_.drawMode, image, state_.transX,
                                       state_.transY, state_.linearBlend != 0);
}

// Draws a frame of any size from a 3 by 3 split of the source: corners once at their own size,
// edges and middle repeated to fill the space between. Pieces are never scaled.
void Graphics::DrawImageBox(const TRect<int>& src, const TRect<int>& dest, Image* image) {
  if (!image) return;
  // The middle takes the remainder of the division: a 32-wide source splits into 10, 12 and 10.
  const int cw = src.width / 3, ch = src.height / 3;
  const int mw = src.width - 2 * cw, mh = src.height - 2 * ch;
  const int rightX = dest.x + dest.width - cw, bottomY = dest.y + dest.height - ch;
  const int srcRight = src.x + src.width - cw, srcBottom = src.y + src.height - ch;
  DrawImageSrcRect(image, dest.x, dest.y, TRect<int>(src.x, src.y, cw, ch));
  DrawImageSrcRect(image, rightX, dest.y, TRect<int>(srcRight, src.y, cw, ch));
  DrawImageSrcRect(image, dest.x, bottomY, TRect<int>(src.x, srcBottom, cw, ch));
  DrawImageSrcRect(image, rightX, bottomY, TRect<int>(srcRight, srcBottom, cw, ch));
  const int bandW = dest.width - 2 * cw, bandH = dest.height - 2 * ch;
  if (mw <= 0 || mh <= 0) return;
  // Rounds up so the band is covered in full: 50 pixels with a 12-wide piece need (50 + 11) / 12 =
  // 5 copies, the last showing 2 pixels. A destination with no room between the corners gets 0,
  // and the band is skipped.
  const int across = bandW > 0 ? (bandW + mw - 1) / mw : 0;
  const int down = bandH > 0 ? (bandH + mh - 1) / mh : 0;
  // Each band through a copy clipped to it, so the last repetition is cut off.
  auto band = [&](const TRect<int>& area, const TRect<int>& piece, int columns, int rows) {
    if (columns <= 0 || rows <= 0) return;
    // The copy's clip starts as the current one, so narrowing it also respects the caller's clip,
    // and this object's state needs no restoring.
    Graphics g(*this);
    g.ClipRect(area.x, area.y, area.width, area.height);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        g.DrawImageSrcRect(image, area.x + column * piece.width, area.y + row * piece.height, piece);
      }
    }
  };
  band(TRect<int>(dest.x + cw, dest.y, bandW, ch), TRect<int>(src.x + cw, src.y, mw, ch), across, 1);
  band(TRect<int>(dest.x + cw, bottomY, bandW, ch), TRect<int>(src.x + cw, srcBottom, mw, ch), across, 1);
  band(TRect<int>(dest.x, dest.y + ch, cw, bandH), TRect<int>(src.x, src.y + ch, cw, mh), 1, down);
  band(TRect<int>(rightX, dest.y + ch, cw, bandH), TRect<int>(srcRight, src.y + ch, cw, mh), 1, down);
  band(TRect<int>(dest.x + cw, dest.y + ch, bandW, bandH), TRect<int>(src.x + cw, src.y + ch, mw, mh), across,
       down);
}

void Graphics::DrawImageBoxFull(const TRect<int>& dest, Image* image) {
  if (!image) return;
  DrawImageBox(TRect<int>(0, 0, image->width, image->height), dest, image);
}

// Passes the position untranslated along with this object, while the clip is already in
// destination coordinates. Without a font nothing is drawn.
void Graphics::DrawString(const std::string& text, int x, int y) {
  if (!state_.font) return;
  state_.font->DrawString(this, static_cast<float>(x), static_cast<float>(y), text, state_.color,
                          state_.clip);
}

// Returns the width in pixels of the chosen part, drawn or not. Justification 0 centres within
// width, 1 aligns right, and other values start at x. A negative or too large length means up to
// the end of the text.
int Graphics::WriteString(const std::string& text, int x, int y, int width, int justification, bool draw,
                          int start, int length) {
  const int size = static_cast<int>(text.size());
  if (start < 0) start = 0;
  if (start > size) start = size;
  // The sum is taken in 64 bits so that a large length cannot overflow before it is compared.
  const int end = (length < 0 || int64_t{start} + length > size) ? size : start + length;
  float fx = static_cast<float>(x);
  if (draw && (justification == 0 || justification == 1)) {
    // The nested call measures only, so it does not recurse again and leaves the colour unchanged.
    const int measured = WriteString(text, x, y, width, justification, false, start, end - start);
    fx = justification == 0 ? fx + static_cast<float>(width - measured) * 0.5f
                            : fx + static_cast<float>(width - measured);
  }
  // Rounds down on both sides of zero: centring 31 pixels in 100 gives 34.5, so 34, and 105 in 100
  // gives -2.5, so -3.
  const int px = static_cast<int>(std::floor(fx));
  const int py = y;
  const Color saved = state_.color;
  int total = 0;
  std::string run;
  // Draws the collected run in the current colour and moves total past it. It must run before the
  // colour changes, or earlier text would take the new colour.
  auto flush = [&]() {
    if (run.empty()) return;
    if (draw) DrawString(run, px + total, py);
    if (state_.font) total += state_.font->StringWidth(run);
    run.clear();
  };
  for (int i = start; i < end;) {
    const char c = text[i];
    if (c != '^' || !state_.colorCodes) {
      run += c;
      ++i;
      continue;
    }
    // A doubled '^' stands for one literal '^'.
    if (i + 1 < end && text[i + 1] == '^') {
      run += '^';
      i += 2;
      continue;
    }
    // A colour code is eight characters: '^', six hex digits and a closing character that is
    // skipped unread. If fewer remain, the rest of the text is dropped, though the run before it
    // is still flushed.
    if (end - i < 8) break;
    flush();
    const int r = HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]);
    const int g = HexDigit(text[i + 3]) * 16 + HexDigit(text[i + 4]);
    const int b = HexDigit(text[i + 5]) * 16 + HexDigit(text[i + 6]);
    // The code sets red, green and blue only; alpha stays, so faded text keeps its fade.
    state_.color = Color(r, g, b, state_.color.a);
    i += 8;
  }
  flush();
  // Measuring leaves the colour as it was; drawing leaves the last code's.
  if (!draw) state_.color = saved;
  return total;
}

int Graphics::WriteWordWrapped(const TRect<int>& rect, const std::string& text, int lineSpacing,
                               int justification, int* widest) {
  return WordWrap(rect, text, lineSpacing, justification, widest, true);
}

// Shares WordWrap with WriteWordWrapped, so for the same width, font and spacing the measured
// lines break exactly where the drawn ones do.
int Graphics::GetWordWrappedHeight(int width, const std::string& text, int lineSpacing, int* widest) {
  return WordWrap(TRect<int>(0, 0, width, 0), text, lineSpacing, -1, widest, false);
}

// Returns the height from rect.y to the last line's descent. The rectangle's own height is not
// consulted, so text may run past its bottom. A spacing of -1 selects the font's.
int Graphics::WordWrap(const TRect<int>& rect, const std::string& text, int lineSpacing, int justification,
                       int* widest, bool draw) {
  Font* font = state_.font;
  if (widest) *widest = 0;
  if (!font) return 0;
  const Color saved = state_.color;
  const int spacing = lineSpacing == -1 ? font->GetLineSpacing() : lineSpacing;
  // Text is placed by baseline. With ascent 20, padding 2, spacing 24 and descent 5, three lines
  // sit at 18, 42 and 66 below rect.y, and the height returned is 71.
  int baseline = rect.y + font->GetAscent() - font->GetAscentPadding();
  int lastBaseline = baseline;
  int widestLine = 0;
  const int size = static_cast<int>(text.size());
  auto emit = [&](int from, int to) {
    const int length = to - from;
    // Measured separately because the widest line is wanted even when nothing is drawn. Only the
    // drawing call changes the colour, which then carries over to the next line.
    const int measured = WriteString(text, rect.x, baseline, rect.width, justification, false, from, length);
    widestLine = std::max(widestLine, measured);
    if (draw) WriteString(text, rect.x, baseline, rect.width, justification, true, from, length);
    lastBaseline = baseline;
    baseline += spacing;
  };
  int lineStart = 0;
  while (true) {
    int lineWidth = 0, lastSpace = -1, i = lineStart;
    char previous = 0;
    int breakAt = -1, nextStart = size;
    while (i < size) {
      const char c = text[i];
      if (c == '\n') {
        breakAt = i;
        nextStart = i + 1;
        break;
      }
      if (c == '^' && state_.colorCodes) {
        if (i + 1 < size && text[i + 1] == '^') {
          lineWidth += font->CharWidthKern('^', previous);
          previous = '^';
          i += 2;
        } else {
          i += 8;  // a colour code takes no room
        }
        continue;
      }
      const int w = font->CharWidthKern(c, previous);
      // The test i > lineStart keeps at least one character on a line, however narrow the
      // rectangle; without it the loop would never advance.
      if (lineWidth + w > rect.width && i > lineStart) {
        // Breaks at the last space if the line has one, otherwise inside the word. With 10-pixel
        // characters and a width of 50, "one two" overflows at 'w', so the line is "one" and the
        // next starts at 't', past the space.
        if (c == ' ' || lastSpace >= lineStart) {
          breakAt = c == ' ' ? i : lastSpace;
          nextStart = breakAt;
          while (nextStart < size && text[nextStart] == ' ') ++nextStart;
        } else {
          breakAt = i;
          nextStart = i;
        }
        break;
      }
      lineWidth += w;
      if (c == ' ') lastSpace = i;
      previous = c;
      ++i;
    }
    if (breakAt < 0) {
      // The end of the text was reached without a break. A colour code skip can carry i beyond the
      // text, hence the limit. Empty text also comes here and counts as one line.
      emit(lineStart, std::min(i, size));
      break;
    }
    emit(lineStart, breakAt);
    // Spaces skipped at the very end start no new line, but a final newline does: "a\n" gives two
    // lines, the second empty. Reading text[size - 1] is valid because a break was found, so the
    // text is not empty.
    if (nextStart >= size && text[size - 1] != '\n') break;
    lineStart = nextStart;
    if (lineStart >= size) {
      emit(size, size);
      break;
    }
  }
  // Undoes colour codes met while drawing, so unlike WriteString the caller's colour is kept.
  state_.color = saved;
  if (widest) *widest = widestLine;
  return lastBaseline - rect.y + font->GetDescent();
}

}  // namespace Stage
