/*
 * Walks a scene graph into a flat list of leaves with their contexts, sorts it by depth and draws
 * it. Link visits change the shared `ctx`, descend and put it back, while DrawSortVisitor first
 * advances the link's animator by `step`. Leaf visits add the leaf's own offset for the length of
 * one Append, which copies the context. The calls go Begin, the walk, Sort, SendToRender. The list
 * holds references to its nodes until Reset, which Begin also runs.
 */
#include "engine/sgx/sgx_draw_sort.h"

#include <cmath>
#include <utility>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_debug.h"
#include "engine/sgx/sgx_primitive.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_text.h"

namespace Orix {

namespace {

// Ranges longer than this are split by the quicksort pass; the insertion
// pass finishes them (and keeps equal depths in order in short lists).
constexpr int kInsertionRange = 15;

// Truncates and clamps to 0..255: 0.5 of 255 gives 127, and 0.003 of 255 gives 0, which hides the
// subtree. The negated test also sends NaN to 0 before the integer cast.
int ScaleAlpha(float visibility, int alpha) {
  const float scaled = std::trunc(visibility * static_cast<float>(alpha));
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

// Partitions around the middle element, larger z to the left, and leaves ranges of 15 or fewer
// unsorted for InsertionPass. Equal depths can change order here, so lists longer than 15 are not
// stably sorted.
void QuickPass(DrawSortVisitor::Entry* entries, int n) {
  while (n > kInsertionRange) {
    std::swap(entries[0], entries[(n + 1) / 2]);
    const float pivot = entries[0].ctx.pos.z;
    int i = 0;
    int j = n;
    for (;;) {
      do ++i;
      while (i < n && entries[i].ctx.pos.z > pivot);
      do --j;
      while (j > 0 && entries[j].ctx.pos.z < pivot);
      if (i >= j) break;
      std::swap(entries[i], entries[j]);
    }
    // j has stopped on an element not nearer the front than the pivot allows (z at least the
    // pivot's), so this swap puts the pivot in its final place between the two parts.
    std::swap(entries[0], entries[j]);
    const int left = j;
    const int right = n - j - 1;
    // Recursing only into the smaller part and looping on the larger keeps the stack shallow: from
    // 512 entries the sizes fall to at most 255, 127, 63, 31, 15.
    if (left < right) {
      QuickPass(entries, left);
      entries += j + 1;
      n = right;
    } else {
      QuickPass(entries + j + 1, right);
      n = left;
    }
  }
}

// The strict comparison leaves equal depths in walk order. After QuickPass an element moves only
// within its own short range, so running over the whole list stays cheap.
void InsertionPass(DrawSortVisitor::Entry* entries, int n) {
  for (int i = 1; i < n; ++i) {
    for (int k = i; k > 0 && entries[k].ctx.pos.z > entries[k - 1].ctx.pos.z; --k) {
      std::swap(entries[k], entries[k - 1]);
    }
  }
}

}  // namespace

void SGxContextVisitor::Descend(SGxLink& link) {
  if (!link.child) return;
  // The child may be cleared from its link while it is visited.
  SGxNodePtr child = link.child;
  SGxLink* savedVia = via;
  via = &link;
  child->Accept(*this);
  via = savedVia;
}

// Children held directly by the group have no link to be cleared through, so `via` must not still
// name the link above the group.
void SGxContextVisitor::VisitGroup(SGxGroup& group) {
  SGxLink* savedVia = via;
  via = nullptr;
  group.VisitChildren(*this);
  via = savedVia;
}

// Alpha multiplies down the tree; once it reaches 0 the whole subtree is skipped, so nothing below
// it is visited or advanced.
void SGxContextVisitor::VisitVisibility(SGxVisibility& link) {
  if (!link.child || !(link.value > 0.0f)) return;
  const int savedAlpha = ctx.color.a;
  ctx.color.a = ScaleAlpha(link.value, ctx.color.a);
  if (ctx.color.a > 0) Descend(link);
  ctx.color.a = savedAlpha;
}

void SGxContextVisitor::VisitDiffuseColor(SGxDiffuseColor& link) {
  if (!link.child || link.color.a <= 0) return;
  const Color saved = ctx.color;
  ctx.color = ctx.color * link.color;
  if (ctx.color.a > 0) Descend(link);
  ctx.color = saved;
}

void SGxContextVisitor::VisitFont(SGxFont& link) {
  if (!link.child) return;
  Stage::Font* saved = ctx.font;
  ctx.font = link.font;
  Descend(link);
  ctx.font = saved;
}

// The offset is scaled along the link's own axes and then turned. With scale (2, 1) and a quarter
// turn (cosine 0, sine 1), an offset of (10, 0) moves the position by (0, 20).
void SGxContextVisitor::VisitPosition(SGxPosition& link) {
  if (!link.child) return;
  const Vector3 savedPos = ctx.pos;
  const bool savedAnimated = ctx.animated;
  const Vector2 offset = ctx.Rotate(ctx.scale.x * link.pos.x, ctx.scale.y * link.pos.y);
  ctx.pos.x += offset.x;
  ctx.pos.y += offset.y;
  ctx.pos.z += link.pos.z;
  ctx.animated = ctx.animated || (link.animator && link.animator->IsActive());
  Descend(link);
  ctx.pos = savedPos;
  ctx.animated = savedAnimated;
}

void SGxContextVisitor::VisitRotation(SGx2dScreenOri& link) {
  if (!link.child) return;
  const float savedCos = ctx.cosine;
  const float savedSin = ctx.sine;
  const bool savedAnimated = ctx.animated;
  // Angle addition on cosine and sine, which is why both old values are saved before either is
  // overwritten.
  ctx.cosine = savedCos * link.cosine - savedSin * link.sine;
  ctx.sine = savedSin * link.cosine + savedCos * link.sine;
  ctx.animated = ctx.animated || (link.animator && link.animator->IsActive());
  Descend(link);
  ctx.cosine = savedCos;
  ctx.sine = savedSin;
  ctx.animated = savedAnimated;
}

void SGxContextVisitor::VisitScale(SGx2dScreenScale& link) {
  if (!link.child) return;
  const Vector2 savedScale = ctx.scale;
  const bool savedAnimated = ctx.animated;
  ctx.scale.x *= link.scale.x;
  ctx.scale.y *= link.scale.y;
  ctx.animated = ctx.animated || (link.animator && link.animator->IsActive());
  Descend(link);
  ctx.scale = savedScale;
  ctx.animated = savedAnimated;
}

// The points are turned first and scaled afterwards, the reverse of VisitPosition. The rectangle
// replaces the inherited one without intersecting it, while a link without points keeps the
// inherited polygon.
void SGxContextVisitor::VisitClip(SGxClip& link) {
  if (!link.child) return;
  const std::shared_ptr<const Vector2> savedPoints = ctx.clipPoints;
  const int savedCount = ctx.clipCount;
  const Stage::TRect<int> savedRect = ctx.clipRect;
  const int savedArena = arenaUsed_;
  if (link.points && link.count > 0) {
    int room = kArenaSize - arenaUsed_;
    int n = link.count;
    if (n > room) {
      ReportBufferFull(SGxBuffer::kClipArena);
      n = room;
    }
    Vector2* start = arena_.data() + arenaUsed_;
    const Vector2* source = link.points.get();
    for (int i = 0; i < n; ++i) {
      const Vector2 turned = ctx.Rotate(source[i].x, source[i].y);
      start[i] = {ctx.pos.x + ctx.scale.x * turned.x, ctx.pos.y + ctx.scale.y * turned.y};
    }
    arenaUsed_ += n;
    // The arena keeps the points; the pointer only refers to them.
    ctx.clipPoints = std::shared_ptr<const Vector2>(start, [](const Vector2*) {});
    ctx.clipCount = n;
  }
  ctx.clipRect = link.rect;
  Descend(link);
  arenaUsed_ = savedArena;
  ctx.clipPoints = savedPoints;
  ctx.clipCount = savedCount;
  ctx.clipRect = savedRect;
}

void SGxContextVisitor::VisitProps(SGxProps& link) {
  if (!link.child) return;
  const SGxContext saved = ctx;
  // Scales the position accumulated so far, not the offsets added below: x of 100 with factor 0.5
  // becomes 50, and a child offset of 10 then gives 60.
  if (link.flags & SGxProps::kScaleInheritedPosition) {
    ctx.pos.x *= link.factor.x;
    ctx.pos.y *= link.factor.y;
    ctx.pos.z *= link.factor.z;
  }
  Descend(link);
  ctx = saved;
}

void DrawSortVisitor::Begin(float frameStep, const Stage::TRect<int>& viewport) {
  Reset();
  step = frameStep;
  ctx.clipRect = viewport;
}

void DrawSortVisitor::Reset() {
  ResetArena();
  via = nullptr;
  ctx = SGxContext();
  for (int i = 0; i < count_; ++i) {
    Entry& entry = entries_[static_cast<size_t>(i)];
    // Old entries would otherwise keep their nodes alive until the slots were overwritten.
    entry.node.reset();
    entry.ctx = SGxContext();
  }
  count_ = 0;
}

void DrawSortVisitor::Sort() {
  QuickPass(entries_.data(), count_);
  InsertionPass(entries_.data(), count_);
  step = 0.0f;
}

void DrawSortVisitor::SendToRender(Render& render) {
  const Stage::TRect<int> saved = render.GetClipRect();
  NodeSendToRenderVisitor dispatch(&render);
  for (int i = 0; i < count_; ++i) {
    const Entry& entry = entries_[static_cast<size_t>(i)];
    dispatch.ctx = entry.ctx;
    if (entry.ctx.clipRect.width >= 0) {
      render.SetClipRect(entry.ctx.clipRect);
      entry.node->Accept(dispatch);
      // Restored after each clipped entry, so a following entry with a negative width draws under
      // the caller's rectangle.
      render.SetClipRect(saved);
    } else {
      entry.node->Accept(dispatch);
    }
  }
}

void DrawSortVisitor::Append(SGxNode& node) {
  if (count_ >= kMaxEntries) {
    ReportBufferFull(SGxBuffer::kDrawList);
    return;
  }
  Entry& entry = entries_[static_cast<size_t>(count_++)];
  entry.node = &node;
  entry.ctx = ctx;
}

// Animating comes before the base method's early returns, so a link at 0 still advances and can
// become visible again. The base then reads the value for this frame.
void DrawSortVisitor::VisitVisibility(SGxVisibility& link) {
  link.Animate(step);
  SGxContextVisitor::VisitVisibility(link);
}

void DrawSortVisitor::VisitDiffuseColor(SGxDiffuseColor& link) {
  link.Animate(step);
  SGxContextVisitor::VisitDiffuseColor(link);
}

void DrawSortVisitor::VisitPosition(SGxPosition& link) {
  link.Animate(step);
  SGxContextVisitor::VisitPosition(link);
}

void DrawSortVisitor::VisitRotation(SGx2dScreenOri& link) {
  link.Animate(step);
  SGxContextVisitor::VisitRotation(link);
}

void DrawSortVisitor::VisitScale(SGx2dScreenScale& link) {
  link.Animate(step);
  SGxContextVisitor::VisitScale(link);
}

void DrawSortVisitor::VisitSprite(SGxSprite& sprite) {
  sprite.UpdateParams(step);
  const Vector3 savedPos = ctx.pos;
  const Vector3 offset = sprite.GetPos();
  const Vector2 turned = ctx.Rotate(offset.x, offset.y);
  ctx.pos = {ctx.pos.x + turned.x, ctx.pos.y + turned.y, ctx.pos.z + offset.z};
  Append(sprite);
  ctx.pos = savedPos;
}

// Unlike the sprite offset, the anchor is also multiplied by the context scale, after turning.
void DrawSortVisitor::VisitPrimitive(SGxPrimitive& primitive) {
  const Vector3 savedPos = ctx.pos;
  const Vector3 anchor = primitive.GetAnchor();
  const Vector2 turned = ctx.Rotate(anchor.x, anchor.y);
  ctx.pos = {ctx.pos.x + ctx.scale.x * turned.x, ctx.pos.y + ctx.scale.y * turned.y, anchor.z + ctx.pos.z};
  Append(primitive);
  ctx.pos = savedPos;
}

void DrawSortVisitor::VisitUserNode(SGxUserNode& node) {
  // An invisible node returns before Update, so its time stands still while hidden.
  if (!node.IsVisible()) return;
  node.Update(step);
  const Vector3 savedPos = ctx.pos;
  const Vector3 offset = node.GetOffset();
  const Vector2 turned = ctx.Rotate(offset.x, offset.y);
  ctx.pos = {ctx.pos.x + turned.x, ctx.pos.y + turned.y, ctx.pos.z + offset.z};
  Append(node);
  ctx.pos = savedPos;
}

void DrawSortVisitor::VisitText(SGxText& text) {
  Append(text);
}

void DrawSortVisitor::VisitPSys(SGxPSys& system) {
  if (system.IsFinished()) return;
  // Clearing `via` below may release the last reference to the system.
  boost::intrusive_ptr<SGxPSys> hold(&system);
  const Vector3 savedPos = ctx.pos;
  const Vector2 emitter = system.GetEmitterPos();
  const Vector2 turned = ctx.Rotate(emitter.x, emitter.y);
  ctx.pos.x += turned.x;
  ctx.pos.y += turned.y;
  // Update sees the context already moved to the emitter. When it returns false the system is
  // unlinked through `via`, if there is one; a running system without particles is updated but not
  // listed.
  if (!system.Update(step, ctx)) {
    if (via != nullptr) via->child.reset();
  } else if (system.HasParticles()) {
    Append(system);
  }
  ctx.pos = savedPos;
}

// The context position already includes the sprite's offset, added during the walk.
void NodeSendToRenderVisitor::VisitSprite(SGxSprite& sprite) {
  sprite.Render(*render, ctx);
}

void NodeSendToRenderVisitor::VisitPrimitive(SGxPrimitive& primitive) {
  primitive.Draw(*render, ctx);
}

void NodeSendToRenderVisitor::VisitUserNode(SGxUserNode& node) {
  node.Draw(*render, ctx);
}

void NodeSendToRenderVisitor::VisitText(SGxText& text) {
  text.Render(*render, ctx);
}

void NodeSendToRenderVisitor::VisitPSys(SGxPSys& system) {
  system.Render(*render, ctx);
}

}  // namespace Orix
