#include "crossad/more_games_panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crossad/site.h"
#include "crossad/update_service.h"
#include "crossad/usage_log.h"
#include "platform/kd.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "platform/kd_webwindow.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

constexpr KDsize kTitleBufferSize = 1024;
constexpr KDust kBusyFrameNanoseconds = 100000000;
constexpr char kGalleryTitle[] = "Gallery";
constexpr long kMaxConfigNumber = 100000;
// A finished update that could not be put in place is tried again this
// much later, not every frame.
constexpr KDust kApplyRetryNanoseconds = 10000000000ull;

// Old phones move their web windows slowly: there they wait at the open place.
bool KeepsWindowsStill() {
  const char* platform = kdQueryAttribcv(KD_ATTRIB_PLATFORM);
  if (platform == nullptr) return false;
  return (std::strstr(platform, "iPhone") != nullptr || std::strstr(platform, "iPod") != nullptr) &&
         std::strstr(platform, "v3") != nullptr;
}

// A yes/no property of a web window; no when there is no window or no answer.
bool FlagProperty(KDWebWindow* web, KDint name) {
  KDboolean value = 0;
  return web != nullptr && webWindowGetPropertybv(web, name, &value) == 0 && value;
}

bool IsLoading(KDWebWindow* web) {
  return FlagProperty(web, KD_WEBWINDOWPROPERTY_LOADING);
}

bool IsCut(KDWebWindow* web) {
  return FlagProperty(web, KD_WEBWINDOWPROPERTY_CUT);
}

std::string TextProperty(KDWebWindow* web, KDint name) {
  std::vector<char> buffer(kTitleBufferSize, 0);
  KDsize size = buffer.size();
  if (webWindowGetPropertycv(web, name, buffer.data(), &size) != 0) return std::string();
  buffer.back() = 0;
  return buffer.data();
}

void Place(KDWebWindow* web, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (web == nullptr) return;
  const KDint32 size[2] = {width, height};
  const KDint32 position[2] = {x, y};
  webWindowSetPropertyiv(web, KD_WEBWINDOWPROPERTY_SIZE, size);
  webWindowSetPropertyiv(web, KD_WEBWINDOWPROPERTY_POSITION, position);
}

void Destroy(KDWebWindow*& web) {
  if (web != nullptr) webWindowDestroy(web);
  web = nullptr;
}

