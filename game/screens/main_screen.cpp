/*
 * Drives the main menu screen as a small state machine that UpdateF steps: set-up, fade in,
 * active, fade out, finished. The constructor builds the scene; AddedToManager hangs it in the
 * application's scene group and resets the fade, and the first UpdateF then shows the menu or,
 * when there is no profile, the profile window. Button events reach ButtonDepress through the
 * menu; it hides the menu before it opens a window, and the window's closing handler brings the
 * menu back or leads on towards the game. Widgets, scene nodes and deferred deletion are reached
 * through host_, which must outlive the screen.
 */
#include "game/screens/main_screen.h"

#include <algorithm>

#include "crossad/front.h"
#include "crossad/usage_log.h"
#include "game/app/achievement_feed.h"
#include "game/app/achievement_manager.h"
#include "game/app/game_service.h"
#include "game/app/social_glue.h"
#include "engine/app_props.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_context.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/log.h"
#include "framework/more_games.h"
#include "framework/random.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "game/screens/board_description.h"
#include "game/screens/credits_screen.h"
#include "game/screens/sprite_anima.h"
#include "platform/kd_uikit.h"

namespace {

constexpr char kBoardDirectory[] = "res/mainmenu";
constexpr char kCursorEmitterId[] = "PS_MOUSE_CURSOR";
constexpr char kSiblingUrlProperty[] = "SiblingProductURL";
// Within this many points on both axes the emitter counts as arrived.
constexpr int kArrivedDistance = 29;

// Shared by every MainScreen, because ShowSocialButton is static: it remembers the last request,
// so the network library is called only when the request changes.
bool socialButtonShown = false;

// The social network's login button at (x, y) points, or none.
void ShowSocialLoginButton(bool on, int x, int y) {
  if (on) {
    socialShowButton(x, y);
  } else {
    socialHideButton();
  }
}
// The game service's first actions once a player exists: signing in and
// the report of every achievement.
void StartGameServiceSync() {
  gameServiceAuthenticate();
  AchievementManager::SyncGameService();
}

// The dialogs stay in the widget manager when the screen leaves it: each is
// taken out of its parent before it is deleted, so no container keeps a
// pointer to a deleted widget.
template <class W>
void DeleteWindow(W*& window) {
  if (window == nullptr) return;
  if (Stage::WidgetContainer* parent = window->GetParent()) parent->RemoveWidget(window);
  delete window;
  window = nullptr;
}

// Each comparison counts as 0 or 1, so the result is -1, 0 or 1: for -3.5 it is 0 - 1 = -1. Zero
// matches only zero.
int Sign(float value) {
  return (value > 0.0f) - (value < 0.0f);
}

class AppMainScreenHost : public MainScreenHost {
 public:
  Stage::WidgetManager* Manager() override { return GameApp::Get()->GetWidgetManager(); }
  Orix::SGxVecGroup* SceneGroup() override { return GameApp::Get()->GetUnderGroup(); }
  const Orix::particle_system_definition* ParticleSystem(const std::string& id) override {
    ResourceManager* resources = GameApp::Get()->GetResourceManager();
    return resources != nullptr ? resources->GetParticleSystem(id) : nullptr;
  }
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima) override { return new SpriteAnima(anima, nullptr); }
  void PlayMenuMusic() override { GameApp::Get()->PlayMenuMusic(true); }
  bool AreAllScenesCompleted() override { return GameApp::Get()->AreAllScenesCompleted(); }
  void SyncProfileWithGameStructure() override { GameApp::Get()->SyncProfileWithGameStructure(); }
  bool HasProfiles() override { return ::HasProfiles(); }
  void SafeDelete(Stage::Widget* widget) override { GameApp::Get()->SafeDeleteWidget(widget); }
  void LeaveMainScreen() override {
    GameApp* app = GameApp::Get();
    app->CloseMainScreen();
    app->GoToNextScene();
  }
  bool OpenUrl(const std::string& url) override { return systemOpenURL(url.c_str()) == 0; }
  void ClearLevelOverlay() override { GameApp::Get()->showLevelOverlay = false; }
};

}  // namespace

MainScreenHost& DefaultMainScreenHost() {
  static AppMainScreenHost host;
  return host;
}

