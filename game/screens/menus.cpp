/*
 * Builds the main, in-game and options menus and passes their button events on. Each menu owns its
 * buttons, listens to them, and puts them into or takes them out of a parent container; an event
 * it does not use itself goes to listener_, so a press in the options climbs to the menu that
 * holds them and from there to that menu's own listener. ShowSubMenu and ShowMain swap the menu's
 * own buttons for a sub-menu's while the outer menu goes on counting as shown. The options'
 * sliders change the application's volumes at once, and hiding the options stores them in the
 * profile.
 */
#include "game/screens/menus.h"

#include <algorithm>

#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/image.h"
#include "framework/sound_manager.h"
#include "framework/widget_manager.h"
#include "game/app/developer_mode.h"
#include "game/app/game_app.h"
#include "game/app/game_trace.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/credits_screen.h"
#include "game/screens/music_manager.h"

namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kGreyLabel{100, 100, 100, 255};
constexpr Color kWhite{255, 255, 255, 255};
// What a developer's label leaves free on each side of its face: the face's
// outline and as much face again.
constexpr int kDeveloperLabelRim = 4;

// A volume as the share of its slider's travel; 0 for a coefficient that is
// not positive (a bad setting) or a result that is no number.
float SliderShare(float volume, float coefficient) {
  // Written as a negated test so that a NaN coefficient is turned away too, which a plain <= 0
  // would let through.
  if (!(coefficient > 0.0f)) return 0.0f;
  const float share = volume / coefficient;
  // Only NaN differs from itself, and clamp would hand it on unchanged. A volume of 0.4 with a
  // coefficient of 0.8 gives 0.5; a volume above its coefficient stops at 1.
  return share == share ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
}

int CentreX() {
  return ScreenSize::width / 2;
}

// A design y on the screen below the menus' offset.
int MenuY(int designY) {
  return ScreenSize::Y(designY) + MenuOffsetY;
}

}  // namespace

Stage::WidgetContainer* MenuRoot() {
  Stage::AppBase* app = Stage::AppBase::Get();
  return app != nullptr ? app->GetWidgetManager() : nullptr;
}

// --- GameMenu ---

GameMenu::GameMenu(Stage::ButtonListener* listener) : listener_(listener) {}

GameMenu::~GameMenu() {
  for (PSButtonWidget* button : buttons_) DetachAndDelete(button);
}

void GameMenu::ButtonPress(int id) {
  if (listener_ != nullptr) listener_->ButtonPress(id);
}

void GameMenu::ButtonDepress(int id) {
  if (listener_ != nullptr) listener_->ButtonDepress(id);
}

void GameMenu::ButtonMouseEnter(int id) {
  if (listener_ != nullptr) listener_->ButtonMouseEnter(id);
}

void GameMenu::ButtonMouseLeave(int id) {
  if (listener_ != nullptr) listener_->ButtonMouseLeave(id);
}

void GameMenu::AddButtons(Stage::WidgetContainer* parent) {
  if (parent == nullptr) return;
  for (PSButtonWidget* button : buttons_) {
    if (button != nullptr) parent->AddWidget(button);
  }
}

void GameMenu::RemoveButtons(Stage::WidgetContainer* parent) {
  if (parent == nullptr) return;
  for (PSButtonWidget* button : buttons_) {
    // Only buttons standing in this container are taken out, so the call does no harm when
    // ShowSubMenu has already removed them.
    if (button != nullptr && button->GetParent() == parent) parent->RemoveWidget(button);
  }
}

void GameMenu::Show(Stage::WidgetContainer* parent) {
  // Only the first call adds the buttons. A menu whose sub-menu is open still counts as shown, so
  // this cannot bring its buttons back; ShowMain does that.
  if (shown_) return;
  shown_ = true;
  AddButtons(parent);
}

void GameMenu::Hide(Stage::WidgetContainer* parent) {
  RemoveButtons(parent);
  shown_ = false;
}

