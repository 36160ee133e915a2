// The first screen: the publisher logos one after another on white, then the
// loading picture with a progress bar that slides up from the bottom edge
// while the application loads. When the application says loading is over the
// bar slides out and, a quarter of a second later, the screen hands control
// back (the application removes it and starts the intro).
#pragma once

#include <string>

#include "framework/widget.h"
#include "game/app/screen_views.h"
#include "game/app/title_screen_host.h"

namespace Stage {
struct Image;
}

// Logo alpha at a time: fades in over fadeTime, holds until holdEnd, fades
// out until end, 0 afterwards.
int LogoAlpha(float time, float fadeTime, float holdEnd, float end);
// The progress bar's centre y: below the screen at slide 0, in place at 1.
int TitleBarCentreY(int screenHeight, int barBackHeight, float slide, bool retina);
// The filled width of a bar image for a progress in [0, 1].
int ProgressFillWidth(float progress, int barWidth);

class PublisherLogos {
 public:
  // Loads the first logo at once.
  PublisherLogos(TitleScreenHost* host, const std::string& directory, float fadeTime, float holdTime);
  ~PublisherLogos();
  PublisherLogos(const PublisherLogos&) = delete;
  PublisherLogos& operator=(const PublisherLogos&) = delete;

  // The next logo: directory + "/logo" + the digit of the next index.
  void LoadNext();
  // True while a logo is showing.
  bool Update(float dt);
  bool Draw(Stage::Graphics* g);

  int GetAlpha() const { return alpha_; }
  int GetIndex() const { return index_; }
  float GetTime() const { return time_; }
  bool HasImage() const { return image_ != nullptr; }

 private:
  TitleScreenHost* host_;
  Stage::Image* image_ = nullptr;
  std::string directory_;
  std::string path_;
  int index_ = 0;
  float time_ = 0.0f;
  int alpha_ = 0;
  bool drawn_ = false;
  float fadeTime_;
  float holdEnd_;
  float end_;
  std::string traced_;
};

class TitleScreen : public Stage::Widget, public TitleView {
 public:
  static constexpr float kBarSpeed = 4.5f;
  static constexpr float kCloseSpeed = 4.0f;

  explicit TitleScreen(TitleScreenHost* host);

  void AddedToManager(Stage::WidgetManager* manager) override;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  void MouseUp(int x, int y) override;

  Stage::Widget* AsWidget() override { return this; }
  float LogosTime() const override { return logos_.GetTime(); }
  // Set by the application when loading has completed (both together).
  void SetClosing() override {
    closing_ = true;
    logosDone_ = true;
  }

  // The filled width of a bar image of that width for the application's progress.
  int ProgressFill(int barWidth) const { return ProgressFillWidth(host_->TitleLoadingProgress(), barWidth); }

  bool IsClosing() const { return closing_; }
  bool AreLogosDone() const { return logosDone_; }
  float GetBarSlide() const { return barSlide_; }
  float GetCloseDelay() const { return closeDelay_; }
  const PublisherLogos& GetLogos() const { return logos_; }

 private:
  TitleScreenHost* host_;
  PublisherLogos logos_;
  bool logosDone_ = false;
  bool closing_ = false;
  float barSlide_ = 0.0f;
  float closeDelay_ = 1.5f;
  bool tracedBar_ = false;
  bool tracedFull_ = false;
};
