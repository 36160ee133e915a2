// The full-screen widget behind the main menu: the animated board of
// "res/mainmenu", a particle emitter that follows the finger and wanders when
// it is left alone, the player's name on its plate and the main menu's
// buttons. It fades in from black, opens the windows the menu asks for
// (profiles, new-game confirmation, difficulty choice, credits) and fades out
// to black when play starts, after which it leaves and the game goes on.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/vector.h"
#include "game/app/screen_views.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/difficulty.h"
#include "game/screens/menus.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/profile_dialog.h"

namespace Stage {
class WidgetManager;
}

class AnimaInfo;
class MEBoardInfo;
class CreditsScreen;

// What the screen needs of the application; the default one is the running
// GameApp (tests give their own).
class MainScreenHost {
 public:
  virtual ~MainScreenHost() = default;
  virtual Stage::WidgetManager* Manager() = 0;
  // The scene group the application draws under the widgets.
  virtual Orix::SGxVecGroup* SceneGroup() = 0;
  virtual const Orix::particle_system_definition* ParticleSystem(const std::string& id) = 0;
  // The scene node of a board animation, or null when it cannot be shown.
  virtual Orix::SGxNode* AnimaNode(const AnimaInfo& /*anima*/) { return nullptr; }
  virtual void PlayMenuMusic() = 0;
  virtual bool AreAllScenesCompleted() = 0;
  virtual void SyncProfileWithGameStructure() = 0;
  virtual bool HasProfiles() = 0;
  virtual void SafeDelete(Stage::Widget* widget) = 0;
  // The fade-out has ended: the host takes the screen out of the manager,
  // hands it to the safe-delete list, forgets it and starts the next scene.
  virtual void LeaveMainScreen() = 0;
  // Asks the system to open the address; true when something opened it.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Another player was chosen: what was drawn over the level for the last one goes.
  virtual void ClearLevelOverlay() {}
};

// The running application as host.
MainScreenHost& DefaultMainScreenHost();

// Where the screen puts things, from the logical screen size.
struct MainScreenLayout {
  static MainScreenLayout For(int width, int height, int menuOffsetY);
  Vector2 cursorHome;          // where the emitter goes first
  int plateX = 0, plateY = 0;  // the name plate's centre
  float nameX = 0.0f, nameBaseline = 0.0f;
  // The area the idle emitter wanders in: [left, left + spanX) x [top, top + spanY).
  int wanderLeft = 0, wanderTop = 0, wanderSpanX = 0, wanderSpanY = 0;
};

// The store page of the sibling product: the property "SiblingProductURL",
// or the built-in address.
std::string SiblingProductUrl();

class MainScreen : public PSOwnerWidget,
                   public ButtonListenerSoundable,
                   public ProfileDialogOwner,
                   public NewGameDialogOwner,
                   public ChooseDifficultyOwner,
                   public MainMenuView {
 public:
  enum State : int { kSetUp = 0, kFadingIn = 1, kActive = 2, kFadingOut = 3, kFinished = 4 };
  static constexpr float kFadeDuration = 1.2f;
  static constexpr float kIdleWander = 2.0f;
  static constexpr int kBurstCount = 80;

  explicit MainScreen(MainScreenHost& host = DefaultMainScreenHost());
  ~MainScreen() override;
  MainScreen(const MainScreen&) = delete;
  MainScreen& operator=(const MainScreen&) = delete;

  void AddedToManager(Stage::WidgetManager* manager) override;
  void RemovedFromManager(Stage::WidgetManager* manager) override;
  void Update() override;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  void DrawOverlay(Stage::Graphics* g) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;

  using ButtonListenerSoundable::ButtonPress;
  void ButtonDepress(int id) override;

  void SetState(int state);
  // Shows or takes away the social login button, only on a change; answers on.
  static bool ShowSocialButton(bool on);
  static bool IsSocialButtonShown();

  void ShowNewGameDialog();
  void ShowChooseDifficulty();
  void ShowProfile(bool newPlayer);
  void OnProfileClosed() override;
  void ProfileButtonPress(int id) override { ButtonListenerSoundable::ButtonPress(id); }
  void ProfilePointerMoved(int x, int y) override { MouseMove(x, y); }
  void SyncProfileWithGameStructure() override;
  void ProfileSwitched() override { host_.ClearLevelOverlay(); }
  void OnNewGameDialogClosed(bool confirmed) override;
  // The new-game question's buttons click as the menu's do.
  void NewGameButtonPress(int id) override { ButtonListenerSoundable::ButtonPress(id); }
  void OnChooseDifficultyClosed(bool cancelled) override;

  int GetState() const { return state_; }
  Stage::Widget* AsWidget() override { return this; }
  bool IsActive() const override { return state_ == kActive; }
  float GetFade() const { return fade_; }
  MainMenu* GetMenu() const { return menu_.get(); }
  Profile* GetProfileDialog() const { return profileDialog_; }
  NewGameDialog* GetNewGameDialog() const { return newGameDialog_; }
  CChooseDifficulty* GetDifficultyDialog() const { return difficultyDialog_; }
  CreditsScreen* GetCreditsScreen() const { return creditsScreen_; }
  Orix::SGxVecGroup* GetSceneRoot() const { return sceneRoot_.get(); }
  Orix::SGxPSys* GetCursorEmitter() const { return cursorEmitter_.get(); }
  Vector2 GetCursorTarget() const { return cursorTarget_; }
  float GetIdleTime() const { return idleTime_; }
  bool AreAllScenesCompletedCached() const { return allScenesCompleted_; }

 private:
  void BuildScene(const MEBoardInfo& board);
  void UpdateCursor(float dt);
  bool AnyWindowOpen() const;
  void ShowMenu();
  void HideMenu();

  MainScreenHost& host_;
  MainScreenLayout layout_;
  int state_ = kSetUp;
  bool allScenesCompleted_ = false;
  float fade_ = kFadeDuration;
  float fadeDuration_ = kFadeDuration;
  Vector2 cursorTarget_;
  Vector2 cursorHome_;
  float idleTime_ = 0.0f;
  boost::intrusive_ptr<Orix::SGxPSys> cursorEmitter_;
  boost::intrusive_ptr<Orix::SGxVecGroup> sceneRoot_;
  boost::intrusive_ptr<Orix::SGxVecGroup> particles_;
  boost::intrusive_ptr<MainMenu> menu_;
  CreditsScreen* creditsScreen_ = nullptr;
  Profile* profileDialog_ = nullptr;
  NewGameDialog* newGameDialog_ = nullptr;
  CChooseDifficulty* difficultyDialog_ = nullptr;
  bool pendingGameCenterSync_ = false;
  bool moreGamesFullyShown_ = false;  // as last traced
};