void GameMenu::CreateButtons(int n, const int* ids, const char* const* images, const char* const* hoverImages,
                             const Stage::TPoint<int>* centres) {
  if (n <= 0) return;
  // The list grows but never shrinks here: slots past n keep the buttons they had.
  if (buttons_.size() < static_cast<size_t>(n)) buttons_.resize(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    delete buttons_[static_cast<size_t>(i)];
    buttons_[static_cast<size_t>(i)] = CreateMenuButton(
        ids[i], MenuImage(images[i]), MenuImage(hoverImages[i]), static_cast<float>(centres[i].x),
        static_cast<float>(centres[i].y), this, nullptr, true);
  }
}

PSButtonWidget* GameMenu::FindButton(int id) const {
  for (PSButtonWidget* button : buttons_) {
    // The first match wins. The options hold two buttons with kMenuIdVolumeLabel, so that id finds
    // the music one.
    if (button != nullptr && button->GetId() == id) return button;
  }
  return nullptr;
}

// The image name is a stem: IMAGE_BUTTON_BIG also asks for IMAGE_BUTTON_BIG_HOVER and
// IMAGE_BUTTON_BIG_ON. The returned pointer is for further adjustment only; the menu keeps
// ownership.
PSButtonWidget* GameMenu::AddMenuButton(int id, const std::string& image, const std::string& label, int x,
                                        int y) {
  PSButtonWidget* button =
      CreateMenuButton(id, MenuImage(image), MenuImage(image + "_HOVER"), static_cast<float>(x),
                       static_cast<float>(y), this, nullptr, true);
  button->downImage = MenuImage(image + "_ON");
  SetMenuButtonLabel(button, label, MenuFont("FONT_MENU_BUTTON"), kBlack, kMenuLabelCentred);
  buttons_.push_back(button);
  return button;
}

// --- GameMenuWithSubMenus ---

void GameMenuWithSubMenus::Hide(Stage::WidgetContainer* parent) {
  // Either the main buttons or a sub-menu's may be on screen, so both are taken away; a sub-menu's
  // own Hide runs too, which for the options stores the volumes.
  for (const GameMenuPtr& sub : subMenus_) {
    if (sub->IsShown()) sub->Hide(parent);
  }
  GameMenu::Hide(parent);
}

void GameMenuWithSubMenus::ShowSubMenu(GameMenu* sub, Stage::WidgetContainer* parent) {
  if (sub != nullptr) sub->Show(parent);
  for (const GameMenuPtr& other : subMenus_) {
    if (other.get() != sub && other->IsShown()) other->Hide(parent);
  }
  RemoveButtons(parent);  // the menu still counts as shown
}

void GameMenuWithSubMenus::ShowMain(Stage::WidgetContainer* parent) {
  // AddButtons rather than Show: shown_ is still true, and Show would return without adding
  // anything.
  AddButtons(parent);
  for (const GameMenuPtr& sub : subMenus_) {
    if (sub->IsShown()) sub->Hide(parent);
  }
}

// --- OptionsMenu ---

