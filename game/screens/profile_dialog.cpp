/*
 * Lets the player choose, create or delete a profile on three pages that share one set of widgets.
 * The constructor makes all the widgets once; RefreshList, BeginNewPlayer and BeginDelete then
 * swap them in and out and set page_, which Draw and ButtonDepress go by. A click in the list
 * merely records selectedName_, and the switch is made when the dialog leaves its manager, by
 * comparison with nameAtOpening_. Confirming a new name or a deletion takes effect at once.
 */
#include "game/screens/profile_dialog.h"

#include <algorithm>
#include <cctype>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/string_utils.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/app/screen_size.h"
#include "platform/kd_uikit.h"

namespace {

const Color kBlack{0, 0, 0, 255};

struct ButtonRow {
  int id;
  const char* label;
  int designY;  // on the 768-high design screen, below the dialog offset
};

// The name page and the delete page use the same heights, 345 and 420, because their buttons are
// never shown together.
constexpr ButtonRow kButtonRows[] = {
    {Profile::kButtonNewPlayer, "BUTTON_NEW_PLAYER", 180},
    {Profile::kButtonDeletePlayer, "BUTTON_DELETE_PLAYER", 560},
    {Profile::kButtonListOk, "BUTTON_OK", 635},
    {Profile::kButtonNameOk, "BUTTON_OK", 345},
    {Profile::kButtonNameCancel, "BUTTON_CANCEL", 420},
    {Profile::kButtonDeleteOk, "BUTTON_OK", 345},
    {Profile::kButtonDeleteCancel, "BUTTON_CANCEL", 420},
};

// Multiplies before dividing to keep precision: on a screen 384 high, 345 becomes 172 (172.5 cut
// down), plus the dialog offset.
int DesignY(int designY) {
  return kDialogOffsetY + ScreenSize::height * designY / 768;
}

void DrawCentred(Stage::Graphics* g, Stage::Image* image, float x, float y) {
  if (image == nullptr) return;
  g->DrawImage(image, static_cast<int>(x) - Stage::Image::GetWidth(image) / 2,
               static_cast<int>(y) - Stage::Image::GetHeight(image) / 2);
}

// An empty text counts as blank too. The unsigned char matters because isspace is undefined for
// negative values.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// Creates every widget of all three pages but adds none; that waits until the dialog joins a
// manager. Positions that don't depend on the page's content are worked out here.
Profile::Profile(ProfileDialogOwner* owner)
    : list_(new Stage::ListWidget(kListId, MenuFont("FONT_BELTPACK"), this)),
      // The name is centred: the field is wider than the frame drawn around
      // it, so a name written from the field's left edge would start outside.
      nameField_(new Stage::EditWidget(kNameFieldId, this, true)),
      owner_(owner),
      newPlayerCaption_(CreateCaptionWindow(CommonString("CAPTION_NEW_PLAYER"), "FONT_MENU_BUTTON_BIG")),
      deleteCaption_(
          CreateCaptionWindow(CommonString("CAPTION_CONFIRM_DELETE_PLAYER"), "FONT_MENU_BUTTON_BIG")) {
  const int width = ScreenSize::width;
  const int height = ScreenSize::height;

  bannedText_ = CommonString("BAN_NAME_TEXT");
  bannedFont_ = MenuFont("FONT_MENU_INFORMATION");
  const int bannedWidth = bannedFont_ != nullptr ? bannedFont_->StringWidth(bannedText_) : 0;
  // The middle of the screen less half the text's width; without the font the width counts as 0.
  bannedX_ = static_cast<float>(width) * 512 / 1024 - static_cast<float>(bannedWidth / 2);
  bannedY_ = static_cast<float>(height) * 390 / 768;

  // Both names start equal. A difference when the dialog is removed means that the profile has to
  // be switched.
  selectedName_ = nameAtOpening_ = CurrentProfileName();

  static const int kListColours[][4] = {{255, 255, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 255},
                                        {110, 25, 10, 255}, {0, 0, 0, 50},      {0, 0, 0, 255}};
  // The count passed must match the number of rows in the table.
  list_->SetColors(kListColours, 6);
  list_->justify = 1;

  if (Stage::Font* font = MenuFont("FONT_MENU_PLAYER_NAME_BIG")) nameField_->SetFont(font);
  static const int kFieldColours[][4] = {
      {255, 255, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 50}, {0, 0, 0, 255}};
  nameField_->SetColors(kFieldColours, 5);
  nameField_->SetMaxChars(kMaxNameChars);

  // The buttons live in buttons_ for the dialog's whole life, whether or not their page is
  // showing.
  for (const ButtonRow& row : kButtonRows) {
    PSButtonWidget* button = CreateDialogButton(row.id, row.label, static_cast<float>(width / 2),
                                                static_cast<float>(DesignY(row.designY)), this);
    button->disabledImage = MenuImage("IMAGE_BUTTON_MINI_DIS");
    buttons_.push_back({row.id, button});
  }

  // The middle of the small frame, since DrawCentred places it by its centre.
  frameY_ = static_cast<float>(DesignY(243));
  Stage::Image* smallFrame = MenuImage("IMAGE_PROFILE_FRAME_SMALL");
  const float frameHeight =
      smallFrame != nullptr ? static_cast<float>(Stage::Image::GetHeight(smallFrame)) : 0.0f;
  // Midway between H*210/768 and the frame's top; higher when the caption
  // would reach the frame there.
  const float frameTop = frameY_ - frameHeight / 2;
  int captionHeight = 0;
  // Both captions share one position, so the taller one decides. Either may be null and then
  // counts as 0.
  for (const auto* caption : {newPlayerCaption_.get(), deleteCaption_.get()})
    captionHeight = std::max(captionHeight, caption != nullptr ? caption->GetHeight() : 0);
  // The smaller value is the higher place. At height 768 with the frame's top at 230, midway is
  // 220; a caption 40 high must be centred at 230 - 8 - 20 = 202 to clear the frame by 8, so 202
  // wins.
  captionY_ = std::min((frameTop + static_cast<float>(height * 210 / 768)) / 2,
                       frameTop - static_cast<float>(height * 8 / 768) - static_cast<float>(captionHeight) / 2);
}

// The dialog owns its list, field and buttons, so page changes only take them out and the deletion
// happens here.
Profile::~Profile() {
  delete list_;
  delete nameField_;
  for (ButtonSlot& slot : buttons_) delete slot.button;
}

// Gives null for an id without a row in kButtonRows. Callers that use the result unchecked rely on
// their ids being in that table.
PSButtonWidget* Profile::GetButton(int id) const {
  for (const ButtonSlot& slot : buttons_) {
    if (slot.id == id) return slot.button;
  }
  return nullptr;
}

void Profile::AddButton(int id) {
  if (PSButtonWidget* button = GetButton(id)) AddWidget(button);
}

// Does nothing while there is no application or no window.
void Profile::ShowKeyboard(bool show) {
  Stage::AppBase* app = Stage::AppBase::Get();
  if (app != nullptr && app->GetWindow() != nullptr) windowShowKeyboard(app->GetWindow(), show ? 1 : 0);
}

// The size is set before the list page is laid out, so the dialog opens on that page each time it
// is added.
void Profile::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  RefreshList();
}