// The folder a site path names on disk, as the web windows open it.
std::string FolderOnDisk(const std::string& sitePath) {
  char mapped[kMappedPathSize];
  if (mountMapPath(mountFirst(), sitePath.c_str(), mapped, sizeof mapped) == nullptr) return std::string();
  std::string folder = std::string(mapped[0] == '/' ? "" : "/") + mapped;
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

CMoreGamesUI::CMoreGamesUI(IGraphicsDevice* device, const std::string& sitePath,
                           const PanelServices& services)
    : CBaseUI(device, sitePath, services) {
  buttons_.push_back(&grip_);
  if (KeepsWindowsStill()) options_ |= 1;
  siteFolder_ = FolderOnDisk(sitePath_);
  LayoutPanel();
  Report("ui(true)\n");
}

CMoreGamesUI::~CMoreGamesUI() {
  Report("ui(false)\n");
  DestroyWindows();
}

int32_t CMoreGamesUI::ConfigNumber(const char* key) {
  // Sizes and shifts come from a site the server may have sent: kept far
  // inside the range where the layout arithmetic cannot overflow.
  const long value = std::strtol(config_[key].c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp(value, -kMaxConfigNumber, kMaxConfigNumber));
}

void CMoreGamesUI::LayoutPanel() {
  const int32_t width = LayoutValue(kLayoutScreenWidth), height = LayoutValue(kLayoutScreenHeight);
  const int32_t scale = LayoutValue(kLayoutScale);
  const Sprite grip = LayoutSprite(kLayoutGrip);
  panelArea_ = PanelButton{0, height, width, height};
  grip_.width = grip[2];
  grip_.height = grip[3];
  grip_.x = (width - grip_.width) / 2 + scale * ConfigNumber("ui.grip.shift") +
            width * ConfigNumber("ui.grip.align") / 2;
  grip_.y = height - grip_.height + LayoutValue(kLayoutGripOverhang);
  for (int i = 0; i < 4; ++i) screen_[i] = LayoutValue(kLayoutScreen + i);
  headerHeight_ = scale * ConfigNumber("ui.header.size");
  footerHeight_ = scale * ConfigNumber("ui.footer.size");
  contentHeight_ = height - headerHeight_ - footerHeight_;
}

void CMoreGamesUI::OnLayout() {
  Layout();
  LayoutPanel();
}

int CMoreGamesUI::GetShowProgress() {
  const int32_t height = LayoutValue(kLayoutScreenHeight);
  if (height <= 0) return 0;
  return static_cast<int>(-int64_t{offsetY_} * 100 / height);
}

void CMoreGamesUI::OnButton(PanelButton* button) {
  if (button == &grip_) Show(GetShowProgress() == 0);
}

void CMoreGamesUI::Show(bool open) {
  if ((GetShowProgress() != 0) == open || !SheetLoaded()) return;
  if (!open) {
    StartClosing();
    return;
  }
  if (opening_) return;
  if (CUpdateService* service = CUpdateService::Instance(nullptr)) service->SetUpdated(false);
  // Without a web engine there is nothing to show: the panel stays closed.
  if (!CreateWindows()) {
    kdLogMessagefKHR("[crossad] warning: no web windows, the panel stays closed\n");
    DestroyWindows();
    return;
  }
  opening_ = true;
  Report("moregames(true)\n");
  webWindowLoadURL(content_, (sitePath_ + "index.html").c_str());
}

void CMoreGamesUI::StartClosing() {
  if (closing_) return;
  targetY_ = 0;
  closing_ = true;
  opening_ = false;
  // The pages end as the panel closes: only their last pictures slide out,
  // nothing they asked for is followed, and they ask nothing more. What the
  // player touches as the panel goes is the closing's (the game takes those
  // presses for nothing), not theirs.
  commands_.clear();
  for (KDWebWindow* web : {header_, content_, footer_}) {
    if (web == nullptr) continue;
    webWindowEndPage(web);
    webWindowSetPropertybv(web, KD_WEBWINDOWPROPERTY_TOUCHES, 0);
  }
  Report("moregames(false)\n");
}

// The site's own way out of the panel (the footer's Close and tabs) and the
// header are gone once one of their pages is cut: past what an opening may
// bring or spend, which cuts every window of the opening, or as its web
// process ended. The content window alone may be cut and the panel go on.
bool CMoreGamesUI::SiteWayOutCut() const {
  return content_ != nullptr && (IsCut(header_) || IsCut(footer_));
}

bool CMoreGamesUI::CreateWindows() {
  for (KDWebWindow** web : {&header_, &content_, &footer_}) {
    if (*web != nullptr) {
      webWindowSetPropertybv(*web, KD_WEBWINDOWPROPERTY_TOUCHES, 1);
      continue;
    }
    *web = webWindowCreate(nullptr);
    if (*web == nullptr) return false;
    webWindowSetCallback(*web, OnNavigate, this);
    // The engine cannot say which frame a navigation comes from, so frames
    // from elsewhere are kept out of the site's pages altogether.
    if (webWindowSetPropertybv(*web, KD_WEBWINDOWPROPERTY_LOCALFRAMES, 1) != 0) {
      kdLogMessagefKHR(
          "[crossad] warning: the web windows cannot keep other frames out of the site's pages\n");
      return false;
    }
    if (web != &content_) {
      webWindowSetPropertybv(*web, KD_WEBWINDOWPROPERTY_SCROLLING, 0);
      continue;
    }
    webWindowSetPropertybv(*web, KD_WEBWINDOWPROPERTY_INDICATOR, 1);
    KDint32 size[2] = {screen_[2], screen_[3]};
    if (webWindowGetPropertyiv(*web, KD_WEBWINDOWPROPERTY_SIZE, size) == 0) {
      screen_[2] = size[0];
      screen_[3] = size[1];
    }
  }
  return true;
}

void CMoreGamesUI::DestroyWindows() {
  Destroy(footer_);
  Destroy(header_);
  Destroy(content_);
}

int CMoreGamesUI::OnNavigate(KDWebWindow* web, const char* url, void* self) {
  return static_cast<CMoreGamesUI*>(self)->Navigate(web, url != nullptr ? url : "") ? 1 : 0;
}

bool CMoreGamesUI::Navigate(KDWebWindow* web, const std::string& url) {
  PageCommand command;
  if (ParsePageCommand(url, &command)) {
    // Only the site's own pages command the panel. A page (or frame) resolves
    // a command against its own address and a server's redirect against the
    // address it answered, so the command's own address must lie in the
    // site's folder (the engine lets no web page or server send a navigation
    // to a local file); the page shown must be the site's too.
    const std::string page = TextProperty(web, KD_WEBWINDOWPROPERTY_PAGEURL);
    if (!IsFileUrlInFolder(url, siteFolder_) || !IsFileUrlInFolder(page, siteFolder_)) {
      kdLogMessagefKHR("[crossad] refused '%s' (%s) on '%s': not from a page of the site\n",
                       standin::logSafe(command.name).c_str(), standin::logSafe(url).c_str(),
                       standin::logSafe(page).c_str());
      return true;
    }
    KDint32 touch[2] = {0, 0};
    webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_NAVIGATIONTOUCH, touch);
    commands_.push_back(QueuedCommand{std::move(command), touch[0]});
    return true;
  }
  // Inside the panel only the site's own files and web pages load: a page
  // must not show other local files.
  if (!IsWebAddress(url) && !IsFileUrlInFolder(url, siteFolder_)) {
    kdLogMessagefKHR("[crossad] refused to load '%s' in the panel\n", standin::logSafe(url).c_str());
    return true;
  }
  const size_t word = url.find("crossad");
  if (word != std::string::npos) Report("web('%s')\n", url.c_str() + word);
  return false;
}

