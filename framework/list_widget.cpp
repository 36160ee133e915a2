/*
 * Keeps and draws a list of text lines that can be one column of several, linked through prev and
 * next. Lines with the same index form a row, so adding, removing, sorting, selecting and hiliting
 * start at ChainHead and change every column. Mouse movement becomes a hilited line in HiliteAt,
 * and a click reports that line to the listener. The scrollbar counts in lines, and the position
 * it sets may be fractional, which Draw turns into partly visible lines at the edges.
 */
#include "framework/list_widget.h"

#include <strings.h>

#include <utility>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"

namespace Stage {

namespace {

const int kListColors[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                               {0, 192, 0},     {0, 0, 128},     {255, 255, 255}};

void SetAppCursor(int cursor) {
  if (AppBase* app = AppBase::Get()) app->SetCursor(cursor);
}

}  // namespace

ListWidget::ListWidget(int listId, Font* listFont, ListListener* listListener)
    : id(listId), font(listFont), listener(listListener) {
  SetColors(kListColors, 6);
  // The font's height is taken once; a font set later does not change itemHeight. A negative
  // itemHeight makes GetLineHeight ask the font each time.
  if (listFont != nullptr) itemHeight = listFont->GetHeight();
}

int ListWidget::GetLineHeight() {
  if (itemHeight >= 0) return itemHeight;
  return font != nullptr ? font->GetHeight() : 0;
}

ListWidget* ListWidget::ChainHead() {
  ListWidget* head = this;
  while (head->prev != nullptr) head = head->prev;
  return head;
}

void ListWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  const int lineHeight = GetLineHeight();
  // The 8 pixels are the margins of 4 above and below. The page is a fraction of lines: a height
  // of 110 with lines of 20 gives 5.1. Too small a height, or no line height, counts as one line.
  if (lineHeight > 0 && height > lineHeight + 8) {
    pageSize = static_cast<double>(static_cast<float>(height - 8) / static_cast<float>(lineHeight));
  } else {
    pageSize = 1.0;
  }
  if (scrollbar != nullptr) scrollbar->SetPageSize(pageSize);
}

// Zeros in front make numbers compare by value as text: with maxNumericPlaces at 3, "7" becomes
// "007" and sorts before "012". The columns after this one add their keys, in front when
// sortFromChild is set and behind otherwise. Each of them must have a line at this index.
std::string ListWidget::SortKey(int index) {
  std::string key = lines[index];
  if (static_cast<int>(key.size()) < maxNumericPlaces) key.insert(0, maxNumericPlaces - key.size(), '0');
  if (next != nullptr) {
    const std::string nextKey = next->SortKey(index);
    key = sortFromChild ? nextKey + key : key + nextKey;
  }
  return key;
}

// The keys come from this column and those after it, but the resulting order is applied to the
// whole chain. Each entry of order is an old index: lines "b", "a" sorted ascending give 1, 0.
void ListWidget::Sort(bool ascending) {
  const int count = static_cast<int>(lines.size());
  std::vector<std::string> keys;
  std::vector<int> order;
  for (int i = 0; i < count; ++i) {
    keys.push_back(SortKey(i));
    order.push_back(i);
  }
  for (int pass = 0; pass + 1 < count; ++pass) {
    for (int i = 0; i + 1 < count; ++i) {
      // The strict comparison leaves equal keys in place, so rows that tie keep their earlier
      // order in both directions.
      const bool outOfOrder = ascending ? keys[i] > keys[i + 1] : keys[i] < keys[i + 1];
      if (outOfOrder) {
        std::swap(keys[i], keys[i + 1]);
        std::swap(order[i], order[i + 1]);
      }
    }
  }
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    std::vector<std::string> sortedLines;
    std::vector<Color> sortedColors;
    for (int index : order) {
      // A column may have fewer lines or colours than this one; indexes it lacks are skipped.
      if (index < static_cast<int>(list->lines.size())) sortedLines.push_back(list->lines[index]);
      if (index < static_cast<int>(list->lineColors.size())) sortedColors.push_back(list->lineColors[index]);
    }
    list->lines = std::move(sortedLines);
    list->lineColors = std::move(sortedColors);
    list->MarkDirty();
  }
}

std::string ListWidget::GetLineText(int index) {
  return lines[index];
}

