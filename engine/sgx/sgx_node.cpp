#include "engine/sgx/sgx_node.h"

#include <algorithm>
#include <cmath>

#include "engine/sgx/sgx_visitor.h"

namespace Orix {

namespace {

template <class T>
void AddToAnimator(boost::intrusive_ptr<SGxAnimator<T>>& animator, AbstractAnima* anima) {
  if (anima == nullptr) return;
  if (!animator) animator = new SGxAnimator<T>();
  animator->AddAnima(anima);
}

}  // namespace

void SGxLink::Accept(SGxVisitor& visitor) {
  visitor.VisitPlainLink(*this);
}

void SGxColor::Accept(SGxVisitor& visitor) {
  visitor.VisitPlainLink(*this);
}

void SGxColor::Animate(float step) {
  if (animator) animator->Evaluate(step, color);
}

void SGxColor::AddAnima(AbstractAnima* anima) {
  AddToAnimator(animator, anima);
}

void SGxDiffuseColor::Accept(SGxVisitor& visitor) {
  visitor.VisitDiffuseColor(*this);
}

void SGxVisibility::Accept(SGxVisitor& visitor) {
  visitor.VisitVisibility(*this);
}

void SGxVisibility::Animate(float step) {
  if (animator) animator->Evaluate(step, value);
}

void SGxVisibility::AddAnima(AbstractAnima* anima) {
  AddToAnimator(animator, anima);
}

void SGxPosition::Accept(SGxVisitor& visitor) {
  visitor.VisitPosition(*this);
}

void SGxPosition::Animate(float step) {
  if (animator) animator->Evaluate(step, pos);
}

void SGxPosition::AddAnima(AbstractAnima* anima) {
  AddToAnimator(animator, anima);
}

void SGx2dScreenOri::Accept(SGxVisitor& visitor) {
  visitor.VisitRotation(*this);
}

void SGx2dScreenOri::Animate(float step) {
  if (!animator) return;
  float angle = 0.0f;
  if (animator->Evaluate(step, angle) > 0.0f) {
    cosine = std::cos(angle);
    sine = std::sin(angle);
  }
}

void SGx2dScreenOri::AddAnima(AbstractAnima* anima) {
  AddToAnimator(animator, anima);
}

void SGx2dScreenScale::Accept(SGxVisitor& visitor) {
  visitor.VisitScale(*this);
}

void SGx2dScreenScale::Animate(float step) {
  if (animator) animator->Evaluate(step, scale);
}

void SGx2dScreenScale::AddAnima(AbstractAnima* anima) {
  AddToAnimator(animator, anima);
}

void SGxClip::Accept(SGxVisitor& visitor) {
  visitor.VisitClip(*this);
}

void SGxClip::SetPolygon(std::vector<Vector2> polygonPoints) {
  if (polygonPoints.empty()) {
    points.reset();
    count = 0;
    return;
  }
  auto storage = std::make_shared<std::vector<Vector2>>(std::move(polygonPoints));
  count = static_cast<int>(storage->size());
  points = std::shared_ptr<const Vector2>(storage, storage->data());
}

void SGxName::Accept(SGxVisitor& visitor) {
  visitor.VisitName(*this);
}

void SGxAnimaControl::Accept(SGxVisitor& visitor) {
  visitor.VisitAnimaControl(*this);
}

void SGxProps::Accept(SGxVisitor& visitor) {
  visitor.VisitProps(*this);
}

void SGxUserProps::Accept(SGxVisitor& visitor) {
  visitor.VisitUserProps(*this);
}

void SGxFont::Accept(SGxVisitor& visitor) {
  visitor.VisitFont(*this);
}

void SGxGroup::Accept(SGxVisitor& visitor) {
  visitor.VisitGroup(*this);
}

void SGxVecGroup::Add(SGxNode* node) {
  children.emplace_back(node);
}

int SGxVecGroup::Remove(SGxNode* node) {
  const size_t before = children.size();
  children.erase(std::remove(children.begin(), children.end(), SGxNodePtr(node)), children.end());
  return static_cast<int>(before - children.size());
}

void SGxVecGroup::RemoveAll() {
  children.clear();
}

void SGxVecGroup::VisitChildren(SGxVisitor& visitor) {
  if (children.empty()) return;
  boost::intrusive_ptr<SGxLinkDummy> dummy(new SGxLinkDummy());
  const size_t count = children.size();
  bool emptied = false;
  // Indexes, not iterators, and the size checked on every turn: a visitor
  // that adds or removes children here cannot make the walk leave the list.
  for (size_t i = 0; i < count && i < children.size(); ++i) {
    dummy->child = children[i];
    visitor.VisitPlainLink(*dummy);
    if (i < children.size()) {
      children[i] = std::move(dummy->child);
      if (!children[i]) emptied = true;
    }
    dummy->child.reset();
  }
  if (emptied) {
    children.erase(std::remove(children.begin(), children.end(), SGxNodePtr()), children.end());
  }
}

void SGxUserNode::Accept(SGxVisitor& visitor) {
  visitor.VisitUserNode(*this);
}

}  // namespace Orix