bool CMoreGamesUI::Busy() const {
  if (content_ == nullptr) return false;
  return IsLoading(content_) || IsLoading(header_) || IsLoading(footer_);
}

void CMoreGamesUI::Update() {
  if (CUpdateService* service = CUpdateService::Instance(nullptr)) {
    const int state = service->GetState();
    if (state == CUpdateService::kReady && content_ == nullptr) {
      ApplyUpdate(service);
    } else if (state == CUpdateService::kIdle && !checkRequested_) {
      service->RequestCheck();
      checkRequested_ = true;
    }
  }
  if (!SheetLoaded()) return;
  CBaseUI::Update();
  if (device_ == nullptr) return;
  DrawButton(sheet_, grip_, LayoutSprite(kLayoutGrip), false);
  // Without them the panel could not be left by the site's own buttons
  // (nor, while it opens, would it ever show): it closes, told once, and
  // its next opening has the whole allowance again.
  if (!cut_ && !closing_ && SiteWayOutCut()) {
    kdLogMessagefKHR("[crossad] the panel's pages were cut: the panel closes\n");
    cut_ = true;
    commands_.clear();
    StartClosing();
  }
  bool busy = Busy();
  if (pagesLoaded_ && !cut_ && !closing_) FollowPages();
  if (opening_ && !busy) {
    if (!pagesLoaded_) {
      LoadPages();
      busy = true;
    } else {
      FinishOpening();
    }
  }
  DrawControls(busy);
  PlaceWindows();
  if (offsetY_ == 0 && content_ != nullptr && closing_) {
    DestroyWindows();
    closing_ = false;
    pagesLoaded_ = false;
    cut_ = false;
    // The pages of the next opening are new: they are told the title and
    // the back button afresh, even when they show the same page again.
    title_.clear();
    url_.clear();
    backShown_ = false;
  }
}

