// A vertical list of text lines in one font with a hilited line that follows
// the pointer, a selected line, per-line colours, alphabetical insertion and
// sorting, and a scroll bar driving its scroll position. Lists chained by
// their previous and next pointers act as the columns of one table.
#pragma once

#include <string>
#include <vector>

#include "framework/scrollbar_widget.h"
#include "framework/widget.h"

namespace Stage {

class Font;

class ListListener {
 public:
  virtual void ListClicked(int /*id*/, int /*index*/, int /*clickCount*/) {}
  virtual void ListClosed(int /*id*/) {}
  virtual void ListHiliteChanged(int /*id*/, int /*oldIndex*/, int /*newIndex*/) {}
  virtual ~ListListener() = default;
};

class ListWidget : public Widget, public ScrollListener {
 public:
  enum : int {
    kColorBackground = 0,
    kColorOutline,
    kColorText,
    kColorHilite,
    kColorSelect,
    kColorSelectText
  };

  ListWidget(int id, Font* font, ListListener* listener);
  ~ListWidget() override = default;

  using Widget::MouseUp;
  using Widget::MouseWheel;
  using Widget::Resize;
  void Resize(int x, int y, int width, int height) override;
  void Draw(Graphics* g) override;
  void AddedToManager(WidgetManager* manager) override;
  void RemovedFromManager(WidgetManager* manager) override;
  void OrderChanged() override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void MouseLeave() override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseWheel(int delta) override;

  virtual std::string SortKey(int index);
  virtual void Sort(bool ascending);
  virtual std::string GetLineText(int index);
  virtual int AddLine(const std::string& text, bool alphabetical);
  virtual void SetLine(int index, const std::string& text);
  virtual int GetLineCount();
  virtual int GetLineIdx(const std::string& text);
  virtual void SetColor(const std::string& text, const Color& color);
  virtual void RemoveLine(int index);
  virtual void RemoveAll();
  virtual int GetOptimalWidth();
  virtual int GetOptimalHeight();
  void ScrollPosition(int scrollId, double position) override;
  virtual void SetSelect(int index);

  using Widget::SetColor;
  int GetLineHeight();
  int GetId() const { return id; }

  int id;
  Font* font;
  ScrollbarWidget* scrollbar = nullptr;
  int justify = 0;  // 0 left, 1 centred, other right
  std::vector<std::string> lines;
  std::vector<Color> lineColors;
  double position = 0.0;
  double pageSize = 0.0;
  int hiliteIdx = -1;
  int selectIdx = -1;
  ListListener* listener;
  ListWidget* prev = nullptr;
  ListWidget* next = nullptr;
  bool sortFromChild = false;  // the next list's sort key goes first
  bool drawOutline = true;
  int maxNumericPlaces = 0;  // sort key width
  int itemHeight = -1;       // negative: the font's height
  bool drawSelectWhenHilited = false;
  bool doFingerWhenHilited = true;

 private:
  ListWidget* ChainHead();
  void SetHilite(int index);
  void HiliteAt(int y);
};

}  // namespace Stage