OptionsMenu::OptionsMenu(Stage::ButtonListener* listener, bool inGame) : GameMenuWithSubMenus(listener) {
  // Under the main menu the whole column stands 89 design points lower than in the game; the
  // information line at the bottom does not move with it.
  const int extraY = inGame ? 0 : ScreenSize::Y(89);
  const int x = CentreX();
  GameApp* app = GameApp::Get();
  MusicManager* music = app != nullptr ? app->GetMusicManager() : nullptr;
  Stage::SoundManager* sounds = app != nullptr ? app->GetSoundManager() : nullptr;
  const bool musicUsable = music != nullptr && music->IsEnabled();
  const bool soundUsable = sounds != nullptr && sounds->Initialized();

  Stage::Font* font = MenuFont("FONT_MENU_BUTTON");
  Stage::Image* volumeImage = MenuImage("IMAGE_BUTTON_SOUNDVOLUME");
  const char* volumeLabels[2] = {"BUTTON_MUSIC", "BUTTON_SOUND"};
  const int volumeY[2] = {255, 345};
  const bool usable[2] = {musicUsable, soundUsable};
  for (int i = 0; i < 2; ++i) {
    // These two buttons are the sliders' plates, with a caption and no action. They must be the
    // first two in buttons_, as the sliders below take their rectangles from entries 0 and 1.
    PSButtonWidget* button =
        CreateMenuButton(kMenuIdVolumeLabel, volumeImage, volumeImage, static_cast<float>(x),
                         static_cast<float>(MenuY(volumeY[i]) + extraY), this, nullptr, true);
    button->downImage = volumeImage;
    button->SetDisabled(true);
    SetMenuButtonLabel(button, CommonString(volumeLabels[i]), font, usable[i] ? kBlack : kGreyLabel,
                       kMenuLabelLeft);
    buttons_.push_back(button);
  }
  AddMenuButton(kMenuIdBack, "IMAGE_BUTTON_MINI", CommonString("BUTTON_BACK"), x, MenuY(440) + extraY);
  AddMenuButton(kMenuIdCredits, "IMAGE_BUTTON_MINI", CommonString("BUTTON_CREDITS"), x, MenuY(520) + extraY)
      ->SetVisible(false);

  Stage::Image* thumb = MenuImage("IMAGE_MENU_SLIDER");
  const int thumbHalf = thumb != nullptr ? Stage::Image::GetWidth(thumb) / 2 : 0;
  const int volumeWidth = volumeImage != nullptr ? Stage::Image::GetWidth(volumeImage) : 0;
  // Half the thumb's width comes off each margin. With a thumb 40 wide, a plate 600 wide and a
  // scale of 1, the left margin is 232 - 20 = 212 and the right one 600 - 378 - 20 = 202.
  const int leftMargin = ScreenSize::X(232) - thumbHalf;
  const int rightMargin = volumeWidth - ScreenSize::X(378) - thumbHalf;
  musicSlider_ = new Stage::Slider2(nullptr, thumb, kMusicSlider, leftMargin, rightMargin, this);
  soundSlider_ = new Stage::Slider2(nullptr, thumb, kSoundSlider, leftMargin, rightMargin, this);
  musicSlider_->Resize(buttons_[0]->GetRect());
  soundSlider_->Resize(buttons_[1]->GetRect());
  musicSlider_->outline = false;
  soundSlider_->outline = false;

  label_ = new StringWidget(x, ScreenSize::Y(750), CommonString("STRING_ALLOWED_RESOLUTION"),
                            MenuFont("FONT_MENU_INFORMATION"), inGame ? kWhite : kBlack);
  musicCoefficient_ = MenuFloatProperty("MusicVolumeCoef", 1.0f);
  soundCoefficient_ = MenuFloatProperty("SoundVolumeCoef", 1.0f);
}

OptionsMenu::~OptionsMenu() {
  // The label is held by a smart pointer and only has to leave its container here; the sliders and
  // the credits are plain pointers and are deleted. The base destructor then deletes the buttons.
  if (Stage::WidgetContainer* parent = label_->GetParent()) parent->RemoveWidget(label_.get());
  DetachAndDelete(musicSlider_);
  DetachAndDelete(soundSlider_);
  DetachAndDelete(credits_);
}

void OptionsMenu::AddExtras(Stage::WidgetContainer* parent) {
  if (parent == nullptr) return;
  // Sliders and label are not in buttons_, so the base class's adding and removing passes them by.
  parent->AddWidget(musicSlider_);
  parent->AddWidget(soundSlider_);
  parent->AddWidget(label_.get());
}

void OptionsMenu::RemoveExtras(Stage::WidgetContainer* parent) {
  if (parent == nullptr) return;
  parent->RemoveWidget(musicSlider_);
  parent->RemoveWidget(soundSlider_);
  parent->RemoveWidget(label_.get());
}

