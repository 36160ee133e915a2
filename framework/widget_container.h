// The node of the widget tree: an ordered list of child widgets (first drawn
// first, last on top) with a rectangle, dirty marking, modal flag masks for
// its subtree, and the walks that update and draw the children.
#pragma once

#include <list>

#include "framework/stage_rect.h"

namespace Stage {

class Graphics;
class Widget;
class WidgetManager;

// Bits of the modal flags handed down the walks.
enum WidgetFlag : int {
  kWidgetFlagUpdate = 1,
  kWidgetFlagMarkDirty = 2,
  kWidgetFlagDraw = 4,
  kWidgetFlagClip = 8,
  kWidgetFlagAllowMouse = 16,
  kWidgetFlagAllowFocus = 32,
};

struct ModalFlags {
  int overFlags = 0;
  int underFlags = 0;
  bool isOver = false;  // at or above the base modal widget

  int Applicable() const { return isOver ? overFlags : underFlags; }
};

class WidgetContainer {
 public:
  WidgetContainer() = default;
  virtual ~WidgetContainer() = default;
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  virtual TRect<int> GetRect() const;
  virtual bool Intersects(const WidgetContainer* other) const;
  virtual void MarkDirty();
  virtual void MarkDirtyFull();
  virtual void MarkDirtyFull(WidgetContainer* child);
  virtual void MarkDirty(WidgetContainer* child);
  virtual void AddedToManager(WidgetManager* manager);
  virtual void RemovedFromManager(WidgetManager* manager);
  // Counts the updates.
  virtual void Update() { ++updateCount_; }
  virtual void UpdateAll(ModalFlags* flags);
  virtual void UpdateF(float /*elapsed*/) {}
  virtual void UpdateFAll(ModalFlags* flags, float elapsed);
  virtual void Draw(Graphics* /*g*/) {}
  virtual void DrawAll(ModalFlags* flags, Graphics* g);

  // A widget already there is ignored; the new one goes on top.
  void AddWidget(Widget* widget);
  void RemoveWidget(Widget* widget);
  bool HasWidget(const Widget* widget) const;
  // Removes every child (then empties it when recursive, then deletes it when asked).
  void RemoveAllWidgets(bool deleteThem, bool recursive);
  // Moves the widget right above the reference, or on top when the reference is no child.
  void PutInFront(Widget* widget, Widget* reference);
  void MarkAllDirty();
  // True when a depth-first walk in list order meets a before b.
  bool IsBelow(const Widget* a, const Widget* b) const;
  // The sum of the positions along the parent chain.
  TPoint<int> GetAbsPos(const Widget* widget) const;
  // The topmost visible, hittable widget under the point (relative to this
  // container) and the point relative to it; `found` is set with a hit and
  // cleared without one.
  Widget* GetWidgetAtHelper(int x, int y, int flags, bool* found, int* localX, int* localY);

  const std::list<Widget*>& GetChildren() const { return children_; }
  WidgetManager* GetManager() const { return manager_; }
  WidgetContainer* GetParent() const { return parent_; }
  bool IsDirty() const { return dirty_; }
  // Only the flag: nothing else is told.
  void SetDirtyFlag() { dirty_ = true; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  void SetHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }
  void SetClip(bool clip) { clip_ = clip; }
  void SetFlagsMod(int add, int remove) {
    flagsAdd_ = add;
    flagsRemove_ = remove;
  }
  int GetPriority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }
  int GetUpdateCount() const { return updateCount_; }

 protected:
  friend class WidgetManager;

  // Both flag words with this subtree's masks applied.
  void ApplySubtreeFlags(ModalFlags* flags) const;
  const WidgetManager* ConstManager() const { return manager_; }
  // The manager's base modal widget, or null.
  const Widget* BaseModal() const;
  void WalkChildrenForUpdate(ModalFlags* flags, bool fractional, float elapsed);

  std::list<Widget*> children_;
  WidgetManager* manager_ = nullptr;
  WidgetContainer* parent_ = nullptr;
  bool iteratorChanged_ = false;
  std::list<Widget*>::iterator updateIterator_{};
  int lastUpdateCount_ = 0;
  int updateCount_ = 0;
  bool dirty_ = false;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool hasAlpha_ = false;
  bool clip_ = true;
  int flagsAdd_ = 0;
  int flagsRemove_ = 0;
  int priority_ = 0;
};

}  // namespace Stage
