/*
 * Gives the widgets built from prototypes their ownership, sizing, drawing and clicks. A wrapper
 * owns its children through shared pointers while the framework's child list holds raw ones, so
 * both must change together. A click reaches the widget as its own listener, which looks up the
 * node's command and sends it through the command generator. Buttons and lists keep a raw node
 * pointer, so the prototype tree must outlive them.
 */
#include "engine/gui_widgets.h"

#include <algorithm>

#include "engine/game_events.h"
#include "engine/generator.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"

namespace Orix::Gui {

namespace {

// The "onclick.command" text of the node, or null without node or body.
const std::string* ClickCommand(const Proto* node) {
  if (node == nullptr || !node->data) return nullptr;
  // The lookup goes on through parent sets, so a command may be inherited.
  return node->data->props.FindString("onclick.command");
}

}  // namespace

void SendCommand(const std::string& text) {
  Generator<Game::Command>::Instance().Send(Game::Command{text});
}

// --- wrapper -------------------------------------------------------------------

WidgetWrapper::~WidgetWrapper() {
  // The raw pointers leave the framework's list before clear() can free the children; then the
  // wrapper leaves its own parent, which would otherwise keep a dangling pointer.
  for (const WidgetPtr& child : children) RemoveWidget(child.get());
  children.clear();
  if (parent_ != nullptr) parent_->RemoveWidget(this);
}

void WidgetWrapper::AddChild(WidgetPtr child) {
  if (!child) return;
  AddWidget(child.get());
  children.push_back(std::move(child));
}

void WidgetWrapper::AddedToManager(Stage::WidgetManager* manager) {
  Widget::AddedToManager(manager);
  // A child at x 30 and 100 wide makes the wrapper at least 130 wide. children_ may also hold
  // widgets missing from children, such as a list's scroll bar.
  for (const Stage::Widget* child : children_) {
    width_ = std::max(width_, child->GetX() + child->GetWidth());
    height_ = std::max(height_, child->GetY() + child->GetHeight());
  }
}

void WidgetWrapper::Draw(Stage::Graphics* g) {
  // Text needs a font; without one it is not drawn.
  if (text.empty() || font == nullptr) return;
  g->SetFont(font);
  DrawCenteredLineShadowed(g, font->GetAscent(), text, Color{100, 0, 100, 255}, Color{20, 0, 20, 150},
                           Stage::TPoint<int>(1, 2));
}

// --- backgrounds -----------------------------------------------------------------

void WidgetColor::AddedToManager(Stage::WidgetManager* /*manager*/) {
  if (parent_ == nullptr) return;
  // In a parent 200 high, a background at y 20 grows to 180. Later growth of the parent is not
  // followed.
  if (parent_->GetHeight() - y_ > height_) height_ = parent_->GetHeight() - y_;
  if (parent_->GetWidth() - x_ > width_) width_ = parent_->GetWidth() - x_;
}

void WidgetColor::Draw(Stage::Graphics* g) {
  g->SetColor(background);
  g->FillRect(0, 0, width_, height_);
  g->SetColor(frame);
  g->DrawRect(0, 0, width_ - 1, height_ - 1);
}

void WidgetImage::AddedToManager(Stage::WidgetManager* /*manager*/) {
  if (!image) return;
  if (height_ < 1) height_ = image->height;
  if (width_ <= 0) width_ = image->width;
}

void WidgetImage::Draw(Stage::Graphics* g) {
  if (image) g->DrawImage(image.get(), 0, 0);
}

// --- button and list ---------------------------------------------------------------

MyButton::MyButton(Proto* protoNode) : Stage::ButtonWidget(0, nullptr), node(protoNode) {
  listener = this;
}

void MyButton::ButtonDepress(int /*buttonId*/) {
  // Command "open" on a node with idx 7 sends "open 7"; the factory sets commandLabel from idx.
  if (const std::string* command = ClickCommand(node)) SendCommand(*command + " " + commandLabel);
}

MyList::MyList(Proto* protoNode)
    : Stage::ListWidget(0, nullptr, nullptr),
      node(protoNode),
      scroll(std::make_shared<Stage::ScrollbarWidget>(1, this)) {
  listener = this;
  scrollbar = scroll.get();
}

MyList::~MyList() {
  // The parent holds a raw pointer to the bar, so it must let go before scroll frees it.
  if (scroll->GetParent() != nullptr) scroll->GetParent()->RemoveWidget(scroll.get());
}

void MyList::Resize(int x, int y, int width, int height) {
  scroll->ResizeScrollbar(x + width, y, 15, height);
  Stage::ListWidget::Resize(x, y, width, height);
}

void MyList::AddedToManager(Stage::WidgetManager* manager) {
  Stage::ListWidget::AddedToManager(manager);
  // The bar becomes the list's sibling, not its child, which is why Resize places it in the
  // parent's coordinates.
  if (parent_ != nullptr) parent_->AddWidget(scroll.get());
}

void MyList::RemovedFromManager(Stage::WidgetManager* manager) {
  Stage::ListWidget::RemovedFromManager(manager);
  if (scroll->GetParent() != nullptr) scroll->GetParent()->RemoveWidget(scroll.get());
}

void MyList::ListClicked(int /*listId*/, int index, int /*clickCount*/) {
  if (const std::string* command = ClickCommand(node)) SendCommand(*command + " " + std::to_string(index));
}

// --- visitor ---------------------------------------------------------------------

void GuiVisitor::Visit(Stage::Widget* widget) {
  // Visit does not descend by itself; an override that wants the subtree calls VisitChildren.
  if (auto* button = dynamic_cast<Stage::ButtonWidget*>(widget)) {
    VisitButton(button);
  } else if (auto* scrollbar = dynamic_cast<Stage::ScrollbarWidget*>(widget)) {
    VisitScrollbar(scrollbar);
  } else if (auto* list = dynamic_cast<Stage::ListWidget*>(widget)) {
    VisitList(list);
  } else {
    VisitWidget(widget);
  }
}

void GuiVisitor::VisitChildren(Stage::Widget* widget) {
  if (widget == nullptr) return;
  // Copied: a visit may add or remove children.
  const std::list<Stage::Widget*> children(widget->GetChildren());
  // The copy holds raw pointers, so a visit must not destroy a sibling still to come.
  for (Stage::Widget* child : children) Visit(child);
}

}  // namespace Orix::Gui
