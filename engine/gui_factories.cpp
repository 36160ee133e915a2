// The widget factories of GUI files: "Widget" and "Group" make wrappers with
// their backgrounds, text and children, "List" a list with its scroll bar,
// "Button" a button with its four images. They register here, next to the
// registry walk, so whoever builds widgets links them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ascii.h"
#include "engine/gui_widgets.h"
#include "engine/vfs/resource_section.h"

namespace Orix::Gui {

namespace {

// Depth of nested bodies a tree may have; deeper nodes are not built.
constexpr size_t kMaxBuildDepth = 64;

// Positions and sizes come from files: keep them in a sane int range.
int ToInt(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -1.0e6f, 1.0e6f));
}

void ApplyCommon(Stage::Widget* widget, const Proto* node) {
  widget->Resize(ToInt(node->pos.x), ToInt(node->pos.y), ToInt(node->data->Size.x),
                 ToInt(node->data->Size.y));
  widget->SetFingerWhenOver(node->finger == Proto::kTrue);
  widget->SetDisabled(node->disable == Proto::kTrue);
}

Stage::Image* FindImage(const Props& props, const std::string& name) {
  Props::ResourcePtr resource = props.FindResource(name);
  return resource ? VFS::AnyToImage(resource->GetAny()) : nullptr;
}

Stage::Font* FindFont(const Props& props, const std::string& name) {
  Props::ResourcePtr resource = props.FindResource(name);
  return resource ? VFS::AnyToFont(resource->GetAny()) : nullptr;
}

class WidgetFactory : public WidgetWrapper::Factory {
 public:
  using Factory::Factory;
  WidgetPtr Create(Proto* node) override {
    auto wrapper = std::make_shared<WidgetWrapper>();
    const Props& props = node->data->props;
    if (Props::ResourcePtr background = props.FindResource("background")) {
      // A resource background that is no image means no background at all.
      if (Stage::Image* image = VFS::AnyToImage(background->GetAny())) {
        wrapper->AddChild(std::make_shared<WidgetImage>(image));
      }
    } else if (const Color* color = props.FindColor("background")) {
      const Color* frame = props.FindColor("frame");
      wrapper->AddChild(std::make_shared<WidgetColor>(*color, frame != nullptr ? *frame : *color));
    }
    if (const std::string* text = props.FindString("text")) {
      wrapper->text = *text;
      wrapper->font = FindFont(props, "Font");
    }
    ApplyCommon(wrapper.get(), node);
    // Copied: building may not change the list, but keep the walk independent of it.
    const std::vector<ProtoPtr> childNodes = node->data->Children;
    for (const ProtoPtr& child : childNodes) {
      if (WidgetPtr widget = CreateWidget(child.get())) wrapper->AddChild(std::move(widget));
    }
    return wrapper;
  }
};

class ListFactory : public WidgetWrapper::Factory {
 public:
  ListFactory() : Factory("List") {}
  WidgetPtr Create(Proto* node) override {
    auto list = std::make_shared<MyList>(node);
    const Props& props = node->data->props;
    list->font = FindFont(props, "Font");
    ApplyCommon(list.get(), node);
    list->id = node->idx;
    list->idxText = std::to_string(node->idx);
    if (const Color* background = props.FindColor("background")) {
      list->Stage::Widget::SetColor(Stage::ListWidget::kColorBackground, *background);
    }
    return list;
  }
};

class ButtonFactory : public WidgetWrapper::Factory {
 public:
  ButtonFactory() : Factory("Button") {}
  WidgetPtr Create(Proto* node) override {
    auto button = std::make_shared<MyButton>(node);
    ApplyCommon(button.get(), node);
    button->id = node->idx;
    button->commandLabel = std::to_string(node->idx);
    const Props& props = node->data->props;
    if (Stage::Image* image = FindImage(props, "button.norm")) button->normalImage = image;
    if (Stage::Image* image = FindImage(props, "button.over")) button->overImage = image;
    if (Stage::Image* image = FindImage(props, "button.down")) button->downImage = image;
    if (Stage::Image* image = FindImage(props, "button.grey")) button->disabledImage = image;
    return button;
  }
};

// Registration order gives the search order "Button", "List", "Group", "Widget".
WidgetFactory gWidgetFactory("Widget");
WidgetFactory gGroupFactory("Group");
ListFactory gListFactory;
ButtonFactory gButtonFactory;

// The bodies being built, outermost first: a body met again inside itself
// (prototypes naming each other) is not built a second time.
std::vector<const Proto::Data*>& BuildPath() {
  static std::vector<const Proto::Data*> path;
  return path;
}

}  // namespace

WidgetPtr WidgetWrapper::Factory::CreateWidget(Proto* node) {
  if (node == nullptr || !node->data) return nullptr;
  std::vector<const Proto::Data*>& path = BuildPath();
  const Proto::Data* body = node->data.get();
  if (path.size() >= kMaxBuildDepth || std::find(path.begin(), path.end(), body) != path.end())
    return nullptr;
  path.push_back(body);
  WidgetPtr result;
  for (auto* entry = Head(); entry != nullptr && !result; entry = entry->GetNext()) {
    if (EqualsNoCase(entry->GetName(), node->data->ClassId))
      result = static_cast<Factory*>(entry)->Create(node);
  }
  path.pop_back();
  return result;
}

}  // namespace Orix::Gui
