// Finding a property below a node by path ("Group/Hero/Position") and
// binding animas to the properties found.
#pragma once

#include <string>

#include "engine/sgx/sgx_visitor.h"

namespace Orix {

// Walks a path of group markers, names and property keys; comparisons
// ignore ASCII letter case.
class SGxNodeFindHelper : public SGxLimitedVisitor {
 public:
  // The limit callers pass.
  static constexpr int kDefaultLimit = 15;

  // The node the path names below root, or null. path receives the
  // property key that matched ("Position", "Group", or a sprite's whole
  // "Framer..." rest; "" when nothing was found); limit is reduced by the
  // depth the search used.
  static SGxNode* Find(SGxNode* root, std::string& path, int& limit);

  void VisitLink(SGxLink& link) override;
  void VisitGroup(SGxGroup& group) override;
  void VisitName(SGxName& link) override;
  void VisitPosition(SGxPosition& link) override { VisitProperty(link, "Position"); }
  void VisitRotation(SGx2dScreenOri& link) override { VisitProperty(link, "Rotation"); }
  void VisitScale(SGx2dScreenScale& link) override { VisitProperty(link, "Scale"); }
  void VisitDiffuseColor(SGxDiffuseColor& link) override { VisitProperty(link, "Diffuse"); }
  void VisitVisibility(SGxVisibility& link) override { VisitProperty(link, "Visibility"); }
  void VisitUserProps(SGxUserProps& link) override { VisitProperty(link, "UserProps"); }
  void VisitAnimaControl(SGxAnimaControl& link) override { VisitProperty(link, "AnimaControl"); }
  void VisitSprite(SGxSprite& sprite) override;

 private:
  explicit SGxNodeFindHelper(int depthLimit, std::string path)
      : SGxLimitedVisitor(depthLimit), path_(std::move(path)) {}
  void VisitProperty(SGxLink& link, const char* key);

  std::string path_;
  size_t at_ = 0;  // the part of the path still to match
  SGxNode* found_ = nullptr;
  std::string key_;
};

// Attaches one anima to the first property below a node whose name starts
// the key and whose type fits the anima.
class SGxNodeAnimaHost : public SGxSimpleVisitor {
 public:
  SGxNodeAnimaHost(std::string propertyKey, AbstractAnima* pending)
      : key(std::move(propertyKey)), anima(pending) {}

  void VisitLink(SGxLink& link) override;
  void VisitPosition(SGxPosition& link) override;
  void VisitScale(SGx2dScreenScale& link) override;
  void VisitRotation(SGx2dScreenOri& link) override;
  void VisitDiffuseColor(SGxDiffuseColor& link) override;
  void VisitVisibility(SGxVisibility& link) override;
  void VisitSprite(SGxSprite& sprite) override;

  // True once the anima was bound.
  bool IsBound() const { return anima == nullptr; }

  std::string key;
  AbstractAnima* anima;  // null once bound

 private:
  template <class T, class L>
  void Offer(L& link, const char* property);
};

}  // namespace Orix