MainScreenLayout MainScreenLayout::For(int width, int height, int menuOffsetY) {
  MainScreenLayout layout;
  // The product is formed before the division: dividing the width by the design width first would
  // give 0 on a screen narrower than the design. Results round down.
  auto x = [width](int a) { return width * a / ScreenSize::kDesignWidth; };
  auto y = [height](int b) { return height * b / ScreenSize::kDesignHeight; };
  layout.cursorHome = Vector2(static_cast<float>(x(575)), static_cast<float>(y(150)));
  layout.plateX = width / 2;
  layout.plateY = y(243) + menuOffsetY;
  layout.nameX = static_cast<float>(width) * 512.0f / 1024.0f;
  layout.nameBaseline = static_cast<float>(height) * 254.0f / 768.0f + static_cast<float>(menuOffsetY);
  layout.wanderLeft = x(150);
  layout.wanderTop = y(150);
  layout.wanderSpanX = x(724);
  layout.wanderSpanY = y(468);
  return layout;
}

// The store page comes from the content's properties; empty when they name none.
std::string SiblingProductUrl() {
  const std::string* url = AppProperties != nullptr ? AppProperties->GetString(kSiblingUrlProperty) : nullptr;
  return url != nullptr ? *url : std::string();
}

MainScreen::MainScreen(MainScreenHost& host)
    : host_(host), layout_(MainScreenLayout::For(ScreenSize::width, ScreenSize::height, MenuOffsetY)) {
  cursorTarget_ = cursorHome_ = layout_.cursorHome;
  // The menu must exist before SetState below, which writes the disabled flag into its buttons;
  // they then stay off until the fade in has ended.
  menu_.reset(new MainMenu(this));
  MEBoardInfo board;
  board.Read(kBoardDirectory);  // a board that cannot be read leaves the scene bare
  BuildScene(board);
  SetState(kSetUp);
  allScenesCompleted_ = host_.AreAllScenesCompleted();
  SetAlwaysHit(true);
}

// Windows closed earlier have left null in their members, so only those still open are deleted
// here. They were given this screen to report to and so must not outlive it.
MainScreen::~MainScreen() {
  menu_.reset();
  DeleteWindow(creditsScreen_);
  DeleteWindow(profileDialog_);
  DeleteWindow(newGameDialog_);
  DeleteWindow(difficultyDialog_);
  cursorEmitter_.reset();
  particles_.reset();
  sceneRoot_.reset();
}

void MainScreen::BuildScene(const MEBoardInfo& board) {
  sceneRoot_.reset(new Orix::SGxVecGroup);
  for (const boost::intrusive_ptr<AnimaInfo>& anima : board.GetAnimas()) {
    if (Orix::SGxNode* node = host_.AnimaNode(*anima)) sceneRoot_->Add(node);
  }
  particles_.reset(new Orix::SGxVecGroup);
  sceneRoot_->Add(particles_.get());
  for (const BoardPart& part : board.GetParts()) {
    PlaceBoardPart(*particles_, host_.ParticleSystem(part.id), part);
  }
  // Without the cursor effect the screen runs without it.
  cursorEmitter_.reset(Orix::SGxPSys::Create(*particles_, host_.ParticleSystem(kCursorEmitterId),
                                             Vector2(512.0f, -200.0f), -100.0f, Vector2(0.0f, 0.0f)));
}

// The menu's buttons work only in kActive, so a press during either fade cannot start a second
// action.
void MainScreen::SetState(int state) {
  state_ = state;
  if (!menu_) return;
  // Written directly: enabling through SetDisabled would replay the last
  // pointer position, and the button under the last touch would light up
  // and sound as the menu comes alive.
  for (PSButtonWidget* button : menu_->GetButtons()) button->WriteDisabledFlag(state != kActive);
}

bool MainScreen::ShowSocialButton(bool on) {
  if (on != socialButtonShown) {
    ShowSocialLoginButton(on, 44, 305);
    socialButtonShown = on;
  }
  // The answer is the request itself, not whether anything changed: UpdateF uses it as the
  // condition for the feed on every active frame.
  return on;
}

bool MainScreen::IsSocialButtonShown() {
  return socialButtonShown;
}

void MainScreen::ShowMenu() {
  // The buttons go straight into the manager, not into this screen, so taking the screen away does
  // not remove them: RemovedFromManager has to call HideMenu.
  menu_->Show(host_.Manager());
}