void OptionsMenu::Show(Stage::WidgetContainer* parent) {
  GameMenu::Show(parent);
  if (parent != nullptr) {
    parent->AddWidget(musicSlider_);
    parent->AddWidget(soundSlider_);
  }
  GameApp* app = GameApp::Get();
  const float music = app != nullptr ? app->GetMusicVolume() : 0.0f;
  const float sound = app != nullptr ? app->GetSfxVolume() : 0.0f;
  // SliderValue ignores reports while this is set. Otherwise placing a slider could change the
  // volume itself: 0.9 with a coefficient of 0.5 is clamped to 1, which would come back as 0.5.
  placingSliders_ = true;
  musicSlider_->SetValue(SliderShare(music, musicCoefficient_));
  soundSlider_->SetValue(SliderShare(sound, soundCoefficient_));
  placingSliders_ = false;
  if (parent != nullptr) parent->AddWidget(label_.get());
}

void OptionsMenu::Hide(Stage::WidgetContainer* parent) {
  if (GameApp* app = GameApp::Get()) {
    // Each setter leaves the profile untouched when the stored value is the same.
    SetProfileMuted(app->IsMuted());
    SetProfileMusicVolume(app->GetMusicVolume());
    SetProfileSoundVolume(app->GetSfxVolume());
    // The volumes go to the profile here and not at every slider movement, so a long drag causes
    // at most one save.
    SaveProfilesIfDirty();
  }
  GameMenuWithSubMenus::Hide(parent);
  RemoveExtras(parent);
  if (credits_ != nullptr && parent != nullptr) parent->RemoveWidget(credits_);
}

void OptionsMenu::ShowSubMenu(GameMenu* sub, Stage::WidgetContainer* parent) {
  GameMenuWithSubMenus::ShowSubMenu(sub, parent);
  RemoveExtras(parent);
}

void OptionsMenu::ShowMain(Stage::WidgetContainer* parent) {
  GameMenuWithSubMenus::ShowMain(parent);
  AddExtras(parent);
}

void OptionsMenu::SliderValue(int id, float value) {
  GameApp* app = GameApp::Get();
  if (placingSliders_ || app == nullptr) return;
  if (id == kMusicSlider) {
    // The slider's 0 to 1 is scaled by the coefficient, 0.5 with 0.8 giving 0.4, and an unchanged
    // volume is not set again.
    const float volume = musicCoefficient_ * value;
    if (volume != app->GetMusicVolume()) app->SetMusicVolume(volume);
  } else if (id == kSoundSlider) {
    const float volume = soundCoefficient_ * value;
    if (volume != app->GetSfxVolume()) {
      app->SetSfxVolume(volume);
      // Played after the new volume is set, so the player hears the level just chosen.
      PlayMenuSound("SOUND_GUI_CHECK");
    }
  }
}

void OptionsMenu::ButtonDepress(int id) {
  Stage::WidgetContainer* root = MenuRoot();
  switch (id) {
    case kMenuIdCredits:
      // Hide must come before the window is added, because Hide also takes credits_ out of the
      // container.
      Hide(root);
      if (credits_ == nullptr) credits_ = new CreditsScreen(this);
      if (root != nullptr) root->AddWidget(credits_);
      return;
    case kMenuIdCreditsBack:
      Show(root);
      // The press comes from inside the credits window, so it is freed later, not under its own
      // handler.
      DetachAndSafeDelete(credits_);
      credits_ = nullptr;
      return;
    case kMenuIdOptionsMain:
      ShowMain(root);
      return;
    default:
      // Back ends up here too: the menu holding the options answers it by showing its own buttons
      // again.
      GameMenu::ButtonDepress(id);
  }
}

// --- MainMenu ---

