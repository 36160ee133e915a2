// A framed message box: a header line, a word-wrapped body, a footer line and
// up to two buttons along its bottom edge. It can be dragged, can be modal,
// records which button closed it and reports presses to its listener (the
// application by default). Its buttons live beside it in the widget manager,
// kept directly in front of it.
#pragma once

#include <string>

#include "framework/button_listener.h"
#include "framework/dialog_listener.h"
#include "framework/widget.h"

namespace Stage {

class DialogButton;
class Font;
struct Image;

class Dialog : public Widget, public ButtonListener {
 public:
  // Button modes.
  enum : int { kModeNone = 0, kModeYesNo = 1, kModeOkCancel = 2, kModeFooterButton = 3 };
  // Button ids.
  enum : int { kYesButtonId = 1000, kNoButtonId = 1001 };
  // Colour table entries.
  enum : int {
    kColorHeader = 0,
    kColorBody,
    kColorFooter,
    kColorButtonLabel,
    kColorButtonLabelOver,
    kColorFace,
    kColorOutline
  };
  static constexpr int kNoResult = 2147483647;

  Dialog(Image* frame, Image* buttonImage, int dialogId, bool modal, const std::string& header,
         const std::string& body, const std::string& footer, int buttonMode);
  ~Dialog() override;

  using Widget::MouseUp;
  using Widget::Resize;
  void SetColor(int index, const Color& color) override;
  void Resize(int x, int y, int width, int height) override;
  void Draw(Graphics* g) override;
  void AddedToManager(WidgetManager* manager) override;
  void RemovedFromManager(WidgetManager* manager) override;
  void OrderChanged() override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void MouseUp(int x, int y, int clickCount) override;

  virtual void SetButtonFont(Font* font);
  virtual void SetHeaderFont(Font* font);
  virtual void SetLinesFont(Font* font);
  virtual int GetPreferredHeight(int width);
  virtual bool IsModal() { return modal; }
  // Steps the application until a button closes the dialog, the dialog
  // leaves the manager or the application stops stepping; answers the
  // closing button's id or kNoResult.
  virtual int WaitForResult(bool removeWhenDone);

  using ButtonListener::ButtonPress;
  void ButtonPress(int id) override;
  void ButtonDepress(int id) override;
  void ButtonDownTick(int id) override;

  DialogListener* listener = nullptr;
  Image* frameImage;
  DialogButton* yesButton = nullptr;  // owned
  DialogButton* noButton = nullptr;   // owned
  std::string header;
  std::string footer;
  std::string body;
  int buttonMode;
  Font* headerFont = nullptr;  // owned
  Font* bodyFont = nullptr;    // owned
  int bodyJustify = 0;
  int bodyLineSpacingOffset = 0;
  int buttonHeight = 24;
  int backgroundInsetLeft = 0, backgroundInsetTop = 0, backgroundInsetRight = 0, backgroundInsetBottom = 0;
  int contentInsetLeft = 24, contentInsetTop = 24, contentInsetRight = 24, contentInsetBottom = 24;
  int headerSpacing = 10;
  bool dragging = false;
  int dragAnchorX = 0, dragAnchorY = 0;
  int dialogId;
  bool modal;
  int result = kNoResult;
  int buttonSpacing = 8;
  int buttonSideMargin = 0;
  bool draggable = true;

 protected:
  // Stand-in system fonts for missing header and body fonts.
  void EnsureFonts();
  void LayoutButtons();
};

}  // namespace Stage