void MainScreen::HideMenu() {
  menu_->Hide(host_.Manager());
}

bool MainScreen::AnyWindowOpen() const {
  // The four pointers double as the open flags, so each closing handler must set its own to null
  // or the name plate stays hidden.
  return creditsScreen_ || profileDialog_ || newGameDialog_ || difficultyDialog_;
}

void MainScreen::ShowNewGameDialog() {
  HideMenu();
  CMoreGames::Destroy();
  newGameDialog_ = new NewGameDialog(this);
  host_.Manager()->AddWidget(newGameDialog_);
}

void MainScreen::ShowChooseDifficulty() {
  HideMenu();
  difficultyDialog_ = new CChooseDifficulty(this);
  host_.Manager()->AddWidget(difficultyDialog_);
  GameTrace("window: difficulty");
}

void MainScreen::ShowProfile(bool newPlayer) {
  HideMenu();
  profileDialog_ = new Profile(this);
  host_.Manager()->AddWidget(profileDialog_);
  if (newPlayer) profileDialog_->BeginNewPlayer();
  GameTrace("window: profile%s", newPlayer ? " (new player)" : "");
}

void MainScreen::OnProfileClosed() {
  ShowMenu();
  if (profileDialog_) {
    host_.Manager()->RemoveWidget(profileDialog_);
    // The dialog reports its own closing, so it may still be running: the host frees it later.
    host_.SafeDelete(profileDialog_);
    profileDialog_ = nullptr;
  }
  allScenesCompleted_ = host_.AreAllScenesCompleted();
  GameTrace("window: profile closed, player %s", CurrentProfileName().c_str());
}

void MainScreen::SyncProfileWithGameStructure() {
  host_.SyncProfileWithGameStructure();
}

void MainScreen::OnNewGameDialogClosed(bool confirmed) {
  if (newGameDialog_) {
    host_.Manager()->RemoveWidget(newGameDialog_);
    host_.SafeDelete(newGameDialog_);
    newGameDialog_ = nullptr;
  }
  if (!confirmed) {
    ShowMenu();
    CMoreGames::Create();
    ShowSocialButton(true);
    return;
  }
  // A copy is taken because the profile it comes from is deleted next, and the same name is then
  // selected again so that the player starts over.
  const std::string name = CurrentProfileName();
  DeleteProfileAndSave(name);
  SelectProfileAndReload(name);
  // Cleared by hand, or the next Play would ask the new-game question again.
  allScenesCompleted_ = false;
  host_.SyncProfileWithGameStructure();
  ShowChooseDifficulty();
}

void MainScreen::OnChooseDifficultyClosed(bool cancelled) {
  // The menu returns even after a choice: it stays in view, its buttons disabled by SetState,
  // while the screen fades, and UpdateF hides it at the end.
  ShowMenu();
  if (difficultyDialog_) {
    host_.Manager()->RemoveWidget(difficultyDialog_);
    host_.SafeDelete(difficultyDialog_);
    difficultyDialog_ = nullptr;
  }
  if (!cancelled) SetState(kFadingOut);
  GameTrace("window: difficulty closed, %s", cancelled ? "cancelled" : "chosen");
}

void MainScreen::ButtonDepress(int id) {
  GameTrace("menu: button %d", id);
  switch (id) {
    case kMenuIdPlay:
      // Play has three outcomes, tried in this order: a finished game asks about starting again, a
      // difficulty of -1 means none is chosen yet and asks for one, and otherwise the fade out
      // begins.
      if (allScenesCompleted_) {
        ShowNewGameDialog();
      } else if (CurrentProfile().difficulty == -1) {
        ShowChooseDifficulty();
      } else {
        SetState(kFadingOut);
      }
      break;
    case kMenuIdTellAFriend:
      crossad::TellAFriend();
      break;
    case kMenuIdCredits:
      if (creditsScreen_) break;
      HideMenu();
      creditsScreen_ = new CreditsScreen(this);
      // The credits are a child of this screen, unlike the other windows, which go into the
      // manager; they must therefore be taken out with this screen's own RemoveWidget.
      AddWidget(creditsScreen_);
      GameTrace("window: credits");
      break;
    case kMenuIdProfiles:
      ShowProfile(false);
      break;
    case kMenuIdSiblingProduct: {
      const std::string url = SiblingProductUrl();
      if (url.empty()) {
        Stage::Log("[menu] no store address: the property %s is not set\n", kSiblingUrlProperty);
        break;
      }
      // The usage log tells of pages the player was shown.
      if (host_.OpenUrl(url)) crossad::Report("sys('%s')\n", url.c_str());
      break;
    }
    case kMenuIdCreditsBack:
      ShowMenu();
      if (creditsScreen_) {
        RemoveWidget(creditsScreen_);
        host_.SafeDelete(creditsScreen_);
        creditsScreen_ = nullptr;
      }
      break;
    default:
      break;
  }
}

