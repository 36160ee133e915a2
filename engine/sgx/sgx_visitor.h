// Visitors of the scene graph: one typed visit per node kind, each of which
// forwards to the generic Visit unless a visitor overrides it.
#pragma once

#include <type_traits>

#include "engine/sgx/sgx_node.h"

namespace Orix {

class SGxSprite;
class SGxPrimitive;
class SGxText;
class SGxPSys;

class SGxVisitor {
 public:
  SGxVisitor() = default;
  SGxVisitor(const SGxVisitor&) = delete;
  SGxVisitor& operator=(const SGxVisitor&) = delete;
  virtual ~SGxVisitor() = default;

  virtual void Visit(SGxNode& node);
  virtual void VisitPlainLink(SGxLink& link);
  virtual void VisitGroup(SGxGroup& group);
  virtual void VisitVisibility(SGxVisibility& link);
  virtual void VisitDiffuseColor(SGxDiffuseColor& link);
  virtual void VisitFont(SGxFont& link);
  virtual void VisitPosition(SGxPosition& link);
  virtual void VisitRotation(SGx2dScreenOri& link);
  virtual void VisitScale(SGx2dScreenScale& link);
  virtual void VisitClip(SGxClip& link);
  virtual void VisitName(SGxName& link);
  virtual void VisitAnimaControl(SGxAnimaControl& link);
  virtual void VisitProps(SGxProps& link);
  virtual void VisitUserProps(SGxUserProps& link);
  virtual void VisitSprite(SGxSprite& sprite);
  virtual void VisitPrimitive(SGxPrimitive& primitive);
  virtual void VisitUserNode(SGxUserNode& node);
  virtual void VisitText(SGxText& text);
  virtual void VisitPSys(SGxPSys& system);
};

// Hands every link kind alike to VisitLink.
class SGxLinkVisitor : public SGxVisitor {
 public:
  virtual void VisitLink(SGxLink& link) = 0;

  void VisitPlainLink(SGxLink& link) override { VisitLink(link); }
  void VisitVisibility(SGxVisibility& link) override { VisitLink(link); }
  void VisitDiffuseColor(SGxDiffuseColor& link) override { VisitLink(link); }
  void VisitFont(SGxFont& link) override { VisitLink(link); }
  void VisitPosition(SGxPosition& link) override { VisitLink(link); }
  void VisitRotation(SGx2dScreenOri& link) override { VisitLink(link); }
  void VisitScale(SGx2dScreenScale& link) override { VisitLink(link); }
  void VisitClip(SGxClip& link) override { VisitLink(link); }
  void VisitName(SGxName& link) override { VisitLink(link); }
  void VisitAnimaControl(SGxAnimaControl& link) override { VisitLink(link); }
  void VisitProps(SGxProps& link) override { VisitLink(link); }
  void VisitUserProps(SGxUserProps& link) override { VisitLink(link); }
};

// Treats every link kind alike through VisitLink (which descends into the
// child unless overridden); groups visit their children; leaves fall to Visit.
class SGxSimpleVisitor : public SGxLinkVisitor {
 public:
  void VisitLink(SGxLink& link) override;
  void VisitGroup(SGxGroup& group) override;
};

// Enters links only down to a depth limit. The depth counts the links
// entered along the path plus the links of earlier siblings.
class SGxLimitedVisitor : public SGxLinkVisitor {
 public:
  explicit SGxLimitedVisitor(int depthLimit = 0) : limit(depthLimit) {}

  void VisitLink(SGxLink& link) override;
  void VisitGroup(SGxGroup& group) override;

  int limit;
  int depth = 0;
};

// Finds a link of one kind: its typed visit stores it and drops the limit to
// 0, so nothing deeper is entered afterwards.
template <class T>
class SGxFindVisitor : public SGxLimitedVisitor {
 public:
  explicit SGxFindVisitor(int depthLimit) : SGxLimitedVisitor(depthLimit) {}

  void VisitPosition(SGxPosition& link) override { Check(link); }
  void VisitDiffuseColor(SGxDiffuseColor& link) override { Check(link); }
  void VisitVisibility(SGxVisibility& link) override { Check(link); }
  void VisitAnimaControl(SGxAnimaControl& link) override { Check(link); }

  T* found = nullptr;

 private:
  template <class L>
  void Check(L& link) {
    if constexpr (std::is_same_v<L, T>) {
      found = &link;
      limit = 0;
    } else {
      VisitLink(link);
    }
  }
};

}  // namespace Orix
