// The more-games panel the game shows from its menus: three web windows
// (header, content, footer) over the local site, sliding in from below with
// the grip. The panel writes the site's configuration into the pages' local
// storage and calls the header's and footer's functions by script; the pages
// send commands by navigating to URLs that carry "@" (see page_bridge.h).
// It also asks for the site update check and applies a finished update
// while it is closed.
#pragma once

#include <deque>
#include <string>

#include "crossad/base_ui.h"
#include "crossad/page_bridge.h"

struct KDWebWindow;

namespace crossad {

class CUpdateService;

class CMoreGamesUI final : public CBaseUI {
 public:
  CMoreGamesUI(IGraphicsDevice* device, const std::string& sitePath, const PanelServices& services = {});

  // 0 closed to 100 open.
  int GetShowProgress() override;
  bool IsClosing() override { return closing_; }
  // Opens (creating the web windows and loading the site's first page) or
  // closes (its pages end at once and only their last pictures slide out;
  // the windows go once the panel is out of view).
  void Show(bool open) override;
  // Once a frame: update check, slide, page bridge, drawing, window places.
  void Update() override;

 protected:
  ~CMoreGamesUI() override;
  void OnButton(PanelButton* button) override;
  void OnLayout() override;

 private:
  // A page's command, with the number of the player's touch that sent it (0
  // for none).
  struct QueuedCommand {
    PageCommand command;
    int32_t touch = 0;
  };

  static int OnNavigate(KDWebWindow* web, const char* url, void* self);
  bool Navigate(KDWebWindow* web, const std::string& url);
  void ApplyUpdate(CUpdateService* service);

  void LayoutPanel();
  bool CreateWindows();
  void DestroyWindows();
  void StartClosing();
  bool SiteWayOutCut() const;
  bool Busy() const;
  void FollowPages();
  void RunCommand(const QueuedCommand& queued);
  void OpenOutside(const std::string& address, int32_t touch);
  void LoadPages();
  void FinishOpening();
  void DrawControls(bool busy);
  void PlaceWindows();
  void LoadSitePage(KDWebWindow* web, const std::string& setting);
  int32_t ConfigNumber(const char* key);

  PanelButton grip_;
  int32_t screen_[4] = {};
  KDWebWindow* header_ = nullptr;
  KDWebWindow* content_ = nullptr;
  KDWebWindow* footer_ = nullptr;
  std::string title_;
  std::string url_;
  std::string tabPath_;
  std::string siteFolder_;  // where the site's files are on disk, ending in "/"
  bool checkRequested_ = false;
  bool opening_ = false;
  bool closing_ = false;
  bool gallery_ = false;
  bool backShown_ = false;
  bool pagesLoaded_ = false;
  bool cut_ = false;  // a page of the site's own way out was cut: the panel closes
  int32_t headerHeight_ = 0;
  int32_t footerHeight_ = 0;
  int32_t contentHeight_ = 0;
  std::deque<QueuedCommand> commands_;
  int32_t lastOpenTouch_ = 0;  // the touch that opened the last outside address
  KDust nextApply_ = 0;        // no try of a finished update before this time
};

}  // namespace crossad