void MainScreen::AddedToManager(Stage::WidgetManager* manager) {
  PSOwnerWidget::AddedToManager(manager);
  Orix::SGxVecGroup* group = host_.SceneGroup();
  if (group) {
    group->RemoveAll();
    group->Add(sceneRoot_.get());
  }
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
  host_.PlayMenuMusic();
  fade_ = 0.0f;
  cursorTarget_ = cursorHome_;
  idleTime_ = 0.0f;
  manager->DisableWidget(this);
  // The service is not contacted here: UpdateF waits until a profile exists, which on a first run
  // is after the profile window has made one.
  pendingGameCenterSync_ = true;
}

void MainScreen::RemovedFromManager(Stage::WidgetManager* manager) {
  if (Orix::SGxVecGroup* group = host_.SceneGroup()) group->RemoveAll();
  HideMenu();
  // Only the link is cut: the pointer stays set, and the destructor frees the window.
  if (creditsScreen_) RemoveWidget(creditsScreen_);
  RemoveAllWidgets(false, false);
  CMoreGames::Destroy();
  ShowSocialButton(false);
  PSOwnerWidget::RemovedFromManager(manager);
}

void MainScreen::Update() {
  PSOwnerWidget::Update();
  MarkDirty();
}

void MainScreen::UpdateF(float elapsed) {
  // Times in this class are in units of 100 elapsed: the fade of 1.2 takes 120 elapsed units, and
  // wandering starts after more than 200 of rest.
  const float dt = elapsed * 0.01f;
  if (pendingGameCenterSync_ && host_.HasProfiles()) {
    pendingGameCenterSync_ = false;
    StartGameServiceSync();
  }
  const bool needsProfile = !host_.HasProfiles() && profileDialog_ == nullptr;

  switch (state_) {
    case kSetUp:
      fade_ = 0.0f;
      SetState(kFadingIn);
      host_.SyncProfileWithGameStructure();
      if (needsProfile) {
        ShowProfile(true);
      } else {
        ShowMenu();
      }
      break;
    case kFadingIn:
      // Clamping lands exactly on the bound, which lets the next line compare floats for equality:
      // 1.19 + 0.02 becomes 1.2, not 1.21.
      fade_ = std::clamp(fade_ + dt, 0.0f, fadeDuration_);
      if (fade_ == fadeDuration_) {
        SetState(kActive);
        GameTrace("menu: active");
        CMoreGames::Create();
        ShowSocialButton(true);
      }
      break;
    case kFadingOut:
      CMoreGames::Destroy();
      ShowSocialButton(false);
      fade_ = std::clamp(fade_ - dt, 0.0f, fadeDuration_);
      if (fade_ == 0.0f) {
        SetState(kFinished);
        HideMenu();
        // The host takes the screen out and safe-deletes it: nothing of it is used afterwards.
        host_.LeaveMainScreen();
        return;
      }
      break;
    default:
      if (ShowSocialButton(!CMoreGames::IsShown())) PostStartedFeed();
      // Engineers' tools wait for the panel's pages on screen (tools/screenshot).
      if (CMoreGames::IsFullyShown() != moreGamesFullyShown_) {
        moreGamesFullyShown_ = !moreGamesFullyShown_;
        GameTrace("menu: more-games panel %s", moreGamesFullyShown_ ? "shown" : "closing");
      }
      break;
  }
  // The particle systems are stepped where they are drawn, in the
  // application's scene group: once a frame, in place.
  UpdateCursor(dt);
  MarkDirty();
}