MainMenu::MainMenu(Stage::ButtonListener* listener) : GameMenuWithSubMenus(listener) {
  const int x = CentreX();
  AddMenuButton(kMenuIdBuy, "IMAGE_BUTTON_UPGRADE", CommonString("BUTTON_BUY"), 0, 0)->SetVisible(false);
  AddMenuButton(kMenuIdProfiles, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_NOY_YOU"), x, MenuY(165));
  AddMenuButton(kMenuIdPlay, "IMAGE_BUTTON_BIG", CommonString("BUTTON_PLAY"), x, MenuY(331));
  AddMenuButton(kMenuIdSiblingProduct, "IMAGE_BUTTON_PROMO", kSiblingProductTitle, x, MenuY(409));
  AddMenuButton(kMenuIdOptions, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_OPTIONS"), x, MenuY(480));
  AddMenuButton(kMenuIdCredits, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_CREDITS"), x, MenuY(552));
  AddMenuButton(kMenuIdTellAFriend, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_TELLAFRIEND"), x, MenuY(625));
  auto* options = new OptionsMenu(this, false);
  // subMenus_ owns the options; options_ is a plain pointer to the same object, kept to reach it
  // directly.
  subMenus_.emplace_back(options);
  options_ = options;
  if (PSButtonWidget* credits = options->FindButton(kMenuIdCredits)) credits->SetVisible(false);
}

void MainMenu::ButtonDepress(int id) {
  if (id == kMenuIdOptions) {
    ShowSubMenu(options_, MenuRoot());
  } else if (id == kMenuIdBack) {
    ShowMain(MenuRoot());
  }
  // Options and Back are passed on as well, after being acted on, so the listener sees every press
  // of this menu; InGameMenu keeps those two to itself.
  GameMenu::ButtonDepress(id);
}

// --- InGameMenu ---

InGameMenu::InGameMenu(Stage::ButtonListener* listener, InGameMenuHost* host)
    : GameMenuWithSubMenus(listener), host_(host) {
  const int x = CentreX();
  AddMenuButton(kMenuIdContinue, "IMAGE_BUTTON_BIG", CommonString("BUTTON_CONTINUE_GAME"), x, MenuY(150));
  AddMenuButton(kMenuIdMainMenu, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_MAIN_MENU"), x, MenuY(245));
  AddMenuButton(kMenuIdOptions, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_OPTIONS"), x, MenuY(335));
  AddMenuButton(kMenuIdAchievements, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_ACHIEVEMENTS"), x,
                MenuY(425));
  AddMenuButton(kMenuIdGoal, "IMAGE_BUTTON_MIDLE", CommonString("BUTTON_GOAL"), x, MenuY(515))
      ->disabledImage = MenuImage("IMAGE_BUTTON_MIDLE_DIS");
  // The cheat name acts only in developer mode. Its entries stand above
  // Continue and below Goal, but for Minigames: above Continue, on the left,
  // it would lie over the heads-up display's Menu button in the top-left
  // corner, so it stands beside Continue. The name is read from the profile
  // as handed out for change, so the profile counts as changed and the next
  // save writes it.
  if (EditCurrentProfile().name == kCheatProfileName && IsDeveloperMode()) {
    const int left = ScreenSize::X(160);
    const struct {
      int id;
      const char* label;
      int x, y;
    } entries[] = {
        {kMenuIdCompleteLevel, "Complete level", x, MenuY(605)},
        {kMenuIdShowObjects, "Show objects", ScreenSize::X(738), MenuY(50)},
        {kMenuIdLevelList, "Level list", ScreenSize::X(738), MenuY(-40)},
        {kMenuIdMinigames, "Minigames", left, MenuY(150)},
        {kMenuIdResetAchievements, "Reset Achievements", ScreenSize::X(286), MenuY(50)},
    };
    for (const auto& entry : entries) {
      PSButtonWidget* button = AddMenuButton(entry.id, "IMAGE_BUTTON_MIDLE", entry.label, entry.x, entry.y);
      // Each takes the middle buttons' one face. The demo's holds every one
      // of these labels in the menu font but "Reset Achievements", which
      // needs a face 172 wide: a middle face that wide would leave Minigames
      // no place on a phone's screen (beside the menu's column no side is
      // that wide, and right of the Menu button the top row has room for one
      // such face, Level list's, not for a second). A label too wide for its
      // face takes the smaller information font.
      Stage::Font* font = button->labelFont;
      // A face 160 wide leaves 160 - 2 * 4 = 152: a label of 152 keeps its font, one of 153 gets
      // the smaller one.
      if (font != nullptr && font->StringWidth(entry.label) > button->GetWidth() - 2 * kDeveloperLabelRim)
        button->SetFonts(MenuFont("FONT_MENU_INFORMATION"), nullptr);
    }
  }
  auto* options = new OptionsMenu(this, true);
  subMenus_.emplace_back(options);
  options_ = options;
}

InGameMenu::~InGameMenu() {
  DetachAndDelete(exitDialog_);
}

void InGameMenu::Show(Stage::WidgetContainer* parent) {
  GameMenu::Show(parent);
  GameTrace("window: in-game menu");
  if (host_ == nullptr) return;
  // While this menu is up the host's own menu buttons are off; Hide turns them on again, so the
  // two calls must stay paired.
  host_->SetMenuButtonsEnabled(false);
  // Asked anew each time the menu is shown, so the button follows the current goal: with an empty
  // text it is disabled.
  if (PSButtonWidget* goal = FindButton(kMenuIdGoal)) goal->SetDisabled(host_->GetGoalText().empty());
}

void InGameMenu::Hide(Stage::WidgetContainer* parent) {
  GameMenuWithSubMenus::Hide(parent);
  if (host_ != nullptr) host_->SetMenuButtonsEnabled(true);
}

void InGameMenu::ButtonDepress(int id) {
  Stage::WidgetContainer* root = MenuRoot();
  GameApp* app = GameApp::Get();
  // Entries that return here have either dealt with the menu themselves or left it to the
  // listener; those that break are the debug ones and go on to CloseMenu.
  switch (id) {
    case kMenuIdExitCancel:
    case kMenuIdExitYes:
      // The exit question is still inside its own handler: it is freed later.
      DetachAndSafeDelete(exitDialog_);
      // Set to null at once, so that the next Main Menu press makes a new dialog and the
      // destructor does not delete this one again.
      exitDialog_ = nullptr;
      GameMenu::ButtonDepress(id);
      return;
    case kMenuIdMainMenu:
      Hide(root);
      if (exitDialog_ == nullptr) exitDialog_ = new ExitMainMenuDialog(this);
      if (root != nullptr) root->AddWidget(exitDialog_);
      return;
    case kMenuIdAchievements:
      Hide(root);
      if (Stage::Widget* window = host_ != nullptr ? host_->GetAchievementsWindow() : nullptr) {
        if (root != nullptr) root->AddWidget(window);
      }
      return;
    case kMenuIdGoal:
      // The menu steps aside as it does for the achievements, so that its
      // buttons do not show around the window; closing the window brings it back.
      if (Stage::Widget* window = host_ != nullptr ? host_->GetGoalWindow() : nullptr) {
        // Hidden only once there is a window; without one the menu stays as it was.
        Hide(root);
        if (root != nullptr) root->AddWidget(window);
      }
      return;
    case kMenuIdOptions:
      ShowSubMenu(options_, root);
      return;
    case kMenuIdBack:
      ShowMain(root);
      return;
    case kMenuIdCompleteLevel:
      if (app != nullptr) app->CompleteActiveBoard();
      break;
    case kMenuIdMinigames:
      if (host_ != nullptr) host_->OpenFirstPopup();
      break;
    case kMenuIdShowObjects:
      if (app != nullptr) {
        app->showObjectOutlines = !app->showObjectOutlines;
        app->showFrameRate = !app->showFrameRate;
      }
      break;
    case kMenuIdLevelList:
      // The one entry both opens the list and closes it again.
      if (app != nullptr) app->ShowLevelsList(!app->IsLevelsListShown());
      break;
    case kMenuIdResetAchievements:
      if (host_ != nullptr) host_->ResetAchievements();
      break;
    default:
      GameMenu::ButtonDepress(id);
      return;
  }
  // The debug entries close the menu.
  if (host_ != nullptr) host_->CloseMenu();
}