// Carries out the choice made in the list. The profile is reloaded before the owner hears of the
// switch, so the owner finds the new one in place.
void Profile::RemovedFromManager(Stage::WidgetManager* manager) {
  // The name is empty when the new-player page was left unfinished or no line was selected; the
  // current profile then stands.
  if (selectedName_.empty()) selectedName_ = CurrentProfileName();
  if (selectedName_ != nameAtOpening_) {
    SelectProfileAndReload(selectedName_);
    if (owner_ != nullptr) owner_->ProfileSwitched();
  }
  RemoveAllWidgets(false, false);
  PSOwnerWidget::RemovedFromManager(manager);
}

// Rebuilds the list page from the stored profiles. It also serves as the way back from the other
// two pages and, by taking the selection from the current profile, drops a line clicked earlier.
void Profile::RefreshList() {
  const int width = ScreenSize::width;
  const int height = ScreenSize::height;
  RemoveAllWidgets(false, false);
  AddWidget(list_);
  AddButton(kButtonListOk);
  AddButton(kButtonDeletePlayer);
  AddButton(kButtonNewPlayer);
  // The list keeps inside its frame, clear of the frame's border.
  const Stage::TRect<int> frame = ListFrameRect();
  const int inset = height * 20 / 768;
  const int listY = std::max(DesignY(240), frame.y + inset);
  // The height is 300 design units or what the frame leaves, whichever is less. At height 768, a
  // frame from 250 to 550 and a list top of 270 leave 550 - 20 - 270 = 260.
  list_->Resize(width * 370 / 1024, listY, width * 286 / 1024,
                std::min(height * 300 / 768, frame.y + frame.height - inset - listY));

  list_->RemoveAll();
  profileNames_ = GetProfileNames();
  for (const std::string& name : profileNames_) {
    // The developer profile stays out of the list and therefore out of the count that disables the
    // new-player button.
    if (name != ProfileStore::kDeveloperName) list_->AddLine(name, false);
  }
  // Sorting moves lines, so it has to come before the index of the current profile is looked up.
  list_->Sort(true);

  GetButton(kButtonNewPlayer)->SetDisabled(list_->GetLineCount() > kMaxListedBeforeFull);

  const int line = list_->GetLineIdx(CurrentProfileName());
  list_->SetSelect(line);
  // A negative line means the current profile is not listed, as with the developer's. The
  // selection is then empty, and OK and Delete have nothing to act on.
  selectedName_ = line >= 0 ? list_->GetLineText(line) : std::string();
  const bool noneSelected = line < 0;
  GetButton(kButtonListOk)->SetDisabled(noneSelected);
  GetButton(kButtonDeletePlayer)->SetDisabled(noneSelected);
  page_ = kPageList;
}

