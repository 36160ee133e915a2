/*
 * Runs a loading task from a screen's own update and shows how far it has come. The first update
 * only arms the screen; later ones run the task until it is finished, then the statistics copy its
 * counts, and both drawings show those copies. The statistics live only while the screen is in a
 * widget manager, so users of stats_ must expect null. The location's screen replaces the plain
 * statistics with a caption and a shrinking bar.
 */
#include "game/screens/loading_screen.h"

#include <cstdint>

#include "engine/resource_manager.h"
#include "engine/vfs/string_table.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/string_utils.h"
#include "game/app/screen_size.h"

namespace {

ResourceManager* Resources() {
  Stage::AppBase* app = Stage::AppBase::Get();
  return app ? app->GetResourceManager() : nullptr;
}

// done x part / total in 64 bits, so that large counts cannot overflow.
int32_t Proportion(int32_t done, int64_t part, int32_t total) {
  // The cast must come before the product: 30 million of 60 million times 100 is 3 billion, too
  // much for 32 bits, though the result is 50. A total of 0 has to be ruled out by the caller.
  return static_cast<int32_t>(static_cast<int64_t>(done) * part / total);
}

}  // namespace

int LoadingPercent(int32_t done, int32_t total) {
  if (done == 0 || total == 0) return 0;
  // Truncation means positive counts reach 100 only when done reaches total: 199 of 200 still
  // gives 99.
  return Proportion(done, 100, total);
}

std::string LoadingStatsText(int32_t done, int32_t total) {
  return Stage::StrFormat("LOADING LOCATION  %2d%%   [%2d/%2d]", LoadingPercent(done, total), done, total);
}

namespace Orix {

LoadingScreenStats::LoadingScreenStats() {
  if (ResourceManager* resources = Resources()) font = resources->GetFont("FONT_DEVELOP_TEXT");
}

void LoadingScreenStats::Update(LoadingScreen& screen, float dt) {
  screen.taskStopped_ = screen.task_->awaitingRun == 0;
  time += dt;
  const int32_t done = screen.progress_->GetDone(), total = screen.progress_->GetTotal();
  // A change restarts the clock, so time holds the seconds since the counts last moved.
  if (done != lastDone || total != lastTotal) {
    time = 0.0f;
    lastRedraw = 0.0f;
    lastDone = done;
    lastTotal = total;
    screen.MarkDirty();
  }
  // Keeps the displayed seconds running while the counts stand still. With steps of 0.04 the first
  // redraw falls at 0.12 and the next at 0.24.
  if (time - 0.1f >= lastRedraw) {
    screen.MarkDirty();
    lastRedraw = time;
  }
}

void LoadingScreenStats::Draw(LoadingScreen& screen, Stage::Graphics* g) {
  text = LoadingStatsText(lastDone, lastTotal);
  const int width = screen.GetWidth(), height = screen.GetHeight();
  g->SetColor(Color(255, 255, 255, 255));
  g->SetFont(font);
  g->DrawString(text, 150, height - 100);
  if (screen.task_->awaitingRun) {
    g->DrawString(screen.progress_->GetText() + "  " + Stage::StrFormat("%4.2g", static_cast<double>(time)),
                  150, height - 50);
  }
  g->DrawRect(0, height - 21, width, 20);
  // Leaves the bar empty for the starting counts of -1 and avoids dividing by a total of 0.
  if (lastDone >= 1 && lastTotal >= 1) {
    // The bar grows from the middle to both sides: at 3 of 7 on a width of 1024, filled is 1022 *
    // 3 / 7 = 438 and runs from 293 to 731.
    const int filled = Proportion(lastDone, width - 2, lastTotal);
    g->SetColor(Color(250, 240, 170, 255));
    g->FillRect((width - filled) / 2, height - 19, filled, 18);
  }
}

LoadingScreen::~LoadingScreen() {
  // Derived members are already gone here, including the loader_ that keeps the location's task
  // alive, so nothing reached from this call may rely on task_ or progress_.
  if (WidgetContainer* parent = GetParent()) parent->RemoveWidget(this);
}

void LoadingScreen::AddedToManager(Stage::WidgetManager* manager) {
  // Made afresh on each entry, so the counts start at -1 again.
  stats_ = std::make_unique<LoadingScreenStats>();
  Stage::Widget::AddedToManager(manager);
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

void LoadingScreen::RemovedFromManager(Stage::WidgetManager* manager) {
  stats_.reset();
  Stage::Widget::RemovedFromManager(manager);
}

void LoadingScreen::UpdateF(float elapsed) {
  // Run comes before the statistics update below, so the counts copied are those the task has left
  // behind.
  if (!task_->finished && armed_) task_->Run();
  armed_ = true;
  Stage::Widget::UpdateF(elapsed);
  // elapsed is in hundredths of a second, the statistics clock in seconds.
  if (stats_) stats_->Update(*this, elapsed * 0.01f);
}

void LoadingScreen::Draw(Stage::Graphics* g) {
  if (stats_) stats_->Draw(*this, g);
}

int LoadingScreen::GetPercent() const {
  return stats_ ? LoadingPercent(stats_->lastDone, stats_->lastTotal) : 0;
}

}  // namespace Orix

// --- the location's screen ---------------------------------------

LocationLoadingScreen::LocationLoadingScreen(const std::shared_ptr<LocationLoadingThread>& loader)
    : Orix::LoadingScreen(loader.get(), &loader->GetLoadingProgress()), loader_(loader) {
  ResourceManager* resources = Resources();
  // Without resources the caption stays empty and the bar sizes stay 0.
  if (!resources) return;
  if (std::shared_ptr<StringTable> table = resources->GetStringTable("STR_COMMON"))
    caption_ = table->Get(table->Find("LOADING_LOCATION"));
  barImage_ = resources->GetImage("IMAGE_LOADING_PROGRESS");
  if (barImage_) {
    barWidth_ = Stage::Image::GetWidth(barImage_.get());
    barHeight_ = Stage::Image::GetHeight(barImage_.get());
  }
}

void LocationLoadingScreen::Draw(Stage::Graphics* g) {
  const int percent = GetPercent();
  // Also true before the first update, when the counts are -1 of -1, so nothing is drawn then.
  if (percent == 100) return;
  const int filled = barWidth_ * percent / 100;
  const int centreX = ScreenSize::X(513), centreY = ScreenSize::Y(581);
  if (barImage_) {
    // Source and target start are moved by the same amount, so the right end stays in place while
    // the left one advances. A 400 wide bar at 42 percent skips 168 pixels and draws the remaining
    // 232.
    g->DrawImageSrcRect(barImage_.get(), centreX - barWidth_ / 2 + filled, centreY - barHeight_ / 2,
                        {filled, 0, barWidth_ - filled, barHeight_});
  }
  Stage::Font* font = nullptr;
  if (ResourceManager* resources = Resources()) font = resources->GetFont("FONT_MENU_BUTTON");
  if (!font) return;
  g->SetColor(Color(0, 0, 0, 255));
  g->SetFont(font);
  g->DrawString(caption_, centreX - font->StringWidth(caption_) / 2,
                font->GetAscent() + centreY - font->GetHeight() / 2);
}
