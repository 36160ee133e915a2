/*
 * Maintains the widget tree, in which a later child lies in front of an earlier one. Dirty marks
 * travel up to the root, which also spreads them to overlapping children. Updates and drawing
 * travel down in list order, carrying a shared ModalFlags that containers mask for their own
 * subtree, while mouse lookup goes from front to back. Children may be removed or reordered during
 * an update, because the walk's position is kept in the container and adjusted there.
 */
#include "framework/widget_container.h"

#include <algorithm>
#include <iterator>

#include "framework/graphics.h"
#include "framework/widget.h"
#include "framework/widget_manager.h"

namespace Stage {

namespace {
int ApplyMask(int flags, int add, int remove) {
  // Removal comes last, so a bit in both masks ends up cleared: flags 1, add 6, remove 2 gives 5.
  return (flags | add) & ~remove;
}

void SetDescendantsDirty(const std::list<Widget*>& children) {
  for (Widget* child : children) {
    child->SetDirtyFlag();
    SetDescendantsDirty(child->GetChildren());
  }
}
}  // namespace

TRect<int> WidgetContainer::GetRect() const {
  return {x_, y_, width_, height_};
}

bool WidgetContainer::Intersects(const WidgetContainer* other) const {
  return GetRect().Intersects(other->GetRect());
}

const Widget* WidgetContainer::BaseModal() const {
  // Without a manager the answer is null, which matches no child, so the walks simply find no
  // modal.
  return manager_ ? manager_->baseModal_ : nullptr;
}

void WidgetContainer::MarkDirty() {
  if (parent_) {
    parent_->MarkDirty(this);
  } else {
    dirty_ = true;
  }
}

void WidgetContainer::MarkDirtyFull() {
  if (parent_) {
    parent_->MarkDirtyFull(this);
  } else {
    dirty_ = true;
  }
}

void WidgetContainer::MarkDirty(WidgetContainer* child) {
  // Ends the recursion between overlapping widgets, and makes repeated marks cheap.
  if (child->dirty_) return;
  MarkDirty();
  child->dirty_ = true;
  // Below the root no siblings need marking, since DrawAll redraws the visible children of a
  // container whether dirty or not.
  if (parent_) return;
  // What lies beneath shows through, so it must be redrawn as well. The child's flag is already
  // set, so marks coming back to it stop at once.
  if (child->hasAlpha_) {
    MarkDirtyFull(child);
    return;
  }
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Later children are drawn on top, so those overlapping this one would otherwise be painted
  // over.
  for (++it; it != children_.end(); ++it) {
    Widget* above = *it;
    if (above->visible_ && above->Intersects(child)) MarkDirty(above);
  }
}

void WidgetContainer::MarkDirtyFull(WidgetContainer* child) {
  // There is no early return for a dirty child here: an earlier plain mark may have left the
  // widgets below it unmarked.
  MarkDirtyFull();
  child->dirty_ = true;
  if (parent_) return;
  auto at = std::find(children_.begin(), children_.end(), child);
  if (at == children_.end()) return;
  // Below the child: an opaque widget that covers it hides everything further down.
  const TRect<int> r = child->GetRect();
  const int left = std::max(r.x, 0), top = std::max(r.y, 0);
  // These are the last pixels inside, because Contains is half-open: x -10 and width 50 give left
  // 0 and right 39. A child wholly outside gives right below left, and the covering test is
  // skipped.
  const int right = std::min(r.x + r.width, width_) - 1, bottom = std::min(r.y + r.height, height_) - 1;
  // The reverse iterator starts at the neighbour just below the child and goes on towards the
  // back.
  for (auto it = std::make_reverse_iterator(at); it != children_.rend(); ++it) {
    Widget* below = *it;
    if (!below->visible_) continue;
    if (!below->hasTransparencies_ && !below->hasAlpha_ && right >= left && bottom >= top &&
        below->Contains(left, top) && below->Contains(right, bottom)) {
      MarkDirty(below);
      break;
    }
    if (below->Intersects(child)) MarkDirty(below);
  }
  for (auto it = std::next(at); it != children_.end(); ++it) {
    Widget* above = *it;
    if (above->visible_ && above->Intersects(child)) MarkDirty(above);
  }
}

void WidgetContainer::AddedToManager(WidgetManager* manager) {
  for (Widget* child : children_) {
    // This container's own manager has been set by the caller; here the descendants follow, parent
    // before children.
    child->manager_ = manager;
    child->AddedToManager(manager);
    MarkDirty();
  }
}

void WidgetContainer::RemovedFromManager(WidgetManager* manager) {
  for (Widget* child : children_) {
    manager->DisableWidget(child);
    // A modal state saved while the child had the focus must not hand it back
    // once the child is out of the tree (and maybe deleted).
    manager->ForgetInSavedModalStates(child);
    child->RemovedFromManager(manager);
    // Cleared after the calls above, so the child still has its manager while its subtree is being
    // taken out.
    child->manager_ = nullptr;
  }
  // The recursion brings each descendant here in turn, so a popup deep in the removed subtree is
  // forgotten too.
  if (manager->popup_ == this) manager->popup_ = nullptr;
}

void WidgetContainer::ApplySubtreeFlags(ModalFlags* flags) const {
  // The walks save both sets beforehand and put them back, so a mask reaches this subtree but not
  // its siblings. The isOver mark is not put back: once the base modal is met, it holds for the
  // rest of the walk.
  flags->overFlags = ApplyMask(flags->overFlags, flagsAdd_, flagsRemove_);
  flags->underFlags = ApplyMask(flags->underFlags, flagsAdd_, flagsRemove_);
}

void WidgetContainer::WalkChildrenForUpdate(ModalFlags* flags, bool fractional, float elapsed) {
  // The walk keeps its position in the container, so that removing the child
  // being visited moves it on instead of breaking it.
  updateIterator_ = children_.begin();
  while (updateIterator_ != children_.end()) {
    Widget* child = *updateIterator_;
    iteratorChanged_ = false;
    if (child == BaseModal()) flags->isOver = true;
    if (fractional) {
      child->UpdateFAll(flags, elapsed);
    } else {
      child->UpdateAll(flags);
    }
    // RemoveWidget and PutInFront have already moved the iterator to the successor. If B leaves A,
    // B, C during its visit, the iterator stands at C, and another step would skip it.
    if (!iteratorChanged_) ++updateIterator_;
  }
  iteratorChanged_ = false;
}

void WidgetContainer::UpdateAll(ModalFlags* flags) {
  const int savedOver = flags->overFlags, savedUnder = flags->underFlags;
  ApplySubtreeFlags(flags);
  const int applicable = flags->Applicable();
  if (applicable & kWidgetFlagMarkDirty) MarkDirty();
  if (manager_) {
    // A widget put further forward during the walk can be met twice; the count lets Update run
    // once per manager update.
    if ((applicable & kWidgetFlagUpdate) && lastUpdateCount_ != manager_->updateCount_) {
      lastUpdateCount_ = manager_->updateCount_;
      Update();
    }
    WalkChildrenForUpdate(flags, false, 0.0f);
  }
  flags->overFlags = savedOver;
  flags->underFlags = savedUnder;
}

void WidgetContainer::UpdateFAll(ModalFlags* flags, float elapsed) {
  const int savedOver = flags->overFlags, savedUnder = flags->underFlags;
  ApplySubtreeFlags(flags);
  if (flags->Applicable() & kWidgetFlagUpdate) UpdateF(elapsed);
  WalkChildrenForUpdate(flags, true, elapsed);
  flags->overFlags = savedOver;
  flags->underFlags = savedUnder;
}

void WidgetContainer::DrawAll(ModalFlags* flags, Graphics* g) {
  // Done before anything of this container is drawn, so overlays drawn by this call lie beneath
  // it.
  if (manager_ && priority_ > manager_->lowestOverlayPriority_) manager_->DrawOverlays(priority_);
  const int savedOver = flags->overFlags, savedUnder = flags->underFlags;
  ApplySubtreeFlags(flags);
  const int applicable = flags->Applicable();
  // The caller has moved the origin to this container, hence the zero corner. For a child, the
  // PopState after its DrawAll removes the clip.
  if (clip_ && (applicable & kWidgetFlagClip)) g->ClipRect(0, 0, width_, height_);
  if (children_.empty()) {
    if (applicable & kWidgetFlagDraw) Draw(g);
  } else {
    if (applicable & kWidgetFlagDraw) {
      // Keeps state changes made in Draw from reaching the children. A leaf has none to protect.
      g->PushState();
      Draw(g);
      g->PopState();
    }
    for (Widget* child : children_) {
      if (!child->visible_) continue;
      if (child == BaseModal()) flags->isOver = true;
      g->PushState();
      g->Translate(child->x_, child->y_);
      child->DrawAll(flags, g);
      child->dirty_ = false;
      g->PopState();
    }
  }
  flags->overFlags = savedOver;
  flags->underFlags = savedUnder;
}

void WidgetContainer::AddWidget(Widget* widget) {
  // A second add of the same widget is ignored. A widget still held by another container must be
  // removed there first, as this does not detach it.
  if (!widget || HasWidget(widget)) return;
  children_.push_back(widget);
  widget->manager_ = manager_;
  widget->parent_ = this;
  if (manager_) {
    widget->AddedToManager(manager_);
    // Needs parent_ and the list entry set above, because the mark goes through the parent, which
    // looks up the widget's position.
    widget->MarkDirtyFull();
    manager_->RehupMouse();
  }
  MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  auto it = std::find(children_.begin(), children_.end(), widget);
  if (it == children_.end()) return;
  if (manager_) {
    manager_->DisableWidget(widget);
    manager_->ForgetInSavedModalStates(widget);
    widget->RemovedFromManager(manager_);
    // Must precede the erase: the widgets it uncovers are found from its place in the list.
    MarkDirtyFull(widget);
  }
  widget->manager_ = nullptr;
  widget->parent_ = nullptr;
  // Erasing the entry under the update walk would leave its iterator invalid, so the walk gets the
  // successor and a note not to step again. The widget itself is not deleted here.
  if (updateIterator_ == it) {
    updateIterator_ = children_.erase(it);
    iteratorChanged_ = true;
  } else {
    children_.erase(it);
  }
}

bool WidgetContainer::HasWidget(const Widget* widget) const {
  return std::find(children_.begin(), children_.end(), widget) != children_.end();
}

void WidgetContainer::RemoveAllWidgets(bool deleteThem, bool recursive) {
  while (!children_.empty()) {
    Widget* child = children_.front();
    RemoveWidget(child);
    // The child is already detached, and its own children have to be handled before it may be
    // deleted.
    if (recursive) child->RemoveAllWidgets(deleteThem, recursive);
    if (deleteThem) delete child;
  }
}

void WidgetContainer::PutInFront(Widget* widget, Widget* reference) {
  auto it = std::find(children_.begin(), children_.end(), widget);
  if (it == children_.end()) return;
  if (updateIterator_ == it) {
    updateIterator_ = children_.erase(it);
    iteratorChanged_ = true;
  } else {
    children_.erase(it);
  }
  // Searched after the erase, so a reference equal to the widget is not found. In that case, as
  // for a null reference, the widget goes to the very front. With A, B, C, putting A in front of B
  // gives B, A, C.
  auto at = std::find(children_.begin(), children_.end(), reference);
  children_.insert(at == children_.end() ? at : std::next(at), widget);
  widget->OrderChanged();
}

void WidgetContainer::MarkAllDirty() {
  MarkDirty();
  SetDescendantsDirty(children_);
}

bool WidgetContainer::IsBelow(const Widget* a, const Widget* b) const {
  // Depth-first in list order; 0 undecided, 1 a first, 2 b first.
  struct Walk {
    static int Visit(const WidgetContainer* c, const Widget* a, const Widget* b) {
      for (const Widget* child : c->children_) {
        // Tested before descending, so an ancestor counts as below its own descendants.
        if (child == a) return 1;
        if (child == b) return 2;
        if (int found = Visit(child, a, b)) return found;
      }
      return 0;
    }
  };
  return Walk::Visit(this, a, b) == 1;
}

TPoint<int> WidgetContainer::GetAbsPos(const Widget* widget) const {
  TPoint<int> p;
  // Offsets are summed up to and including the root: a button at (10, 5) in a dialog at (100, 50)
  // under a root at (0, 0) gives (110, 55).
  for (const WidgetContainer* c = widget; c; c = c->parent_) {
    p.x += c->x_;
    p.y += c->y_;
  }
  return p;
}

Widget* WidgetContainer::GetWidgetAtHelper(int x, int y, int flags, bool* found, int* localX, int* localY) {
  flags = ApplyMask(flags, flagsAdd_, flagsRemove_);
  const Widget* baseModal = BaseModal();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Widget* child = *it;
    if (child->visible_ && (flags & kWidgetFlagAllowMouse)) {
      const int cx = x - child->x_, cy = y - child->y_;
      bool innerFound = false;
      // Descendants are asked before the child's own rectangle is tested, so they can be hit
      // outside it, or when the child itself is not mouse visible.
      if (Widget* hit = child->GetWidgetAtHelper(cx, cy, flags, &innerFound, localX, localY)) {
        *found = true;
        return hit;
      }
      if (child->mouseVisible_ && child->ContainsInset(x, y)) {
        *found = true;
        // The inset test above takes parent coordinates, this one the child's own. A miss on the
        // shape lets the search go on to the widgets behind.
        if (child->IsPointVisible(cx, cy)) {
          *localX = cx;
          *localY = cy;
          return child;
        }
      }
    }
    if (child == baseModal && manager_) {
      // Applied after the modal itself has been tried, so it affects the siblings behind it and
      // their subtrees. The flags are passed by value, so the caller's copy is unchanged.
      flags = ApplyMask(flags, manager_->belowModalAdd_, manager_->belowModalRemove_);
    }
  }
  *found = false;
  return nullptr;
}

}  // namespace Stage