// Fits the frame between the new-player and delete buttons, so it follows their real sizes. At
// height 768, a button at 180 that is 60 high and another at 560 give a top of 248 and a bottom of
// 552, thus a height of 304.
Stage::TRect<int> Profile::ListFrameRect() const {
  const int gap = ScreenSize::height * 8 / 768;
  const PSButtonWidget* above = GetButton(kButtonNewPlayer);
  const PSButtonWidget* below = GetButton(kButtonDeletePlayer);
  const int top = above->GetY() + above->GetHeight() + gap;
  const int bottom = below->GetY() - gap;
  const int width = ListFrameWidth(MenuImage("IMAGE_PROFILE_FRAME_BIG"));
  return {ScreenSize::width / 2 - width / 2, top, width, bottom - top};
}

// Without the picture the width is a share of the screen, 300 parts of kPhoneWidth, so the list
// still gets a frame rectangle to sit in.
int Profile::ListFrameWidth(Stage::Image* picture) {
  constexpr int kPhoneFrameWidth = 300;  // without the picture
  return picture != nullptr ? ScreenSize::Stretched(Stage::Image::GetWidth(picture))
                            : ScreenSize::width * kPhoneFrameWidth / ScreenSize::kPhoneWidth;
}

// Leaves selectedName_ alone: Draw shows it on this page and the OK button deletes it.
void Profile::BeginDelete() {
  RemoveAllWidgets(false, false);
  AddButton(kButtonDeleteOk);
  AddButton(kButtonDeleteCancel);
  page_ = kPageDelete;
}

void Profile::BeginNewPlayer() {
  RemoveAllWidgets(false, false);
  AddWidget(nameField_);
  // With the name cleared, closing the dialog from this page falls back to the current profile.
  selectedName_.clear();
  bannedName_ = false;
  nameField_->SetText("");
  AddButton(kButtonNameOk);
  AddButton(kButtonNameCancel);
  nameField_->Resize(ScreenSize::width * 320 / 1024, DesignY(215), ScreenSize::width * 384 / 1024,
                     ScreenSize::height * 55 / 768);
  // Focus can be given only while the dialog is in a manager.
  if (GetManager() != nullptr) GetManager()->SetFocus(nameField_);
  // An empty field is a blank name, so OK starts disabled; AllowText enables it once a visible
  // character is entered.
  GetButton(kButtonNameOk)->SetDisabled(true);
  page_ = kPageNewPlayer;
  ShowKeyboard(true);
}

void Profile::ButtonPress(int id) {
  if (owner_ != nullptr) owner_->ProfileButtonPress(id);
}

// The confirming buttons check page_ first, so a press arriving after its page has gone does
// nothing.
void Profile::ButtonDepress(int id) {
  switch (id) {
    case kButtonListOk:
      if (page_ != kPageList) return;
      if (owner_ != nullptr) owner_->OnProfileClosed();
      break;
    case kButtonNameOk:
      // Return and the button both end up here; only the name page answers,
      // and only while the name is not blank.
      if (page_ != kPageNewPlayer || GetButton(kButtonNameOk)->IsDisabled()) return;
      // Spaces at either end are dropped; the blank check before this guarantees that something is
      // left.
      selectedName_ = Stage::Trim(nameField_->GetText());
      // Leaving the name page at once makes a second Return or tap stop at the check above.
      page_ = kPageNone;
      // The profile is selected before the owner syncs with it, and the owner is told of the
      // closing last.
      SelectProfileAndReload(selectedName_);
      if (owner_ != nullptr) owner_->SyncProfileWithGameStructure();
      if (owner_ != nullptr) owner_->OnProfileClosed();
      ShowKeyboard(false);
      break;
    case kButtonDeleteOk:
      if (page_ != kPageDelete) return;
      // With the opening profile deleted, the cleared name differs from any selection, so closing
      // the dialog loads whichever profile is then chosen.
      if (nameAtOpening_ == selectedName_) nameAtOpening_.clear();
      DeleteProfileAndSave(selectedName_);
      RefreshList();
      ShowKeyboard(false);
      break;
    case kButtonNameCancel:
    case kButtonDeleteCancel:
      RefreshList();
      ShowKeyboard(false);
      break;
    case kButtonNewPlayer:
      BeginNewPlayer();
      break;
    case kButtonDeletePlayer:
      BeginDelete();
      break;
    default:
      break;
  }
}

