// The player-profile dialog the main screen opens over itself: the list of
// players with new-player and delete-player buttons, the name entry with the
// on-screen keyboard, and the delete confirmation. Leaving the dialog makes
// the chosen line's profile current; a new name creates and selects a
// profile; a confirmed delete removes one. The profiles live in the profile
// store; this dialog only lists, selects, creates and deletes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/edit_widget.h"
#include "framework/list_widget.h"
#include "game/screens/confirm_dialog.h"

// What the dialog needs of the screen that opened it.
class ProfileDialogOwner {
 public:
  virtual ~ProfileDialogOwner() = default;
  // The dialog is done: the owner takes it out of the widget tree (which
  // makes the chosen profile current) and frees it later.
  virtual void OnProfileClosed() = 0;
  // A press on one of the dialog's buttons (the owner plays the click).
  virtual void ProfileButtonPress(int /*id*/) {}
  // The pointer moved or dragged over the dialog (the owner's effects follow it).
  virtual void ProfilePointerMoved(int /*x*/, int /*y*/) {}
  // A new profile was made: it gets a record for every scene of the game.
  virtual void SyncProfileWithGameStructure() {}
  // Another profile became current as the dialog left: the level overlay flag goes off.
  virtual void ProfileSwitched() {}
};

class Profile : public PSOwnerWidget,
                public Stage::ButtonListener,
                public Stage::ListListener,
                public Stage::EditListener {
 public:
  enum Page : int { kPageNone = 0, kPageList = 1, kPageDelete = 2, kPageNewPlayer = 3 };
  enum : int {
    kListId = 38,
    kNameFieldId = 39,
    kButtonListOk = 26,
    kButtonNameOk = 27,
    kButtonDeleteOk = 28,
    kButtonNameCancel = 30,
    kButtonDeleteCancel = 31,
    kButtonNewPlayer = 33,
    kButtonDeletePlayer = 34,
  };
  static constexpr int kMaxNameChars = 7;
  // A name must measure less than this in the name field's font.
  static constexpr int kMaxNamePixels = 290;
  // More lines than this leave no room for a new player.
  static constexpr int kMaxListedBeforeFull = 3;

  explicit Profile(ProfileDialogOwner* owner);
  ~Profile() override;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Draw(Stage::Graphics* g) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;

  // Stage::EditListener
  void EditWidgetText(int id, const std::string& text) override;
  bool AllowChar(int id, char c) override;
  bool AllowText(int id, const std::string& text) override;
  // Stage::ButtonListener
  using Stage::ButtonListener::ButtonPress;
  void ButtonPress(int id) override;
  void ButtonDepress(int id) override;
  // Stage::ListListener
  void ListClicked(int id, int index, int clickCount) override;

  void RefreshList();
  // The list page's frame: between the New player button above and the
  // Delete button below, as wide as its picture (a picture of scale 1
  // stretched by the screen's width over 480 on a larger screen).
  Stage::TRect<int> ListFrameRect() const;
  static int ListFrameWidth(Stage::Image* picture);
  void BeginNewPlayer();
  void BeginDelete();

  Page GetPage() const { return page_; }
  const std::string& GetSelectedName() const { return selectedName_; }
  const std::string& GetNameAtOpening() const { return nameAtOpening_; }
  Stage::ListWidget* GetList() const { return list_; }
  Stage::EditWidget* GetNameField() const { return nameField_; }
  // One of the seven buttons by id, or null.
  PSButtonWidget* GetButton(int id) const;
  bool IsBannedNameShown() const { return bannedName_; }
  const InfoWindowRenderer* GetNewPlayerCaption() const { return newPlayerCaption_.get(); }
  const InfoWindowRenderer* GetDeleteCaption() const { return deleteCaption_.get(); }
  float GetCaptionY() const { return captionY_; }

 private:
  struct ButtonSlot {
    int id;
    PSButtonWidget* button;
  };

  void ShowKeyboard(bool show);
  void AddButton(int id);

  Stage::ListWidget* list_;
  Stage::EditWidget* nameField_;
  std::vector<ButtonSlot> buttons_;
  std::string selectedName_;
  std::string nameAtOpening_;
  std::vector<std::string> profileNames_;
  Stage::Font* bannedFont_ = nullptr;
  std::string bannedText_;
  float bannedX_ = 0.0f;
  float bannedY_ = 0.0f;
  bool bannedName_ = false;
  ProfileDialogOwner* owner_;
  Page page_ = kPageNone;
  std::unique_ptr<InfoWindowRenderer> newPlayerCaption_;
  std::unique_ptr<InfoWindowRenderer> deleteCaption_;
  float frameY_ = 0.0f;
  float captionY_ = 0.0f;
};