// The place is found in this column alone, ignoring case, and an equal text goes after those
// already there. The other columns get "-" at that index to keep the rows aligned, until SetLine
// fills them in.
int ListWidget::AddLine(const std::string& text, bool alphabetical) {
  int index = static_cast<int>(lines.size());
  if (alphabetical) {
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      if (strcasecmp(text.c_str(), lines[i].c_str()) < 0) {
        index = i;
        break;
      }
    }
  }
  const Color color = GetColor(kColorText);
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    // A shorter column gets its placeholder at its end, since inserting past the end is not
    // allowed.
    const int at =
        index < static_cast<int>(list->lines.size()) ? index : static_cast<int>(list->lines.size());
    list->lines.insert(list->lines.begin() + at, list == this ? text : std::string("-"));
    const int colorAt =
        at < static_cast<int>(list->lineColors.size()) ? at : static_cast<int>(list->lineColors.size());
    list->lineColors.insert(list->lineColors.begin() + colorAt, color);
    list->MarkDirty();
  }
  if (scrollbar != nullptr) scrollbar->SetMaxValue(static_cast<double>(lines.size()));
  return index;
}

void ListWidget::SetLine(int index, const std::string& text) {
  lines[index] = text;
  MarkDirty();
}

int ListWidget::GetLineCount() {
  return static_cast<int>(lines.size());
}

int ListWidget::GetLineIdx(const std::string& text) {
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i] == text) return i;
  }
  return -1;
}

// With duplicate texts only the first matching row is coloured, though in every column.
void ListWidget::SetColor(const std::string& text, const Color& color) {
  const int index = GetLineIdx(text);
  if (index < 0) return;
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    if (index < static_cast<int>(list->lineColors.size())) list->lineColors[index] = color;
    list->MarkDirty();
  }
}

void ListWidget::RemoveLine(int index) {
  // GetLineIdx answers -1 for an unknown text, so its result can be passed on directly.
  if (index == -1) return;
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    if (index >= 0 && index < static_cast<int>(list->lines.size()))
      list->lines.erase(list->lines.begin() + index);
    if (index >= 0 && index < static_cast<int>(list->lineColors.size())) {
      list->lineColors.erase(list->lineColors.begin() + index);
    }
    list->MarkDirty();
  }
  if (scrollbar != nullptr) scrollbar->SetMaxValue(static_cast<double>(lines.size()));
}

void ListWidget::RemoveAll() {
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    list->lines.clear();
    list->lineColors.clear();
    list->hiliteIdx = -1;
    list->selectIdx = -1;
    list->MarkDirty();
  }
  if (scrollbar != nullptr) scrollbar->SetMaxValue(0.0);
}

int ListWidget::GetOptimalWidth() {
  int widest = 0;
  if (font != nullptr) {
    for (const std::string& line : lines) {
      const int w = font->StringWidth(line);
      if (w > widest) widest = w;
    }
  }
  return widest + 16;
}

int ListWidget::GetOptimalHeight() {
  return GetLineHeight() * static_cast<int>(lines.size()) + 8;
}

// The position travels only to the columns after this one, so the scrollbar has to report to the
// head for the whole chain to scroll together.
void ListWidget::ScrollPosition(int scrollId, double newPosition) {
  if (next != nullptr) next->ScrollPosition(scrollId, newPosition);
  position = newPosition;
  MarkDirty();
}

void ListWidget::SetSelect(int index) {
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    list->selectIdx = index;
    list->MarkDirty();
  }
}

void ListWidget::AddedToManager(WidgetManager* manager) {
  Widget::AddedToManager(manager);
  OrderChanged();
}

// Called on joining the manager and again when the order changes, so that the next column and the
// scrollbar stay above this widget. Without a manager there is nothing to order.
void ListWidget::OrderChanged() {
  WidgetManager* manager = manager_;
  if (manager == nullptr) return;
  if (next != nullptr) manager->PutInFront(next, this);
  if (scrollbar != nullptr) manager->PutInFront(scrollbar, this);
}

void ListWidget::RemovedFromManager(WidgetManager* manager) {
  Widget::RemovedFromManager(manager);
  if (listener != nullptr) listener->ListClosed(id);
}

void ListWidget::SetHilite(int index) {
  for (ListWidget* list = ChainHead(); list != nullptr; list = list->next) {
    const int old = list->hiliteIdx;
    list->hiliteIdx = index;
    // Each column tells its own listener under its own id, and only on a real change. The new
    // index is stored first, so a listener that reads it sees the new value.
    if (old != index && list->listener != nullptr) list->listener->ListHiliteChanged(list->id, old, index);
    list->MarkDirty();
  }
}

