/*
 * Runs the start-up screen: a chain of logos, then a loading bar made from the host's pictures.
 * UpdateF hands the time to PublisherLogos first and goes on to the bar once Update reports no
 * logo left, while Draw paints the logos last, over the loading picture. Closing is a countdown in
 * UpdateF: the bar slides out, the delay runs down to 0, and the next update calls the host.
 */
#include "game/screens/title_screen.h"

#include <algorithm>
#include <cmath>

#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/transform.h"
#include "framework/widget_manager.h"
#include "game/app/game_trace.h"
#include "game/app/screen_size.h"

namespace {

constexpr char kLogoDirectory[] = "res/publisher";
constexpr float kLogoFadeTime = 0.7f;
constexpr float kLogoHoldTime = 2.0f;

float Clamp01(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

// With a fade of 0.7, a hold end of 2.7 and an end of 3.4, time 0.35 gives 127, 1.0 gives 255 and
// 3.4 gives 0. The fade-out divides by fadeTime too, so end must lie one fadeTime after holdEnd to
// start it at 255.
int LogoAlpha(float time, float fadeTime, float holdEnd, float end) {
  if (time < fadeTime) return static_cast<int>(time / fadeTime * 255.0f);
  if (time < holdEnd) return 255;
  if (time < end) return static_cast<int>((end - time) / fadeTime * 255.0f);
  return 0;
}

// On a screen 768 high with a back 60 high, slide 0 gives 798, so the top edge just touches the
// bottom of the screen. At slide 1 the half height cancels out, leaving 753, or 738 on retina.
int TitleBarCentreY(int screenHeight, int barBackHeight, float slide, bool retina) {
  const float k = retina ? -30.0f : -15.0f;
  const float half = static_cast<float>(barBackHeight) / 2.0f;
  return static_cast<int>(std::lround(static_cast<float>(screenHeight) + half + (k - half) * slide));
}

int ProgressFillWidth(float progress, int barWidth) {
  return static_cast<int>(Clamp01(progress) * static_cast<float>(barWidth));
}

// --- logos ------------------------------------------------------------------

PublisherLogos::PublisherLogos(TitleScreenHost* host, const std::string& directory, float fadeTime,
                               float holdTime)
    : host_(host),
      directory_(directory),
      fadeTime_(fadeTime),
      holdEnd_(fadeTime + holdTime),
      end_(fadeTime + fadeTime + holdTime) {
  LoadNext();
}

PublisherLogos::~PublisherLogos() {
  if (image_) host_->DropImage(image_);
}

// The index goes up before use, so the first path ends in "/logo1". A picture that is not found
// ends the chain, and MouseUp can call this early to skip a logo.
void PublisherLogos::LoadNext() {
  ++index_;
  path_ = directory_ + "/logo" + static_cast<char>(static_cast<unsigned char>('0' + index_));
  Stage::Image* next = host_->TakeImage(path_);
  if (image_) host_->DropImage(image_);
  image_ = next;
  // Without a picture the time starts at 1, already past the title's fade of 0.7, so the next
  // Update sets alpha to 255 and Draw adds no more white.
  time_ = image_ ? 0.0f : 1.0f;
}

bool PublisherLogos::Update(float dt) {
  if (drawn_) host_->SetScreenCursor(0);
  time_ += dt;
  alpha_ = LogoAlpha(time_, fadeTime_, holdEnd_, end_);
  if (!image_) {
    if (time_ >= fadeTime_) alpha_ = 255;
  } else if (time_ > end_) {
    // When this finds no further logo, the same call returns false and the caller goes on to the
    // bar without losing a step.
    LoadNext();
  }
  return image_ != nullptr;
}

bool PublisherLogos::Draw(Stage::Graphics* g) {
  drawn_ = true;
  if (image_) {
    g->SetColor(Color(255, 255, 255, 255));
    g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
    if (alpha_ > 0) {
      if (traced_ != path_) {
        traced_ = path_;
        GameTrace("title: logo %s", path_.c_str());
      }
      const int x = (ScreenSize::width - Stage::Image::GetWidth(image_)) / 2;
      const int y = (ScreenSize::height - Stage::Image::GetHeight(image_)) / 2;
      if (alpha_ < 255) {
        g->PushState();
        g->SetColorizeImages(true);
        g->SetColor(Color(255, 255, 255, alpha_));
        g->DrawImage(image_, x, y);
        g->PopState();
      } else {
        g->DrawImage(image_, x, y);
      }
    }
  } else if (alpha_ < 255) {
    // With no logo left, alpha stands for how far the white has cleared, hence the reversed value.
    g->SetColor(Color(255, 255, 255, 255 - alpha_));
    g->FillRect(0, 0, ScreenSize::kDesignWidth, ScreenSize::kDesignHeight);
  }
  return true;
}

// --- the screen -------------------------------------------------------------

TitleScreen::TitleScreen(TitleScreenHost* host)
    : host_(host), logos_(host, kLogoDirectory, kLogoFadeTime, kLogoHoldTime) {}

void TitleScreen::AddedToManager(Stage::WidgetManager* manager) {
  Stage::Widget::AddedToManager(manager);
  barSlide_ = 0.0f;
  closing_ = false;
  closeDelay_ = 1.5f;
  manager->SetFocus(this);
}

void TitleScreen::MouseUp(int, int) {
  // A press whose touch was cancelled moves no logo on.
  if (Stage::ReleaseEndsACancelledPress()) return;
  logos_.LoadNext();
}

void TitleScreen::UpdateF(float elapsed) {
  const float dt = elapsed * 0.01f;
  if (logos_.Update(dt)) {
    MarkDirty();
    // A logo still showing holds back the closing countdown, even after SetClosing.
    return;
  }
  logosDone_ = true;
  if (closing_) {
    // The exact comparison works because Clamp01 returns exactly 0 at the lower end.
    if (closeDelay_ == 0.0f) {
      // The host takes this screen away; nothing of it is touched afterwards.
      host_->LoadingThreadCompleted();
      return;
    }
    barSlide_ = Clamp01(barSlide_ - kBarSpeed * dt);
    // The delay waits for the bar to be fully out. The clamp cuts its initial 1.5 to 1, which at
    // kCloseSpeed 4 lasts 0.25.
    closeDelay_ = barSlide_ == 0.0f ? Clamp01(closeDelay_ - kCloseSpeed * dt) : Clamp01(closeDelay_);
  } else {
    barSlide_ = Clamp01(barSlide_ + kBarSpeed * dt);
    closeDelay_ = Clamp01(closeDelay_);
  }
  MarkDirty();
}

void TitleScreen::Draw(Stage::Graphics* g) {
  if (logosDone_) {
    g->PushState();
    if (Stage::Image* back = host_->ResourceImage("IMAGE_LOADING_BG")) g->DrawImage(back, 0, 0);
    Stage::Image* barBack = host_->ResourceImage("IMAGE_LOADING_PROGRESS_BG");
    const int y = TitleBarCentreY(ScreenSize::height, barBack ? Stage::Image::GetHeight(barBack) : 0,
                                  barSlide_, ScreenSize::retina);
    if (barBack) {
      Stage::Transform identity;
      g->DrawImageTransformFull(barBack, identity, static_cast<float>(GetWidth() / 2), static_cast<float>(y));
    }
    if (Stage::Image* bar = host_->ResourceImage("IMAGE_LOADING_PROGRESS_PR")) {
      const int barWidth = Stage::Image::GetWidth(bar), barHeight = Stage::Image::GetHeight(bar);
      const int filled = ProgressFill(barWidth);
      if (filled > 0) {
        const int m = ScreenSize::retina ? 9 : ScreenSize::height * 14 / 768;
        // The source rectangle is cut on the right, so the bar fills from the left without being
        // stretched.
        g->DrawImageSrcRect(bar, GetWidth() / 2 - barWidth / 2, y - barHeight / 2 + m,
                            {0, 0, filled, barHeight});
      }
      if (!tracedBar_) {
        tracedBar_ = true;
        GameTrace("title: progress bar");
      }
      if (filled == barWidth && !tracedFull_) {
        tracedFull_ = true;
        GameTrace("title: progress full");
      }
    }
    g->PopState();
  }
  logos_.Draw(g);
}
