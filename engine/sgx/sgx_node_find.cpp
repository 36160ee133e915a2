#include "engine/sgx/sgx_node_find.h"

#include <string_view>
#include <typeinfo>

#include "engine/ascii.h"
#include "engine/sgx/sgx_sprite.h"

namespace Orix {

SGxNode* SGxNodeFindHelper::Find(SGxNode* root, std::string& path, int& limit) {
  if (root == nullptr) {
    path.clear();
    return nullptr;
  }
  SGxNodeFindHelper helper(limit, path);
  root->Accept(helper);
  path = helper.found_ != nullptr ? helper.key_ : std::string();
  limit -= helper.depth;
  return helper.found_;
}

void SGxNodeFindHelper::VisitLink(SGxLink& link) {
  if (found_ != nullptr) return;
  SGxLimitedVisitor::VisitLink(link);
}

void SGxNodeFindHelper::VisitGroup(SGxGroup& group) {
  if (found_ != nullptr) return;
  const size_t saved = at_;
  std::string_view rest = std::string_view(path_).substr(at_);
  if (StartsWithNoCase(rest, "Group")) at_ += 5;
  if (at_ < path_.size() && path_[at_] == '/') ++at_;
  if (at_ >= path_.size()) {
    found_ = &group;
    key_ = "Group";
  } else {
    group.VisitChildren(*this);
  }
  at_ = saved;
}

void SGxNodeFindHelper::VisitName(SGxName& link) {
  if (found_ != nullptr || at_ >= path_.size()) return;
  std::string_view rest = std::string_view(path_).substr(at_);
  if (!StartsWithNoCase(rest, link.name)) return;
  if (rest.size() > link.name.size() && rest[link.name.size()] != '/') return;
  const size_t saved = at_;
  at_ += link.name.size();
  if (at_ < path_.size()) ++at_;  // the '/'
  SGxLimitedVisitor::VisitLink(link);
  at_ = saved;
}

void SGxNodeFindHelper::VisitProperty(SGxLink& link, const char* key) {
  if (found_ != nullptr) return;
  const size_t saved = at_;
  if (StartsWithNoCase(std::string_view(path_).substr(at_), key)) at_ += std::char_traits<char>::length(key);
  if (at_ < path_.size() && path_[at_] == '/') ++at_;
  if (at_ >= path_.size()) {
    found_ = &link;
    key_ = key;
  } else {
    SGxLimitedVisitor::VisitLink(link);
  }
  at_ = saved;
}

void SGxNodeFindHelper::VisitSprite(SGxSprite& sprite) {
  if (found_ != nullptr) return;
  std::string_view rest = std::string_view(path_).substr(at_);
  if (StartsWithNoCase(rest, "Framer")) {
    found_ = &sprite;
    key_ = std::string(rest);
  }
}

template <class T, class L>
void SGxNodeAnimaHost::Offer(L& link, const char* property) {
  if (anima != nullptr && StartsWithNoCase(key, property) && anima->IsOfType(typeid(T))) {
    link.AddAnima(anima);
    anima = nullptr;
    return;
  }
  VisitLink(link);
}

void SGxNodeAnimaHost::VisitLink(SGxLink& link) {
  if (anima != nullptr) SGxSimpleVisitor::VisitLink(link);
}

void SGxNodeAnimaHost::VisitPosition(SGxPosition& link) {
  Offer<Vector3>(link, "Position");
}

void SGxNodeAnimaHost::VisitScale(SGx2dScreenScale& link) {
  Offer<Vector2>(link, "Scale");
}

void SGxNodeAnimaHost::VisitRotation(SGx2dScreenOri& link) {
  Offer<float>(link, "Rotation");
}

void SGxNodeAnimaHost::VisitDiffuseColor(SGxDiffuseColor& link) {
  Offer<Color>(link, "Diffuse");
}

void SGxNodeAnimaHost::VisitVisibility(SGxVisibility& link) {
  Offer<float>(link, "Visibility");
}

void SGxNodeAnimaHost::VisitSprite(SGxSprite& sprite) {
  if (anima == nullptr) return;
  sprite.BindFramerAnima(key, anima);
  anima = nullptr;
}

}  // namespace Orix