void CMoreGamesUI::ApplyUpdate(CUpdateService* service) {
  const KDust now = Now();
  if (now < nextApply_) return;
  if (service->Apply()) {
    OnLayout();
    return;
  }
  kdLogMessagefKHR("[crossad] warning: the update could not be put in place; trying again later\n");
  nextApply_ = now + kApplyRetryNanoseconds;
}

void CMoreGamesUI::FollowPages() {
  // The header and footer learn of a change only once their own page has
  // loaded: a call into a page still loading would be lost.
  const std::string title = TextProperty(content_, KD_WEBWINDOWPROPERTY_TITLE);
  if (title != title_ && !IsLoading(header_)) {
    title_ = title;
    if (header_ != nullptr) webWindowEvalScript(header_, SetTitleScript(title_).c_str());
  }
  const std::string url = TextProperty(content_, KD_WEBWINDOWPROPERTY_URL);
  if (url != url_ && !IsLoading(footer_)) {
    url_ = url;
    std::string tab = tabPath_;
    if (tab.rfind("data/", 0) == 0) tab.erase(0, 5);
    const bool back = url_.find(tab) == std::string::npos;
    if (back != backShown_) {
      backShown_ = back;
      if (footer_ != nullptr) webWindowEvalScript(footer_, back ? "showBack()" : "hideBack()");
    }
  }
  if (commands_.empty()) return;
  const QueuedCommand queued = std::move(commands_.front());
  commands_.pop_front();
  RunCommand(queued);
}

void CMoreGamesUI::OpenOutside(const std::string& address, int32_t touch) {
  // Only web addresses leave the game: other schemes could start programs
  // or open local files.
  if (!IsWebAddress(address)) {
    kdLogMessagefKHR("[crossad] refused to open '%s': not an http or https address\n",
                     standin::logSafe(address).c_str());
    return;
  }
  // The player's touch opens one address, no page opens any by itself.
  if (touch == 0 || touch == lastOpenTouch_) {
    kdLogMessagefKHR("[crossad] refused to open '%s': no touch of the player's asked for it\n",
                     standin::logSafe(address).c_str());
    return;
  }
  lastOpenTouch_ = touch;
  // The usage log names what was opened, not what was only asked for.
  if (OpenUrl(address.c_str()) != 0) {
    kdLogMessagefKHR("[crossad] warning: nothing could open '%s'\n", standin::logSafe(address).c_str());
    return;
  }
  Report("sys('%s')\n", address.c_str());
}

void CMoreGamesUI::RunCommand(const QueuedCommand& queued) {
  const PageCommand& command = queued.command;
  const std::string argument = command.arguments.empty() ? std::string() : command.arguments[0];
  if (command.name == "exit") {
    if (!closing_) OnButton(&grip_);
    return;
  }
  if (command.name == "back") {
    webWindowGoBack(content_);
    return;
  }
  if (argument.empty()) return;
  if (command.name == "ext") {
    OpenOutside(argument, queued.touch);
    return;
  }
  if (command.name == "tab") {
    if (!IsPlainRelativeName(argument)) {
      kdLogMessagefKHR("[crossad] refused tab '%s': not a page of the site\n",
                       standin::logSafe(argument).c_str());
      return;
    }
    tabPath_ = sitePath_ + argument;
    webWindowLoadURL(content_, tabPath_.c_str());
    return;
  }
  if (command.name == "goto") {
    // A web address or a platform path ("data/..."): nothing that names a
    // local file by URL or runs script.
    if (!IsWebAddress(argument) && !IsPlainRelativeName(argument)) {
      kdLogMessagefKHR("[crossad] refused goto '%s'\n", standin::logSafe(argument).c_str());
      return;
    }
    tabPath_ = argument;
    webWindowLoadURL(content_, tabPath_.c_str());
    if (footer_ != nullptr) webWindowEvalScript(footer_, "setTab(null)");
  }
}

