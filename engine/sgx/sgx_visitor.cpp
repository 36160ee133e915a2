/*
 * Connects scene graph nodes to visitors by double dispatch: a leaf's Accept calls the visit of
 * its kind, which by default passes the node on to Visit, and that does nothing. The simple and
 * limited visitors add the descent, through a link's child and a group's children.
 */
#include "engine/sgx/sgx_visitor.h"

#include "engine/sgx/sgx_primitive.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_text.h"

namespace Orix {

void SGxSprite::Accept(SGxVisitor& visitor) {
  visitor.VisitSprite(*this);
}

void SGxPrimitive::Accept(SGxVisitor& visitor) {
  visitor.VisitPrimitive(*this);
}

void SGxText::Accept(SGxVisitor& visitor) {
  visitor.VisitText(*this);
}

void SGxPSys::Accept(SGxVisitor& visitor) {
  visitor.VisitPSys(*this);
}

void SGxVisitor::Visit(SGxNode&) {}
void SGxVisitor::VisitPlainLink(SGxLink& link) {
  Visit(link);
}
void SGxVisitor::VisitGroup(SGxGroup& group) {
  Visit(group);
}
void SGxVisitor::VisitVisibility(SGxVisibility& link) {
  Visit(link);
}
void SGxVisitor::VisitDiffuseColor(SGxDiffuseColor& link) {
  Visit(link);
}
void SGxVisitor::VisitFont(SGxFont& link) {
  Visit(link);
}
void SGxVisitor::VisitPosition(SGxPosition& link) {
  Visit(link);
}
void SGxVisitor::VisitRotation(SGx2dScreenOri& link) {
  Visit(link);
}
void SGxVisitor::VisitScale(SGx2dScreenScale& link) {
  Visit(link);
}
void SGxVisitor::VisitClip(SGxClip& link) {
  Visit(link);
}
void SGxVisitor::VisitName(SGxName& link) {
  Visit(link);
}
void SGxVisitor::VisitAnimaControl(SGxAnimaControl& link) {
  Visit(link);
}
void SGxVisitor::VisitProps(SGxProps& link) {
  Visit(link);
}
void SGxVisitor::VisitUserProps(SGxUserProps& link) {
  Visit(link);
}
void SGxVisitor::VisitSprite(SGxSprite& sprite) {
  Visit(sprite);
}
void SGxVisitor::VisitPrimitive(SGxPrimitive& primitive) {
  Visit(primitive);
}
void SGxVisitor::VisitUserNode(SGxUserNode& node) {
  Visit(node);
}
void SGxVisitor::VisitText(SGxText& text) {
  Visit(text);
}
void SGxVisitor::VisitPSys(SGxPSys& system) {
  Visit(system);
}

void SGxSimpleVisitor::VisitLink(SGxLink& link) {
  // A link without a child ends the path here.
  if (link.child) link.child->Accept(*this);
}

void SGxSimpleVisitor::VisitGroup(SGxGroup& group) {
  group.VisitChildren(*this);
}

void SGxLimitedVisitor::VisitLink(SGxLink& link) {
  // With a limit of 2, the third of three sibling links is counted as 3 and not entered. The count
  // starts at 1, so a limit of 0 enters none.
  const int entered = ++depth;
  if (link.child && entered <= limit) link.child->Accept(*this);
  // Drops what the descent added but keeps this link counted. Depth isn't reset between
  // traversals, so a reused visitor starts with less left.
  depth = entered;
}

void SGxLimitedVisitor::VisitGroup(SGxGroup& group) {
  // Groups add no depth themselves; their children share the one counter.
  group.VisitChildren(*this);
}

}  // namespace Orix