void MainScreen::UpdateCursor(float dt) {
  if (!cursorEmitter_) return;
  Orix::SGxPSys& emitter = *cursorEmitter_;
  const float dx = cursorTarget_.x - emitter.position.x;
  const float dy = cursorTarget_.y - emitter.position.y;
  const auto arrived = [](float d) {
    return d > -static_cast<float>(kArrivedDistance + 1) && d < static_cast<float>(kArrivedDistance + 1);
  };
  if (arrived(dx) && arrived(dy)) {
    idleTime_ += dt;
    if (idleTime_ > kIdleWander) {
      const uint32_t r1 = Stage::Rand();
      const uint32_t r2 = Stage::Rand();
      // A new target is chosen only while the emitter is moving towards the old one on both axes.
      // With dx = 10 and a velocity of -5 the signs differ, so it swings on and a later frame
      // tries again.
      if (Sign(dx) == Sign(emitter.velocity.x) && Sign(dy) == Sign(emitter.velocity.y)) {
        // The span is at least 1, so the remainder never divides by zero. With a span of 724 and a
        // left edge of 150, r1 = 1000 gives 276 + 150 = 426.
        cursorTarget_.x = static_cast<float>(r1 % static_cast<uint32_t>(std::max(layout_.wanderSpanX, 1)) +
                                             static_cast<uint32_t>(layout_.wanderLeft));
        cursorTarget_.y = static_cast<float>(r2 % static_cast<uint32_t>(std::max(layout_.wanderSpanY, 1)) +
                                             static_cast<uint32_t>(layout_.wanderTop));
        const Vector2 size = emitter.GetEmitterSize();
        emitter.SetEmitterSize(size.x * 2.0f, size.y * 2.0f);
        emitter.Emit(kBurstCount, dt, emitter.position, Vector2(0.0f, 0.0f), 0.0f);
        emitter.SetEmitterSize(size.x, size.y);
      }
    }
  }
  // Idle time is not reset when a target is chosen, so wandering lasts until MouseMove.
  const bool wandering = idleTime_ > kIdleWander;
  const float a = wandering ? 0.2f : 0.8f;
  const float b = wandering ? 0.99f : 0.69f;
  // Each frame keeps a share b of the old velocity and adds a share a of the distance. From rest,
  // 100 away, following gives 80 and wandering 20; wandering also keeps 0.99 of its speed, so it
  // drifts and overshoots.
  emitter.velocity.x = b * emitter.velocity.x + a * dx;
  emitter.velocity.y = b * emitter.velocity.y + a * dy;
}

void MainScreen::Draw(Stage::Graphics* g) {
  if (!AnyWindowOpen()) {
    if (Stage::Image* plate = SharedIds.profileFrameSmall) {
      g->DrawImage(plate, layout_.plateX - Stage::Image::GetCelWidth(plate) / 2,
                   layout_.plateY - Stage::Image::GetCelHeight(plate) / 2);
    }
    const std::string name = CurrentProfileName();
    Stage::Font* font = MenuFont("FONT_MENU_PLAYER_NAME_BIG");
    if (font && name != ProfileStore::kDeveloperName) {
      const float width = static_cast<float>(font->StringWidth(name));
      font->DrawString(g, layout_.nameX - width / 2.0f, layout_.nameBaseline, name, g->GetColor(),
                       {0, 0, ScreenSize::width, ScreenSize::height});
    }
  }
  DeferOverlay(1);
}

void MainScreen::DrawOverlay(Stage::Graphics* g) {
  // Black covers everything at fade 0 and nothing at the full duration; at 0.3 of 1.2 the alpha is
  // 255 - 63.75, cut to 191.
  const int alpha = static_cast<int>(255.0f - 255.0f * fade_ / fadeDuration_);
  g->SetDrawMode(0);
  g->SetColor(Color(0, 0, 0, std::clamp(alpha, 0, 255)));
  g->FillRect(0, 0, ScreenSize::width, ScreenSize::height);
}

void MainScreen::MouseMove(int x, int y) {
  // The emitter aims a little right of and below the pointer: (100, 100) gives (118, 120).
  // Resetting the idle time ends any wandering at once.
  cursorTarget_ = Vector2(static_cast<float>(x + 18), static_cast<float>(y + 20));
  idleTime_ = 0.0f;
}

void MainScreen::MouseDrag(int x, int y) {
  MouseMove(x, y);
}
