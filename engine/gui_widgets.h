// Framework widgets built from GUI prototypes: a wrapper that groups children
// and may draw a text, flat colour and image backgrounds, and the button and
// list whose clicks send the node's "onclick.command" text as a command.
// Factories registered by class id choose the widget for each node; a
// visitor walks a built tree by widget kind.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/factory_list.h"
#include "engine/gui_proto.h"
#include "framework/button_widget.h"
#include "framework/color.h"
#include "framework/list_widget.h"
#include "framework/scrollbar_widget.h"
#include "framework/widget.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

namespace Orix::Gui {

using WidgetPtr = std::shared_ptr<Stage::Widget>;

class WidgetWrapper : public Stage::Widget {
 public:
  // A widget class of GUI files, registered by class id at start-up.
  class Factory : public FactoryList<Factory> {
   public:
    explicit Factory(const char* classId) : FactoryList(classId) {}
    ~Factory() override { Head() = GetNext(); }
    // Empty when this factory declines the node.
    virtual WidgetPtr Create(Proto* node) = 0;

    // The first non-empty answer of the factories of the node's class id
    // (letter case ignored), newest first; empty for a node without a body,
    // an unknown class id, or a body that would contain itself.
    static WidgetPtr CreateWidget(Proto* node);
  };

  ~WidgetWrapper() override;

  void Draw(Stage::Graphics* g) override;
  // Grows (never shrinks) to contain its children once they were added.
  void AddedToManager(Stage::WidgetManager* manager) override;
  virtual void AddChild(WidgetPtr child);

  Stage::Font* font = nullptr;
  std::vector<WidgetPtr> children;
  std::string text;
};

class WidgetColor : public Stage::Widget {
 public:
  WidgetColor(const Color& backgroundColor, const Color& frameColor)
      : background(backgroundColor), frame(frameColor) {}
  // Stretches to the parent's size below and right of it.
  void AddedToManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;

  Color background;
  Color frame;
};

class WidgetImage : public Stage::Widget {
 public:
  explicit WidgetImage(Stage::Image* picture) : image(picture) {}
  // An unset size becomes the image's.
  void AddedToManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;

  boost::intrusive_ptr<Stage::Image> image;
};

class MyButton : public Stage::ButtonListener, public Stage::ButtonWidget {
 public:
  explicit MyButton(Proto* protoNode);
  // A release over the button: the command text, a blank and the index.
  void ButtonDepress(int buttonId) override;

  Proto* node;
  std::string commandLabel;
};

class MyList : public Stage::ListListener, public Stage::ListWidget {
 public:
  explicit MyList(Proto* protoNode);
  ~MyList() override;

  using Stage::ListWidget::Resize;
  // The scroll bar goes 15 pixels wide along the list's right edge, outside it.
  void Resize(int x, int y, int width, int height) override;
  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  // A click on a row: the command text, a blank and the row index.
  void ListClicked(int listId, int index, int clickCount) override;

  Proto* node;
  std::string idxText;
  std::shared_ptr<Stage::ScrollbarWidget> scroll;
};

// Sends the text to the command generator's subscribers (the command registry).
void SendCommand(const std::string& text);

// Walks a built tree by widget kind.
class GuiVisitor {
 public:
  virtual ~GuiVisitor() = default;
  virtual void VisitWidget(Stage::Widget* /*widget*/) {}
  virtual void VisitButton(Stage::ButtonWidget* /*button*/) {}
  virtual void VisitScrollbar(Stage::ScrollbarWidget* /*scrollbar*/) {}
  virtual void VisitList(Stage::ListWidget* /*list*/) {}
  // Buttons (any subclass), then scroll bars, then lists, else plain widgets.
  virtual void Visit(Stage::Widget* widget);
  virtual void VisitChildren(Stage::Widget* widget);
};

}  // namespace Orix::Gui
