// The screens as the application drives them. The screens library makes them
// and installs its ScreenMaker at start-up (InstallScreens); the application
// keeps each screen through its view here and never includes a screen's own
// header, so the dependency runs one way: screens on the application.
#pragma once

#include <memory>
#include <string>

class LocationLoadingThread;
class MusicManager;
class MusicTrack;
class ResourceManager;
class TitleScreenHost;
class WindowFrames;

namespace Stage {
class MusicInterface;
class Widget;
}  // namespace Stage

// Every view is also its screen's widget: the application adds, removes and
// deletes it through AsWidget(); deleting the view deletes the screen.
class ScreenView {
 public:
  virtual ~ScreenView() = default;
  virtual Stage::Widget* AsWidget() = 0;
};

class TitleView : public ScreenView {
 public:
  // Seconds the publisher logos have been shown.
  virtual float LogosTime() const = 0;
  // Loading is over: the bar slides out and the screen hands control back.
  virtual void SetClosing() = 0;
};

class CutSceneView : public ScreenView {
 public:
  virtual const std::string& SceneName() const = 0;
  // The scene's music track, empty when it has none.
  virtual std::string MusicName() const = 0;
  virtual bool IsRunning() const = 0;
  // The board may end once it is ready (a location being loaded holds it).
  virtual void SetReady(bool ready) = 0;
  virtual void PausePlayer(bool pause) = 0;
  // Seconds shown so far.
  virtual float ShownTime() const = 0;
};

class MainMenuView : public ScreenView {
 public:
  // Faded in and taking touches.
  virtual bool IsActive() const = 0;
};

class LoadingView : public ScreenView {
 public:
  // The location's task has run to its end.
  virtual bool IsDone() const = 0;
};

// A message the player closes with its button (save_notices.h).
class MessageView : public ScreenView {
 public:
  virtual bool IsClosed() const = 0;
};

// The menu and scene music.
class GameMusic {
 public:
  virtual ~GameMusic() = default;
  // The music interface's frame step (the application does not run it again).
  virtual void Update() = 0;
  // Fades the menu music in unless it plays already.
  virtual void PlayMenuMusic(bool loop) = 0;
  virtual void FadeOutAll() = 0;
  // Fades a scene's track in unless it plays already; an empty name does nothing.
  virtual void StartSceneMusic(const std::string& name) = 0;
  // The scene's track, when there is one, fades out and stops.
  virtual void FadeOutSceneMusic() = 0;
  // A found object's own music: once the current track has ended (or there
  // is none), it becomes the current track and fades in, played once.
  virtual void PlaySolvedMusic(MusicTrack* track) = 0;
  virtual MusicManager* GetManager() = 0;
};

class ScreenMaker {
 public:
  virtual ~ScreenMaker() = default;
  virtual TitleView* MakeTitle(TitleScreenHost* host) = 0;
  virtual CutSceneView* MakeCutScene(const std::string& name, bool autoContinue, float time) = 0;
  virtual MainMenuView* MakeMainMenu() = 0;
  virtual LoadingView* MakeLoading(const std::shared_ptr<LocationLoadingThread>& loader) = 0;
  virtual std::unique_ptr<GameMusic> MakeMusic(Stage::MusicInterface* music) = 0;
  virtual std::shared_ptr<WindowFrames> MakeWindowFrames(ResourceManager& resources) = 0;
  // The text of the "STR_COMMON" table under the key; null when the screens
  // cannot show messages.
  virtual MessageView* MakeMessage(const std::string& /*textKey*/) { return nullptr; }
};