void CMoreGamesUI::LoadSitePage(KDWebWindow* web, const std::string& setting) {
  const std::string name = config_[setting];
  if (!IsPlainRelativeName(name)) {
    kdLogMessagefKHR("[crossad] warning: bad page name '%s' for %s\n", standin::logSafe(name).c_str(),
                     setting.c_str());
    return;
  }
  webWindowLoadURL(web, (sitePath_ + name).c_str());
}

void CMoreGamesUI::LoadPages() {
  const std::string answer = webWindowEvalScript(content_, ConfigPushScript(config_).c_str());
  kdLogMessagefKHR("[crossad] PushConfig: %s\n", standin::logSafe(answer).c_str());
  tabPath_ = sitePath_ + config_["ui.content.html"];
  LoadSitePage(header_, "ui.header.html");
  LoadSitePage(footer_, "ui.footer.html");
  LoadSitePage(content_, "ui.content.html");
  pagesLoaded_ = true;
}

void CMoreGamesUI::FinishOpening() {
  targetY_ = -LayoutValue(kLayoutScreenHeight);
  for (KDWebWindow* web : {footer_, header_, content_}) webWindowRealize(web, nullptr);
  lastUpdate_ = Now();
  opening_ = false;
}

void CMoreGamesUI::DrawControls(bool busy) {
  const int32_t scale = LayoutValue(kLayoutScale);
  if (busy) {
    const Sprite strip = LayoutSprite(kLayoutBusyStrip);
    const int32_t frameSize = strip[3];
    const int32_t frames = frameSize > 0 ? strip[2] / frameSize : 0;
    if (frames <= 0) return;
    const int32_t frame = static_cast<int32_t>((Now() / kBusyFrameNanoseconds) % static_cast<KDust>(frames));
    const int32_t sprite[4] = {strip[0] + frame * frameSize, strip[1], frameSize, frameSize};
    DrawSprite(sheet_, grip_.x + grip_.width - 23 * scale, grip_.y + grip_.height - 28 * scale, sprite,
               kSpriteWhite);
    return;
  }
  const Sprite arrow = LayoutSprite(offsetY_ != 0 ? kLayoutArrowOpen : kLayoutArrowClosed);
  DrawSprite(sheet_, grip_.x + grip_.width - 3 * arrow[2] / 2, grip_.y + grip_.height / 2 - arrow[3] / 2,
             arrow, pressed_ == &grip_ ? kPressedTint : kSpriteWhite);
  CUpdateService* service = CUpdateService::Instance(nullptr);
  if (service != nullptr && service->IsUpdated())
    DrawBadge(grip_.x + 9 * grip_.width / 10, grip_.y + grip_.height / 10);
}

void CMoreGamesUI::PlaceWindows() {
  const int32_t width = screen_[2], height = screen_[3];
  gallery_ = title_ == kGalleryTitle;
  const int32_t between = height - headerHeight_ - footerHeight_;
  contentHeight_ = gallery_ ? height : between;
  const int32_t extra = (contentHeight_ - between) / 2;
  const int32_t layoutHeight = LayoutValue(kLayoutScreenHeight);
  int32_t slide = 0;
  if ((options_ & 1) == 0 && layoutHeight > 0)
    slide = static_cast<int32_t>(int64_t{offsetY_} * height / layoutHeight) + height;
  Place(content_, 0, headerHeight_ - extra + slide, width, contentHeight_);
  Place(footer_, 0, height - footerHeight_ + extra + slide, width, footerHeight_);
  Place(header_, 0, slide - extra, width, headerHeight_);
}

}  // namespace crossad