void Profile::ListClicked(int /*id*/, int index, int /*clickCount*/) {
  // A click outside the lines keeps the earlier selection.
  if (index < 0 || index >= list_->GetLineCount()) return;
  selectedName_ = list_->GetLineText(index);
  list_->SetSelect(index);
}

// Accepts a character only if the font can draw it, it makes no double space and the name stays
// narrow enough.
bool Profile::AllowChar(int /*id*/, char c) {
  Stage::Font* font = nameField_->GetFont();
  if (font == nullptr || font->CharWidth(c) == 0) return false;
  const std::string& text = nameField_->GetText();
  // Keeps the cursor within the text, so that the two look-ups beside it stay in range.
  const int cursor = std::clamp(nameField_->GetCursorPos(), 0, static_cast<int>(text.size()));
  if (c == ' ') {
    const bool spaceAtCursor = cursor < static_cast<int>(text.size()) && text[cursor] == ' ';
    const bool spaceBefore = cursor > 0 && text[cursor - 1] == ' ';
    // In "A B" a space is refused at cursor 1, where one follows, and at cursor 2, where one
    // precedes; at cursor 3 it passes this check.
    if (spaceAtCursor || spaceBefore) return false;
  }
  // Total width does not depend on where the character goes in, so it is measured at the end. A
  // name exactly kMaxNamePixels wide is already too wide.
  return font->StringWidth(text + c) < kMaxNamePixels;
}

// Never refuses a text; the call is used to keep the OK button in step with what is typed.
bool Profile::AllowText(int /*id*/, const std::string& text) {
  GetButton(kButtonNameOk)->SetDisabled(IsBlank(text));
  bannedName_ = false;
  return true;
}

void Profile::EditWidgetText(int /*id*/, const std::string& /*text*/) {
  // Return takes the same path as the OK button, so both obey the same checks.
  if (!GetButton(kButtonNameOk)->IsDisabled()) ButtonDepress(kButtonNameOk);
}

void Profile::MouseMove(int x, int y) {
  // The base class handles the pointer first, then the owner hears of it; dragging works the same
  // way.
  PSOwnerWidget::MouseMove(x, y);
  if (owner_ != nullptr) owner_->ProfilePointerMoved(x, y);
}

void Profile::MouseDrag(int x, int y) {
  PSOwnerWidget::MouseDrag(x, y);
  if (owner_ != nullptr) owner_->ProfilePointerMoved(x, y);
}

void Profile::Draw(Stage::Graphics* g) {
  const float centreX = static_cast<float>(ScreenSize::width / 2);
  // Sets white at full opacity before the pictures; the name and the notice set black for
  // themselves later.
  g->SetColor(Color{255, 255, 255, 255});
  switch (page_) {
    case kPageList:
      if (Stage::Image* big = MenuImage("IMAGE_PROFILE_FRAME_BIG")) {
        const Stage::TRect<int> frame = ListFrameRect();
        g->DrawImageStretched(big, frame.x, frame.y, frame.width, frame.height);
      }
      break;
    case kPageDelete: {
      DrawCentred(g, MenuImage("IMAGE_PROFILE_FRAME_SMALL"), centreX, frameY_);
      if (Stage::Font* font = MenuFont("FONT_MENU_PLAYER_NAME_MIDDLE")) {
        g->SetFont(font);
        g->SetColor(kBlack);
        // Centres the name of the profile about to be deleted, over the small frame drawn just
        // before.
        g->DrawString(selectedName_, ScreenSize::width / 2 - font->StringWidth(selectedName_) / 2,
                      DesignY(257));
      }
      DrawCaption(g, deleteCaption_.get(), centreX, captionY_);
      break;
    }
    case kPageNewPlayer:
      DrawCaption(g, newPlayerCaption_.get(), centreX, captionY_);
      DrawCentred(g, MenuImage("IMAGE_PROFILE_FRAME_SMALL"), centreX, frameY_);
      if (bannedName_ && bannedFont_ != nullptr) {
        g->SetFont(bannedFont_);
        g->SetColor(kBlack);
        g->DrawString(bannedText_, static_cast<int>(bannedX_), static_cast<int>(bannedY_));
      }
      break;
    default:
      break;
  }
  // The child widgets are drawn last, so the list, field and buttons lie on top of the frames.
  PSOwnerWidget::Draw(g);
}