void ListWidget::HiliteAt(int y) {
  const int lineHeight = GetLineHeight();
  int line = -1;
  if (lineHeight > 0) {
    // Truncated toward zero: the top margin above the first line still
    // counts as that line.
    line = static_cast<int>(static_cast<double>(y - 4) / lineHeight + position);
    if (line < 0 || line >= static_cast<int>(lines.size())) line = -1;
  }
  if (line == hiliteIdx) return;
  SetHilite(line);
  SetAppCursor(line != -1 && doFingerWhenHilited ? AppBase::kCursorHand : AppBase::kCursorNormal);
}

void ListWidget::MouseMove(int /*x*/, int y) {
  HiliteAt(y);
}

void ListWidget::MouseDrag(int /*x*/, int y) {
  HiliteAt(y);
}

void ListWidget::MouseLeave() {
  SetHilite(-1);
  SetAppCursor(AppBase::kCursorNormal);
}

void ListWidget::MouseUp(int x, int y, int clickCount) {
  Widget::MouseUp(x, y, clickCount);
  // The clicked line is the one last hilited, not one worked out from y, so a click without a
  // hilite reports nothing.
  if (hiliteIdx != -1 && listener != nullptr) listener->ListClicked(id, hiliteIdx, clickCount);
}

void ListWidget::MouseWheel(int delta) {
  if (scrollbar == nullptr || delta == 0) return;
  // A negative delta moves five lines down the list, a positive one five lines up.
  scrollbar->SetValue(scrollbar->GetValue() + (delta < 0 ? 5.0 : -5.0));
}

void ListWidget::Draw(Graphics* g) {
  g->SetColor(GetColor(kColorBackground));
  g->FillRect(0, 0, width_, height_);
  const int lineHeight = GetLineHeight();
  if (font != nullptr) {
    // Working on copies keeps the clip, font and colour changes away from g, which still has to
    // draw the outline over the full area.
    Graphics textG(*g);
    textG.ClipRect(4, 4, width_ - 8, height_ - 8);
    textG.SetFont(font);
    Graphics barG(*g);
    // The bar's clip spans the full width, so a selected row reaches into the side margins that
    // the text keeps out of.
    barG.ClipRect(0, 4, width_, height_ - 8);
    const int count = static_cast<int>(lines.size());
    const int first = position > 0.0 ? static_cast<int>(position) : 0;
    int last = first + static_cast<int>(pageSize) + 1;
    if (last > count - 1) last = count - 1;
    const int textOffset = itemHeight >= 0 ? (itemHeight - font->GetHeight()) / 2 : 0;
    for (int i = first; i <= last; ++i) {
      const int top = static_cast<int>((i - position) * lineHeight) + 4;
      const bool selected = i == selectIdx;
      const bool hilited = i == hiliteIdx;
      Color textColor = i < static_cast<int>(lineColors.size()) ? lineColors[i] : GetColor(kColorText);
      // A hilite alone changes just the text colour unless drawSelectWhenHilited asks for the bar
      // too. On a selected line the hilite colour wins over the selected text colour.
      if (!selected && hilited && !drawSelectWhenHilited) {
        textColor = GetColor(kColorHilite);
      } else if (selected || (hilited && drawSelectWhenHilited)) {
        barG.SetColor(GetColor(kColorSelect));
        barG.FillRect(0, top, width_, lineHeight);
        if (hilited) {
          textColor = GetColor(kColorHilite);
        } else if (selected && colors_.size() >= 6) {
          textColor = GetColor(kColorSelectText);
        }
      }
      const int textWidth = font->StringWidth(lines[i]);
      int x = 4;
      if (justify == 1) {
        x = (width_ - textWidth) / 2;
      } else if (justify != 0) {
        x = width_ - textWidth - 4;
      }
      textG.SetColor(textColor);
      // The text is placed by its baseline, hence the ascent; textOffset centres it in a line
      // taller than the font.
      textG.DrawString(lines[i], x, top + textOffset + font->GetAscent());
    }
  }
  if (drawOutline) {
    g->SetColor(GetColor(kColorOutline));
    g->DrawRect(0, 0, width_ - 1, height_ - 1);
  }
}

}  // namespace Stage
