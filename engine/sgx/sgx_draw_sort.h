// Drawing a scene graph in three passes: the draw-sort visitor walks the
// tree once, carrying the traversal context through the attribute links,
// advancing animators and leaves by the frame step and recording every
// drawable leaf with a copy of its context; the list is sorted by depth,
// farthest first; then each entry is drawn through the render interface.
#pragma once

#include <array>
#include <boost/noncopyable.hpp>

#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_visitor.h"

namespace Orix {

class Render;

// Carries the context through the links; the base of visitors that need
// world positions. Every change is undone after the descent, so siblings see
// their parent's context.
class SGxContextVisitor : public SGxVisitor {
 public:
  static constexpr int kArenaSize = 256;

  virtual void ResetArena() { arenaUsed_ = 0; }
  // Visits the link's child with the link as `via`.
  virtual void Descend(SGxLink& link);

  void VisitPlainLink(SGxLink& link) override { Descend(link); }
  void VisitGroup(SGxGroup& group) override;
  void VisitVisibility(SGxVisibility& link) override;
  void VisitDiffuseColor(SGxDiffuseColor& link) override;
  void VisitFont(SGxFont& link) override;
  void VisitPosition(SGxPosition& link) override;
  void VisitRotation(SGx2dScreenOri& link) override;
  void VisitScale(SGx2dScreenScale& link) override;
  void VisitClip(SGxClip& link) override;
  void VisitName(SGxName& link) override { Descend(link); }
  void VisitAnimaControl(SGxAnimaControl& link) override { Descend(link); }
  void VisitProps(SGxProps& link) override;
  void VisitUserProps(SGxUserProps& link) override { Descend(link); }

  const SGxContext& GetContext() const { return ctx; }
  // The link the node being visited was reached through (null while a group
  // lists its children).
  SGxLink* GetVia() const { return via; }

 protected:
  SGxContext ctx;
  SGxLink* via = nullptr;

 private:
  std::array<Vector2, kArenaSize> arena_;
  int arenaUsed_ = 0;
};

class DrawSortVisitor : public SGxContextVisitor {
 public:
  static constexpr int kMaxEntries = 512;

  struct Entry {
    SGxNodePtr node;
    SGxContext ctx;
  };

  DrawSortVisitor() = default;
  ~DrawSortVisitor() override { Reset(); }

  void Begin(float frameStep, const Stage::TRect<int>& viewport);
  // Empties the arena and the draw list and puts the context at its root.
  virtual void Reset();
  // Orders the list by depth, largest first, and sets the step to 0, so a
  // second walk without Begin advances nothing.
  void Sort();
  virtual void SendToRender(Render& render);

  void VisitVisibility(SGxVisibility& link) override;
  void VisitDiffuseColor(SGxDiffuseColor& link) override;
  void VisitPosition(SGxPosition& link) override;
  void VisitRotation(SGx2dScreenOri& link) override;
  void VisitScale(SGx2dScreenScale& link) override;
  void VisitSprite(SGxSprite& sprite) override;
  void VisitPrimitive(SGxPrimitive& primitive) override;
  void VisitUserNode(SGxUserNode& node) override;
  void VisitText(SGxText& text) override;
  void VisitPSys(SGxPSys& system) override;

  float GetStep() const { return step; }
  int GetEntryCount() const { return count_; }
  const Entry& GetEntry(int index) const { return entries_[static_cast<size_t>(index)]; }

 protected:
  float step = 0.0f;

 private:
  // Appends the node with the current context; dropped when the list is full.
  void Append(SGxNode& node);

  std::array<Entry, kMaxEntries> entries_;
  int count_ = 0;
};

// Draws one entry of the sorted list with the entry's context.
class NodeSendToRenderVisitor : public SGxVisitor, private boost::noncopyable {
 public:
  explicit NodeSendToRenderVisitor(Render* target) : render(target) {}

  void VisitSprite(SGxSprite& sprite) override;
  void VisitPrimitive(SGxPrimitive& primitive) override;
  void VisitUserNode(SGxUserNode& node) override;
  void VisitText(SGxText& text) override;
  void VisitPSys(SGxPSys& system) override;

  Render* render;
  SGxContext ctx;
};

}  // namespace Orix
