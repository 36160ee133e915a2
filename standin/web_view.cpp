#include "standin/web_view.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "standin/application.h"
#include "standin/child_processes.h"
#include "standin/console.h"
#include "standin/environment_settings.h"
#include "standin/log_text.h"
#include "standin/run_loop.h"
#include "standin/url_connection.h"
#include "standin/web_engine_environment.h"
#include "standin/web_engine_functions.h"
#include "standin/web_server_trust.h"
#include "standin/web_view_proxy.h"

namespace standin {

namespace {

// The page draws its next frame only after the last one is reported done;
// reporting it a frame's time later keeps an animated page near the game's
// own rate instead of several hundred frames a second.
constexpr unsigned kFrameIntervalMs = 16;
// Engine events handled per run-loop turn at most, so that a busy page
// cannot hold the run loop.
constexpr int kEngineEventsPerTurn = 64;
constexpr std::uint32_t kPrimaryButton = 1;

// How often the engine's processes are looked at while a view is open, and
// the names they go by.
constexpr unsigned kEngineWatchIntervalMs = 250;
constexpr char kEngineProcessPrefix[] = "WPE";
constexpr char kWebProcessName[] = "WPEWebProcess";
// The system keeps 15 letters of a name.
constexpr char kNetworkProcessName[] = "WPENetworkProce";
// A web process that ends this soon after the watch ended one too large was
// that one (the engine tells the views whose process it was, not which
// process it was).
constexpr double kMemoryCutSeconds = 5.0;

struct EngineState {
  bool tried = false;
  bool started = false;
  bool filterTried = false;
  WebKitUserContentFilter* localFramesFilter = nullptr;
  // Every view's engine record, and the timer that watches the engine's
  // processes while a view is open.
  std::vector<WebView::Engine*> engines;
  guint watchTimer = 0;
  std::uint64_t lastSerial = 0;
  unsigned long long processMaxBytes = kEngineProcessMaxBytes;
  // When the watch last ended a web process too large, and its size then.
  double memoryCutAt = -1.0;
  unsigned long long memoryCutBytes = 0;
};

// Frames in pages of local files load only local files. Which load is a
// frame's the engine tells only as it loads, so its content blocker stops
// them there.
constexpr char kLocalFramesRules[] = R"([
{"trigger": {"url-filter": ".*", "resource-type": ["document"], "load-context": ["child-frame"],
             "if-top-url": ["^file:"]}, "action": {"type": "block"}},
{"trigger": {"url-filter": "^file:", "resource-type": ["document"], "load-context": ["child-frame"],
             "if-top-url": ["^file:"]}, "action": {"type": "ignore-previous-rules"}}
])";
// How long compiling the rules may take at most (a few milliseconds here).
constexpr double kRulesCompileSeconds = 10.0;

constexpr char kPageTooLargeText[] = "the page is larger than allowed";
constexpr char kPageTooSlowText[] = "the page took longer than allowed to load";
constexpr char kPageTooLargeInMemoryText[] = "the page took more memory than allowed";
constexpr char kPageEndedText[] = "the page's web process ended";
// How much of a page's address a line of the log shows at most.
constexpr size_t kLoggedAddressBytes = 256;

// Touches that began on any web view, numbered in order.
unsigned long webTouchNumber = 0;

// Called only once the engine has started.
const WebEngineFunctions& web() {
  return *webEngineFunctions();
}

void connectSignal(WebKitWebView* page, const char* signal, GCallback handler, gpointer data) {
  web().g_signal_connect_data(page, signal, handler, data, nullptr, GConnectFlags(0));
}

EngineState& engineState() {
  static EngineState* state = new EngineState;
  return *state;
}

bool turnEngine() {
  int handled = 0;
  while (handled < kEngineEventsPerTurn && web().g_main_context_iteration(nullptr, FALSE)) ++handled;
  return handled > 0;
}

bool countProxyBytes(WebKitWebContext* context, std::vector<std::uint64_t>& countedFor, size_t bytes);
bool mayBringMore(WebKitWebContext* context);

// The engine, started once: its backend, and its event loop turned by the
// run loop (the event loop serves every context).
bool engineStarted() {
  EngineState& state = engineState();
  if (state.tried) return state.started;
  state.tried = true;
  prepareWebEngineEnvironment();
  state.started = webEngineFunctions() && web().wpe_loader_init(kWebBackendLibrary) && web().wpe_fdo_initialize_shm();
  if (state.started) addRunLoopSource(&state, turnEngine);
  return state.started;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer);

// A web context: ephemeral (nothing written to the user's folders), TLS
// errors refused, every download cancelled as it starts. Each has a
// session of its own, so what one trusts or keeps no other sees. Its pages
// are shown one at a time and none is kept for later: a closed view's web
// process is not kept in a cache either, where it would hold its memory
// and, frozen there after a while, outlive the program.
WebKitWebContext* newContext() {
  WebKitWebsiteDataManager* data = web().webkit_website_data_manager_new_ephemeral();
  web().webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  WebKitWebContext* context = web().webkit_web_context_new_with_website_data_manager(data);
  web().webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  web().g_signal_connect_data(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr, nullptr,
                              GConnectFlags(0));
  web().g_object_unref(data);
  return context;
}

// Every connection of the context's engine goes through a proxy of our own
// that counts what the servers send and what is sent to them, and reaches
// no server once none of the context's openings may bring more. Null when
// it cannot listen (the context must then not be used).
WebProxy* startProxyFor(WebKitWebContext* context) {
  return startWebProxy(
      web().webkit_web_context_get_website_data_manager(context),
      [context](std::vector<std::uint64_t>& countedFor, size_t bytes) {
        return countProxyBytes(context, countedFor, bytes);
      },
      [context] { return mayBringMore(context); });
}

gboolean releaseContextLater(gpointer context) {
  web().g_object_unref(context);
  return G_SOURCE_REMOVE;
}

// A new context with its proxy listening; false (and nothing made) when the
// proxy cannot listen.
bool startContext(WebKitWebContext*& context, WebProxy*& proxy) {
  context = newContext();
  proxy = startProxyFor(context);
  if (proxy) return true;
  web().g_object_unref(context);
  context = nullptr;
  return false;
}

// Lets go of a context and its proxy. The context goes from the event loop,
// after the page that may still be taken down; with it go its network side
// (with everything its pages kept there: databases, caches, web storage,
// service workers and their processes, cookies) and its web processes.
void endContext(WebKitWebContext*& context, WebProxy*& proxy) {
  stopWebProxy(proxy);
  proxy = nullptr;
  if (context) web().g_timeout_add(0, releaseContextLater, context);
  context = nullptr;
}

// Lives until the engine answers, even when the caller stopped waiting.
struct RulesCompile {
  bool done = false;
  bool abandoned = false;
  WebKitUserContentFilter* filter = nullptr;

  static void onSaved(GObject* store, GAsyncResult* result, gpointer data) {
    auto* compile = static_cast<RulesCompile*>(data);
    GError* error = nullptr;
    compile->filter = web().webkit_user_content_filter_store_save_finish(
        reinterpret_cast<WebKitUserContentFilterStore*>(store), result, &error);
    if (error) web().g_error_free(error);
    compile->done = true;
    if (!compile->abandoned) return;
    if (compile->filter) web().webkit_user_content_filter_unref(compile->filter);
    delete compile;
  }
};

// The compiled rules, made once; null when the engine cannot make them. The
// engine compiles into a folder of files; it holds the result in memory, so
// the folder goes at once.
WebKitUserContentFilter* localFramesFilter() {
  EngineState& state = engineState();
  if (state.filterTried) return state.localFramesFilter;
  state.filterTried = true;
  if (!engineStarted()) return nullptr;
  std::error_code error;
  std::string folder = (std::filesystem::temp_directory_path(error) / "standin-web-rules-XXXXXX").string();
  if (error || !mkdtemp(folder.data())) return nullptr;
  WebKitUserContentFilterStore* store = web().webkit_user_content_filter_store_new(folder.c_str());
  GBytes* rules = web().g_bytes_new(kLocalFramesRules, sizeof kLocalFramesRules - 1);
  auto* compile = new RulesCompile;
  web().webkit_user_content_filter_store_save(store, "local-frames", rules, nullptr, RulesCompile::onSaved,
                                              compile);
  if (runWebEngineUntil([compile] { return compile->done; }, kRulesCompileSeconds)) {
    state.localFramesFilter = compile->filter;
    delete compile;
  } else {
    compile->abandoned = true;
  }
  web().g_bytes_unref(rules);
  web().g_object_unref(store);
  std::filesystem::remove_all(folder, error);
  return state.localFramesFilter;
}

// The host and port of an https URL ("" for any other), and the host alone
// ("[::1]" keeps its brackets).
std::string secureAuthorityOf(const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::string();
  const size_t end = url.find_first_of("/?#", scheme.size());
  std::string authority =
      url.substr(scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
  const size_t userEnd = authority.rfind('@');
  if (userEnd != std::string::npos) authority.erase(0, userEnd + 1);
  return authority;
}

std::string hostOfAuthority(const std::string& authority) {
  if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

void addCookie(WebKitWebContext* context, const std::string& domain, const std::string& name,
               const std::string& value, const std::string& path);

NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::kLinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::kReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::kFormResubmitted;
    default:
      return NavigationType::kOther;
  }
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::uint32_t milliseconds(double seconds) {
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(seconds * 1000.0));
}

bool isNetworkAddress(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Whole mebibytes, a part of one counted as one (a size past a bound of
// whole ones is told past it).
unsigned long long mebibytes(unsigned long long bytes) {
  return (bytes >> 20) + ((bytes & ((1ull << 20) - 1)) != 0 ? 1 : 0);
}

// A page's address for a line of the log: cut short, and made fit for it.
std::string loggedAddress(const char* url) {
  const std::string_view text = url ? url : "";
  std::string out = logSafe(text.substr(0, kLoggedAddressBytes));
  if (text.size() > kLoggedAddressBytes) out += "...";
  return out;
}

// Why a page was cut: what the log says and what the load fails with.
struct PageCut {
  std::string told;
  WebError error;
};

PageCut tooLarge() {
  return PageCut{"the pages of its opening brought more than " + std::to_string(mebibytes(kPageMaxBytes)) + " MiB",
                 WebError{"NSURLErrorDomain", kURLErrorTooLong, kPageTooLargeText}};
}

PageCut tooSlow() {
  return PageCut{"the pages of its opening loaded for more than " +
                     std::to_string(static_cast<int>(kPageLoadSeconds)) + " s",
                 WebError{"NSURLErrorDomain", kURLErrorTimedOut, kPageTooSlowText}};
}

// No page saves a file: whatever a page asks the engine to save is refused,
// and told once.
void tellRefusedDownload(const char* address, const std::string& page) {
  std::string line = "[web] refused the download of '" + loggedAddress(address) + "'";
  if (!page.empty()) line += " from the page '" + loggedAddress(page.c_str()) + "'";
  line += "\n";
  consoleWrite(line.data(), line.size());
}

}  // namespace

// What an opening's pages have taken: the bytes they brought, and the time
// spent loading (the stretches in which a load of one of its views was under
// way, added up), with the timer that ends the stretch under way when the
// time is up.
struct WebOpening {
  unsigned long long bytes = 0;
  double loadedSeconds = 0.0;  // before the stretch under way
  double stretchStart = 0.0;
  int loads = 0;  // of its views, under way
  guint timer = 0;
  bool timeUp = false;

  WebOpening() = default;
  WebOpening(const WebOpening&) = delete;
  WebOpening& operator=(const WebOpening&) = delete;
  // The web context its views share (but for a view with a certificate of
  // its own to trust), with its proxy, made with the first of them: what
  // its pages keep in the engine is the opening's alone, and goes with it.
  WebKitWebContext* context = nullptr;
  WebProxy* proxy = nullptr;

  ~WebOpening() {
    if (timer) web().g_source_remove(timer);
    endContext(context, proxy);
  }
  bool spent() const { return bytesSpent() || timeUp; }
  bool bytesSpent() const { return bytes > kPageMaxBytes; }
};

std::shared_ptr<WebOpening> newWebOpening() {
  return std::make_shared<WebOpening>();
}

// What the engine holds of a view. It may outlive the view (the engine drops
// its references when it likes), so callbacks reach the view only through
// `owner`, which the view clears when it goes.
struct WebView::Engine {
  std::uint64_t serial = ++engineState().lastSerial;  // no other record has it, ever
  WebView* owner = nullptr;
  WebKitWebView* page = nullptr;
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  guint frameTimer = 0;
  // The view's own context (for its trusted certificate) and its proxy, or
  // null for its opening's; let go once the page has gone. `context` is the
  // one the view uses.
  WebKitWebContext* ownContext = nullptr;
  WebProxy* ownProxy = nullptr;
  WebKitWebContext* context = nullptr;
  // The allowance its pages count against (shared with the other views of
  // its opening).
  std::shared_ptr<WebOpening> opening;
  // The trusted certificates and the host they are trusted for; whether
  // that host's server was met and passed; the meeting under way; whether
  // the failing load's certificate was refused.
  std::vector<GTlsCertificate*> trusted;
  std::string trustedHost;
  bool serverPassed = false;
  ServerTrustCheck* check = nullptr;
  bool certificateRefused = false;
  // Whether a load is under way (its time counted), the cut to come once
  // the opening's allowance is spent, and whether the page was cut (the
  // engine's own word on a cut load is not passed on).
  bool loading = false;
  guint cutTimer = 0;
  bool cut = false;
  bool refusalTold = false;
  // The address the view itself asked the engine to load, until its page
  // commits or it fails, and whether it was asked again. The engine starts
  // its own connection to the server as it is asked (to have it ready when
  // the page's request comes); a request that takes over that connection as
  // it fails (the server's certificate refused, say) fails only as
  // "cancelled", with the real failure lost. The network library's own
  // cancel comes from nothing else here (a stop or a newer load is the
  // engine's cancel): the address is asked once more, on a connection of
  // its own, and fails with what really went wrong.
  std::string askedAddress;
  bool askedAgain = false;
  std::string pageAddress;  // as the load began (told when it is cut)
  // The page's resources still loading (a reference each), let go as they
  // end, with the page, or with the engine record, which they must not
  // outlive. What a resource from the network brings is counted as the
  // proxy receives it; what others bring (local files), as the engine
  // reports it.
  struct Resource {
    WebKitWebResource* resource;
    bool network;
  };
  std::vector<Resource> resources;
  // Calls of the page's own signals under way: a view deleted from inside
  // one (a dialog its delegate deletes when the page ends it) lets the page
  // go only once the engine's call has returned.
  int dispatching = 0;

  struct Dispatch {
    explicit Dispatch(Engine* engine) : engine(engine) { engine->dispatching += 1; }
    ~Dispatch() { engine->dispatching -= 1; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    Engine* engine;
  };

  // The page's web process ends with it: left to the engine, it stays while
  // it runs a worker the page started, which would go on fetching for the
  // next opening (a worker's bytes belong to the opening whose page started
  // it).
  static gboolean releasePage(gpointer data) {
    auto* page = static_cast<WebKitWebView*>(data);
    web().webkit_web_view_terminate_web_process(page);
    web().webkit_web_view_stop_loading(page);
    // The backend, and with it the engine record, go with the page's last reference.
    web().g_object_unref(page);
    return G_SOURCE_REMOVE;
  }

  static void onBackendDestroyed(gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    if (engine->frameTimer) web().g_source_remove(engine->frameTimer);
    engine->stopLoading();
    engine->cancelCut();
    engine->forgetResources();
    std::erase(engineState().engines, engine);
    cancelServerTrustCheck(engine->check);
    releaseTrustedCertificates(engine->trusted);
    web().wpe_view_backend_exportable_fdo_destroy(engine->exportable);
    // The page is still being taken down here: its context goes after it
    // (the opening's, with the opening's last view).
    endContext(engine->ownContext, engine->ownProxy);
    delete engine;
  }

  // A load of the view is under way: the opening's time runs while one of
  // its views loads, and once it is up, their loads are cut.
  void startLoading() {
    if (loading) return;
    loading = true;
    WebOpening& spending = *opening;
    if (spending.loads++ > 0) return;
    spending.stretchStart = uptimeSeconds();
    const double left = std::max(0.0, kPageLoadSeconds - spending.loadedSeconds);
    spending.timer = web().g_timeout_add(milliseconds(left), onOpeningTimeUp, &spending);
  }

  void stopLoading() {
    if (!loading) return;
    loading = false;
    WebOpening& spending = *opening;
    if (--spending.loads > 0) return;
    spending.loadedSeconds += uptimeSeconds() - spending.stretchStart;
    if (spending.timer) web().g_source_remove(spending.timer);
    spending.timer = 0;
  }

  static gboolean onOpeningTimeUp(gpointer data) {
    auto* spending = static_cast<WebOpening*>(data);
    spending->timer = 0;
    spending->timeUp = true;
    cutPages(viewsOf(spending), tooSlow());
    return G_SOURCE_REMOVE;
  }

  // The views of an opening whose pages are still there.
  static std::vector<Engine*> viewsOf(const WebOpening* spent) {
    std::vector<Engine*> views;
    for (Engine* engine : engineState().engines)
      if (engine->opening.get() == spent && !engine->cut) views.push_back(engine);
    return views;
  }

  void cancelCut() {
    if (cutTimer) web().g_source_remove(cutTimer);
    cutTimer = 0;
  }

  // Cuts the page from the event loop, not from inside a report.
  void cutSoon() {
    cut = true;
    stopLoading();
    cancelCut();
    cutTimer = web().g_timeout_add(0, onCutDue, this);
  }

  static gboolean onCutDue(gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    engine->cutTimer = 0;
    engine->cutPage(engine->opening->bytesSpent() ? tooLarge() : tooSlow());
    return G_SOURCE_REMOVE;
  }

  void forgetResource(const Resource& resource) {
    web().g_signal_handlers_disconnect_matched(resource.resource, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                               this);
    web().g_object_unref(resource.resource);
  }

  void forgetResources() {
    for (const Resource& resource : resources) forgetResource(resource);
    resources.clear();
  }

  // A new page is on its way: its time and bytes count against what its
  // opening has left, and an opening with nothing left loads nothing more.
  void beginPage(const char* address) {
    pageAddress = address ? address : "";
    cancelCut();
    forgetResources();
    cut = false;
    if (opening->spent()) {
      cutSoon();
      return;
    }
    startLoading();
  }

  bool loadingPage() const { return loading && !cut; }

  bool loadingFromNetwork() const {
    return !cut && std::any_of(resources.begin(), resources.end(), [](const Resource& r) { return r.network; });
  }

  // Adds what the page brought to its opening's bytes; past their bound the
  // page is cut. False once the page is cut.
  bool takeBytes(unsigned long long bytes) {
    if (cut) return false;
    opening->bytes += bytes;
    return withinBytes();
  }

  // False once its opening has brought too much: then every page of the
  // opening is cut, whether it was charged or not (what a page starts
  // besides its loads, a worker of its own say, is charged to whichever
  // page of the opening loads, or to all of them).
  bool withinBytes() {
    if (cut) return false;
    if (!opening->bytesSpent()) return true;
    for (Engine* view : viewsOf(opening.get())) view->cutSoon();
    return false;
  }

  static bool isLive(const Engine* engine) {
    const std::vector<Engine*>& engines = engineState().engines;
    return std::find(engines.begin(), engines.end(), engine) != engines.end();
  }

  // Cuts `engines` whose pages are still there (a view's owner may delete
  // other views when it hears).
  static void cutPages(const std::vector<Engine*>& engines, const PageCut& why) {
    for (Engine* engine : engines) {
      if (isLive(engine) && !engine->cut) engine->cutPage(why);
    }
  }

  // Looks at the engine's processes while a view is open; goes once none is.
  // A web process grown past its size is ended: the views whose page it held
  // hear of it from the engine. A network side that holds more than what
  // pages may keep there while none loads is ended too, and what they kept
  // goes with it. Another of the engine's processes grown past its size (a
  // network side, which holds what it has received for the pages until they
  // take it in) cuts the pages that load or bring something from the
  // network.
  static gboolean onWatchProcesses(gpointer) {
    EngineState& state = engineState();
    if (state.engines.empty()) {
      state.watchTimer = 0;
      return G_SOURCE_REMOVE;
    }
    const ChildProcess* tooLarge = nullptr;
    const std::vector<ChildProcess> children = childProcesses();
    const unsigned long long storesMaxBytes =
        state.processMaxBytes / (kEngineProcessMaxBytes / kEngineStoresMaxBytes);
    const bool pageLoads = std::any_of(state.engines.begin(), state.engines.end(),
                                       [](const Engine* engine) { return engine->loadingPage(); });
    for (const ChildProcess& child : children) {
      if (child.name == kNetworkProcessName && child.residentBytes > storesMaxBytes && !pageLoads) {
        endNetworkSide(child, storesMaxBytes);
        continue;
      }
      if (child.name.rfind(kEngineProcessPrefix, 0) != 0 || child.residentBytes <= state.processMaxBytes) continue;
      if (child.name == kWebProcessName) {
        // Not yet reaped (the event loop reaps it), so the number is still its.
        kill(child.pid, SIGKILL);
        const double now = uptimeSeconds();
        if (now > state.memoryCutAt + kMemoryCutSeconds) state.memoryCutBytes = 0;
        state.memoryCutAt = now;
        state.memoryCutBytes = std::max(state.memoryCutBytes, child.residentBytes);
      } else {
        tooLarge = &child;
      }
    }
    if (!tooLarge) return G_SOURCE_CONTINUE;
    std::vector<Engine*> feeding;
    for (Engine* engine : state.engines)
      if (engine->loadingPage() || engine->loadingFromNetwork()) feeding.push_back(engine);
    cutPages(feeding, PageCut{"the engine's " + tooLarge->name + " took " +
                                  std::to_string(mebibytes(tooLarge->residentBytes)) + " MiB, more than " +
                                  std::to_string(mebibytes(state.processMaxBytes)) + " MiB",
                              WebError{"NSURLErrorDomain", kURLErrorTooLong, kPageTooLargeInMemoryText}});
    return G_SOURCE_CONTINUE;
  }

  // Not yet reaped (the event loop reaps it), so the number is still its.
  static void endNetworkSide(const ChildProcess& child, unsigned long long maxBytes) {
    kill(child.pid, SIGKILL);
    const std::string line = "[web] ended the engine's " + child.name + ": it held " +
                             std::to_string(mebibytes(child.residentBytes)) +
                             " MiB with no page loading, more than " + std::to_string(mebibytes(maxBytes)) +
                             " MiB\n";
    consoleWrite(line.data(), line.size());
  }

  static void watchProcesses() {
    EngineState& state = engineState();
    if (!state.watchTimer)
      state.watchTimer = web().g_timeout_add(kEngineWatchIntervalMs, onWatchProcesses, nullptr);
  }

  // A load refused because the opening has used its allowance fails as a
  // cut one; the log tells it once a view, so that a page trying again and
  // again fills no log.
  void refuseLoad(const char* address) {
    const PageCut why = opening->bytesSpent() ? tooLarge() : tooSlow();
    if (!refusalTold) {
      refusalTold = true;
      const std::string line =
          "[web] cut the page '" + loggedAddress(address) + "' before it began: " + why.told + "\n";
      consoleWrite(line.data(), line.size());
    }
    if (owner) owner->loadCut(why.error);
  }

  // Ends the page where it is. Stopping the load would not do: the web
  // process takes in what the network side has already received before it
  // hears of the stop, and both grow meanwhile. Ending the process lets go
  // of all of it at once. `ended`: the process has ended already.
  void cutPage(const PageCut& why, bool ended = false) {
    const Dispatch dispatch(this);
    cut = true;
    stopLoading();
    cancelCut();
    // While the server is being met the view still shows its last page.
    const char* shown = check ? nullptr : web().webkit_web_view_get_uri(page);
    const std::string line = "[web] cut the page '" +
                             loggedAddress(shown && *shown ? shown : pageAddress.c_str()) + "': " + why.told + "\n";
    consoleWrite(line.data(), line.size());
    if (check) {
      // Still meeting the server: nothing of the page has come yet.
      cancelServerTrustCheck(check);
      check = nullptr;
    } else if (!ended) {
      web().webkit_web_view_terminate_web_process(page);
    }
    if (owner) owner->loadCut(why.error);
  }

  // The page's web process has ended. Ended by the view (a cut), it was
  // told already; ended by the watch, the page is cut for its size; ended
  // otherwise (it crashed, or was killed), the page is gone all the same and
  // cut, so that its owner knows: the view shows nothing a touch can reach.
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    const EngineState& state = engineState();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || engine->cut) return;
    if (state.memoryCutAt < 0 || uptimeSeconds() > state.memoryCutAt + kMemoryCutSeconds) {
      const WebError ended{"NSURLErrorDomain", kURLErrorOther, kPageEndedText};
      engine->cutPage(PageCut{"its web process ended", ended}, true);
      return;
    }
    engine->cutPage(PageCut{"its web process took " + std::to_string(mebibytes(state.memoryCutBytes)) +
                                " MiB, more than " + std::to_string(mebibytes(state.processMaxBytes)) + " MiB",
                            WebError{"NSURLErrorDomain", kURLErrorTooLong, kPageTooLargeInMemoryText}},
                    true);
  }

  static void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                    gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    const bool network = isNetworkAddress(request ? web().webkit_uri_request_get_uri(request) : nullptr);
    engine->resources.push_back(Resource{static_cast<WebKitWebResource*>((web().g_object_ref)(resource)), network});
    if (!network)
      web().g_signal_connect_data(resource, "received-data", G_CALLBACK(onReceivedData), engine, nullptr,
                                  GConnectFlags(0));
    web().g_signal_connect_data(resource, "finished", G_CALLBACK(onResourceFinished), engine, nullptr,
                                GConnectFlags(0));
    web().g_signal_connect_data(resource, "failed", G_CALLBACK(onResourceFailed), engine, nullptr,
                                GConnectFlags(0));
  }

  void resourceEnded(WebKitWebResource* ended) {
    const auto found = std::find_if(resources.begin(), resources.end(),
                                    [ended](const Resource& r) { return r.resource == ended; });
    if (found == resources.end()) return;
    const Resource resource = *found;
    resources.erase(found);
    forgetResource(resource);
  }

  static void onResourceFinished(WebKitWebResource* resource, gpointer data) {
    static_cast<Engine*>(data)->resourceEnded(resource);
  }

  static void onResourceFailed(WebKitWebResource* resource, GError*, gpointer data) {
    static_cast<Engine*>(data)->resourceEnded(resource);
  }

  static void onReceivedData(WebKitWebResource*, guint64 length, gpointer data) {
    static_cast<Engine*>(data)->takeBytes(length);
  }

  static gboolean onFrameTimer(gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    engine->frameTimer = 0;
    web().wpe_view_backend_exportable_fdo_dispatch_frame_complete(engine->exportable);
    return G_SOURCE_REMOVE;
  }

  static void onShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* engine = static_cast<Engine*>(data);
    wl_shm_buffer* shm = web().wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    if (engine->owner && shm && web().wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_ARGB8888) {
      web().wl_shm_buffer_begin_access(shm);
      engine->owner->receiveFrame(static_cast<const std::uint8_t*>(web().wl_shm_buffer_get_data(shm)),
                                  web().wl_shm_buffer_get_width(shm), web().wl_shm_buffer_get_height(shm),
                                  web().wl_shm_buffer_get_stride(shm));
      web().wl_shm_buffer_end_access(shm);
    }
    web().wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(engine->exportable, buffer);
    if (!engine->frameTimer) engine->frameTimer = web().g_timeout_add(kFrameIntervalMs, onFrameTimer, engine);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    const Dispatch dispatch(engine);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return engine->refuseUnshownAnswer(decision) ? TRUE : FALSE;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action = web().webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = web().webkit_navigation_action_get_request(action);
    const char* uri = request ? web().webkit_uri_request_get_uri(request) : nullptr;
    NavigationAction described;
    described.type = navigationTypeOf(web().webkit_navigation_action_get_navigation_type(action));
    described.redirect = web().webkit_navigation_action_is_redirect(action);
    bool allowed = !engine->owner ||
                   engine->owner->decideNavigation(uri ? uri : "", described,
                                                   web().webkit_navigation_action_is_user_gesture(action));
    // An opening that has used its allowance loads nothing more (its pages
    // may still end it, or command their owner, by a navigation the owner
    // refuses).
    if (allowed && engine->opening->spent()) {
      engine->refuseLoad(uri);
      allowed = false;
    }
    if (allowed) {
      web().webkit_policy_decision_use(decision);
    } else {
      web().webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // The address of the page the view shows, "" once the view has gone.
  std::string shownPage() const { return owner ? owner->pageURL() : std::string(); }

  // An answer to a page's (or a frame's) load of a type the engine cannot
  // show is refused, and told (the engine would drop it without a word).
  // What it can show is the engine's to decide: shown, or, sent as an
  // attachment, made a download, which is cancelled as it starts
  // (onDownloadStarted). False when the engine decides.
  bool refuseUnshownAnswer(WebKitPolicyDecision* decision) {
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (web().webkit_response_policy_decision_is_mime_type_supported(answer)) return false;
    WebKitURIResponse* response = web().webkit_response_policy_decision_get_response(answer);
    tellRefusedDownload(response ? web().webkit_uri_response_get_uri(response) : nullptr, shownPage());
    web().webkit_policy_decision_ignore(decision);
    return true;
  }

  // A page opens no window of its own (nothing would show it, nor could the
  // player close it); the refusal is told.
  static WebKitWebView* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const auto* engine = static_cast<Engine*>(data);
    WebKitURIRequest* request = action ? web().webkit_navigation_action_get_request(action) : nullptr;
    const std::string line = "[web] refused a window for '" +
                             loggedAddress(request ? web().webkit_uri_request_get_uri(request) : nullptr) +
                             "' from the page '" + loggedAddress(engine->shownPage().c_str()) + "'\n";
    consoleWrite(line.data(), line.size());
    return nullptr;
  }

  static void onLoadChanged(WebKitWebView* page, WebKitLoadEvent event, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    const Dispatch dispatch(engine);
    if (event == WEBKIT_LOAD_STARTED) {
      engine->certificateRefused = false;
      engine->beginPage(web().webkit_web_view_get_uri(page));
    }
    if (event == WEBKIT_LOAD_FINISHED) engine->stopLoading();
    if (!engine->owner) return;
    if (event == WEBKIT_LOAD_STARTED) engine->owner->loadStarted();
    if (event == WEBKIT_LOAD_COMMITTED) {
      engine->askedAddress.clear();
      const char* uri = web().webkit_web_view_get_uri(page);
      engine->owner->loadCommitted(uri ? uri : "");
    }
    if (event == WEBKIT_LOAD_FINISHED) engine->owner->loadFinished();
  }

  // The engine refused the server's certificate: the load fails as the
  // URL connections' do.
  static gboolean onTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    static_cast<Engine*>(data)->certificateRefused = true;
    return FALSE;
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    const Dispatch dispatch(engine);
    const bool certificateRefused = engine->certificateRefused;
    engine->certificateRefused = false;
    // A cut load has been reported as such already.
    if (engine->cut) return TRUE;
    engine->stopLoading();
    if (!engine->owner) return TRUE;
    const std::string asked = std::move(engine->askedAddress);
    engine->askedAddress.clear();
    if (error && error->domain == web().g_io_error_quark() && error->code == G_IO_ERROR_CANCELLED &&
        !asked.empty() && !engine->askedAgain) {
      engine->askedAgain = true;
      engine->askedAddress = asked;
      web().webkit_web_view_load_uri(engine->page, asked.c_str());
      return TRUE;
    }
    WebError failure{"NSURLErrorDomain", error ? error->code : 0, error ? error->message : ""};
    if (certificateRefused) {
      failure.code = kURLErrorCertificate;
      failure.description = kCertificateRefusedText;
    } else if (error && error->domain == web().g_tls_error_quark()) {
      failure.code = kURLErrorSecureConnectionFailed;
      failure.description = kSecureConnectionFailedText + failure.description;
    }
    const bool interrupted =
        error && ((error->domain == web().webkit_policy_error_quark() &&
                   error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                  (error->domain == web().webkit_network_error_quark() &&
                   error->code == WEBKIT_NETWORK_ERROR_CANCELLED));
    if (interrupted) {
      failure.domain = kWebErrorDomain;
      failure.code = kWebErrorInterrupted;
    }
    engine->owner->loadFailed(failure);
    return TRUE;
  }
};

namespace {
// Bytes that went through a context's proxy, from a server or to one (what
// a page sends counts as what it brings). Which of the context's views they
// are for the proxy cannot tell: they count for each page that has a
// resource from the network under way, or when none has, for each one that
// loads, or when none does (a web socket, say), for the pages the
// connection counted for before, or when it never did, for each page of the
// context whose opening may still bring something. The bytes count once for
// each opening of those pages. A connection whose pages were all cut is one
// the cut left behind: it ends, and the view's next page is not charged for
// it; so does a connection that no page may take. False when the connection
// is to end.
bool countProxyBytes(WebKitWebContext* context, std::vector<std::uint64_t>& countedFor, size_t bytes) {
  using Engine = WebView::Engine;
  const auto countedBefore = [&countedFor](const Engine* e) {
    return std::find(countedFor.begin(), countedFor.end(), e->serial) != countedFor.end();
  };
  std::vector<Engine*> pages;
  bool countedBeforeLeft = false;
  for (Engine* engine : engineState().engines) {
    if (engine->context != context) continue;
    countedBeforeLeft = countedBeforeLeft || (countedBefore(engine) && !engine->cut);
    if (!engine->cut) pages.push_back(engine);
  }
  if (!countedFor.empty() && !countedBeforeLeft) return false;
  std::vector<Engine*> takers;
  const auto takeFirst = [&](auto which) {
    if (takers.empty()) std::copy_if(pages.begin(), pages.end(), std::back_inserter(takers), which);
  };
  takeFirst([](const Engine* e) { return e->loadingFromNetwork(); });
  takeFirst([](const Engine* e) { return e->loadingPage(); });
  takeFirst(countedBefore);
  takeFirst([](const Engine* e) { return !e->opening->spent(); });
  countedFor.clear();
  std::vector<const WebOpening*> charged;
  for (Engine* engine : takers) {
    countedFor.push_back(engine->serial);
    if (std::find(charged.begin(), charged.end(), engine->opening.get()) != charged.end()) continue;
    charged.push_back(engine->opening.get());
    engine->opening->bytes += bytes;
  }
  bool wanted = !takers.empty();
  for (Engine* engine : takers) wanted = engine->withinBytes() && wanted;
  return wanted;
}

// A download is cancelled as it starts (one the engine makes of a link
// marked for it, of a blob or data address, of whatever a page asks), before
// the engine has given it a place among the user's files.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = web().webkit_download_get_request(download);
  const WebKitWebView* page = web().webkit_download_get_web_view(download);
  std::string shown;
  for (const WebView::Engine* engine : engineState().engines)
    if (page && engine->page == page) shown = engine->shownPage();
  tellRefusedDownload(request ? web().webkit_uri_request_get_uri(request) : nullptr, shown);
  web().webkit_download_cancel(download);
}

// Whether a page of the context has an opening that may still bring
// something: when none has, no new connection reaches a server (whatever of
// the engine's asks for it: a worker, a beacon, a load kept alive after its
// page has gone).
bool mayBringMore(WebKitWebContext* context) {
  const std::vector<WebView::Engine*>& engines = engineState().engines;
  return std::any_of(engines.begin(), engines.end(), [context](const WebView::Engine* engine) {
    return engine->context == context && !engine->opening->spent();
  });
}
}  // namespace

std::unique_ptr<WebView> WebView::create(Rect frame, float scale, const TrustedCertificate* trusted,
                                         std::shared_ptr<WebOpening> opening) {
  if (!engineStarted()) return nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebContext* ownContext = nullptr;
  WebProxy* ownProxy = nullptr;
  std::vector<GTlsCertificate*> trustedCertificates;
  if (trusted) {
    trustedCertificates = loadTrustedCertificates(trusted->pemFile);
    if (trustedCertificates.empty()) return nullptr;
    if (!startContext(ownContext, ownProxy)) {
      releaseTrustedCertificates(trustedCertificates);
      return nullptr;
    }
    context = ownContext;
  } else {
    if (!opening) opening = newWebOpening();
    if (!opening->context && !startContext(opening->context, opening->proxy)) return nullptr;
    context = opening->context;
  }
  std::unique_ptr<WebView> view(new WebView(frame, scale > 0 ? scale : 1.0f));
  auto* engine = new Engine;
  engine->owner = view.get();
  engine->ownContext = ownContext;
  engine->ownProxy = ownProxy;
  engine->context = context;
  engine->opening = opening ? std::move(opening) : newWebOpening();
  engine->trusted = std::move(trustedCertificates);
  if (trusted) engine->trustedHost = trusted->host;
  static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, Engine::onShmBuffer, nullptr,
                                                                nullptr};
  const auto width = static_cast<std::uint32_t>(frame.width > 1 ? frame.width : 1);
  const auto height = static_cast<std::uint32_t>(frame.height > 1 ? frame.height : 1);
  engine->exportable = web().wpe_view_backend_exportable_fdo_create(&client, engine, width, height);
  if (!engine->exportable) {
    stopWebProxy(ownProxy);
    if (ownContext) web().g_object_unref(ownContext);
    releaseTrustedCertificates(engine->trusted);
    delete engine;
    return nullptr;
  }
  wpe_view_backend* backend = web().wpe_view_backend_exportable_fdo_get_view_backend(engine->exportable);
  WebKitWebViewBackend* pageBackend =
      web().webkit_web_view_backend_new(backend, Engine::onBackendDestroyed, engine);
  engine->page = WEBKIT_WEB_VIEW(web().webkit_web_view_new_with_context(pageBackend, context));
  // No page is kept suspended in its old web process after a cross-site
  // navigation: the engine tears such a process down after the view has
  // gone and then reaches into the view (a crash when a window closes).
  web().webkit_settings_set_enable_page_cache(web().webkit_web_view_get_settings(engine->page), FALSE);
  web().wpe_view_backend_dispatch_set_device_scale_factor(backend, view->scale_);
  web().wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible |
                                                         wpe_view_activity_state_focused |
                                                         wpe_view_activity_state_in_window);
  connectSignal(engine->page, "decide-policy", G_CALLBACK(Engine::onDecidePolicy), engine);
  connectSignal(engine->page, "create", G_CALLBACK(Engine::onCreate), engine);
  connectSignal(engine->page, "load-changed", G_CALLBACK(Engine::onLoadChanged), engine);
  connectSignal(engine->page, "load-failed", G_CALLBACK(Engine::onLoadFailed), engine);
  connectSignal(engine->page, "load-failed-with-tls-errors", G_CALLBACK(Engine::onTlsErrors), engine);
  connectSignal(engine->page, "resource-load-started", G_CALLBACK(Engine::onResourceLoadStarted), engine);
  connectSignal(engine->page, "web-process-terminated", G_CALLBACK(Engine::onWebProcessTerminated), engine);
  engineState().engines.push_back(engine);
  Engine::watchProcesses();
  view->engine_ = engine;
  return view;
}

WebView::WebView(Rect frame, float scale) : PixelView(frame), scale_(scale) {}

WebView::~WebView() {
  removeFromSuperview();
  close();
}

void WebView::close() {
  if (!engine_) return;
  delegate_ = nullptr;
  loadAfterCheck_ = nullptr;
  engine_->owner = nullptr;
  cancelServerTrustCheck(engine_->check);
  engine_->check = nullptr;
  web().g_signal_handlers_disconnect_matched(engine_->page, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             engine_);
  engine_->stopLoading();
  engine_->cancelCut();
  engine_->forgetResources();
  if (engine_->dispatching > 0) {
    web().g_timeout_add(0, Engine::releasePage, engine_->page);
  } else {
    Engine::releasePage(engine_->page);
  }
  engine_ = nullptr;
}

void WebView::loadURL(const std::string& url) {
  if (!engine_) return;
  loadWhenTrusted(url, [this, url] {
    loadHasFailed_ = false;
    engine_->askedAddress = url;
    engine_->askedAgain = false;
    web().webkit_web_view_load_uri(engine_->page, url.c_str());
  });
}

void WebView::loadWhenTrusted(const std::string& url, std::function<void()> load) {
  const std::string authority = secureAuthorityOf(url);
  const std::string host = hostOfAuthority(authority);
  if (engine_->trusted.empty() || engine_->serverPassed || host.empty() || host != engine_->trustedHost) {
    load();
    return;
  }
  // The page's time runs from here: a server that never finishes the
  // meeting holds the load no longer than one that never answers it.
  engine_->beginPage(url.c_str());
  loadAfterCheck_ = std::move(load);
  if (engine_->check) return;
  Engine* engine = engine_;
  engine->check = startServerTrustCheck(
      authority, host, engine->trusted,
      [engine, host](ServerTrust verdict, GTlsCertificate* vouched, const std::string& failure) {
        engine->check = nullptr;
        engine->serverPassed = verdict == ServerTrust::kTrusted;
        if (vouched) {
          web().webkit_web_context_allow_tls_certificate_for_host(engine->ownContext, vouched, host.c_str());
        }
        // The meeting's time is counted; the load made now counts from its
        // own start.
        engine->stopLoading();
        if (engine->owner) engine->owner->serverChecked(verdict == ServerTrust::kRefused, failure);
      });
  if (!engine->check) {
    std::function<void()> now = std::move(loadAfterCheck_);
    now();
  }
}

void WebView::serverChecked(bool refused, const std::string& failure) {
  std::function<void()> load = std::move(loadAfterCheck_);
  loadAfterCheck_ = nullptr;
  if (refused) {
    loadFailed(WebError{"NSURLErrorDomain", kURLErrorCertificate, kCertificateRefusedText});
  } else if (!failure.empty()) {
    // Nothing was judged of a server that dropped the handshake or answered
    // it with something else; the engine is not let near it either.
    loadFailed(
        WebError{"NSURLErrorDomain", kURLErrorSecureConnectionFailed, kSecureConnectionFailedText + failure});
  } else if (load) {
    load();
  }
}

bool WebView::pageCut() const {
  return !engine_ || engine_->cut;
}

void WebView::loadCut(const WebError& error) {
  loadAfterCheck_ = nullptr;
  loadFailed(error);
}

void WebView::postForm(const std::string& url, const FormFields& fields) {
  if (!engine_) return;
  // The engine loads only GET requests itself: a form in a blank page that
  // submits itself sends the POST.
  std::string html = "<!DOCTYPE html><html><body><form id=\"f\" method=\"post\" "
                     "enctype=\"multipart/form-data\" action=\"" +
                     escapeHtml(url) + "\">";
  for (const auto& [name, value] : fields)
    html += "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) + "\">";
  html += "</form><script>document.getElementById('f').submit();</script></body></html>";
  loadWhenTrusted(url, [this, html] {
    loadHasFailed_ = false;
    engine_->askedAddress.clear();
    web().webkit_web_view_load_html(engine_->page, html.c_str(), "about:blank");
  });
}

namespace {
// Lives until the engine answers, even when the caller stopped waiting.
struct ScriptCall {
  bool done = false;
  bool abandoned = false;
  std::string result;

  static void onFinished(GObject* page, GAsyncResult* asyncResult, gpointer data) {
    auto* call = static_cast<ScriptCall*>(data);
    GError* error = nullptr;
    WebKitJavascriptResult* value =
        web().webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(page), asyncResult, &error);
    if (value) {
      JSCValue* js = web().webkit_javascript_result_get_js_value(value);
      if (js && !web().jsc_value_is_undefined(js) && !web().jsc_value_is_null(js)) {
        char* text = web().jsc_value_to_string(js);
        if (text) call->result = text;
        web().g_free(text);
      }
      web().webkit_javascript_result_unref(value);
    }
    if (error) web().g_error_free(error);
    call->done = true;
    if (call->abandoned) delete call;
  }
};
}  // namespace

std::string WebView::evaluateScript(const std::string& script, double timeoutSeconds) {
  if (!engine_) return std::string();
  auto* call = new ScriptCall;
  web().webkit_web_view_run_javascript(engine_->page, script.c_str(), nullptr, ScriptCall::onFinished, call);
  const std::weak_ptr<int> view = lifetime_;
  // A page closed meanwhile (the view may be gone too) answers nothing more.
  const auto closed = [this, &view] { return view.expired() || !engine_; };
  runWebEngineUntil([call, &closed] { return call->done || closed(); }, timeoutSeconds);
  if (!call->done) {
    call->abandoned = true;
    return std::string();
  }
  std::string result = std::move(call->result);
  delete call;
  if (!view.expired()) awaitDraw();
  return result;
}

bool WebView::keepOutsideFramesOffLocalPages() {
  if (localFramesOnly_) return true;
  if (!engine_) return false;
  WebKitUserContentFilter* filter = localFramesFilter();
  if (!filter) return false;
  web().webkit_user_content_manager_add_filter(web().webkit_web_view_get_user_content_manager(engine_->page),
                                               filter);
  localFramesOnly_ = true;
  return true;
}

void WebView::goBack() {
  if (engine_) web().webkit_web_view_go_back(engine_->page);
}

bool WebView::canGoBack() const {
  return engine_ && web().webkit_web_view_can_go_back(engine_->page);
}

bool WebView::canGoForward() const {
  return engine_ && web().webkit_web_view_can_go_forward(engine_->page);
}

bool WebView::isLoading() const {
  return engine_ && web().webkit_web_view_is_loading(engine_->page);
}

std::string WebView::currentURL() const {
  if (!engine_) return pageURL_;
  const char* uri = web().webkit_web_view_get_uri(engine_->page);
  return uri ? uri : "";
}

std::string WebView::title() const {
  if (!engine_) return std::string();
  const char* title = web().webkit_web_view_get_title(engine_->page);
  return title ? title : "";
}

void WebView::resize(Rect frame) {
  const Rect old = this->frame();
  setFrame(frame);
  if (!engine_ || (old.width == frame.width && old.height == frame.height)) return;
  wpe_view_backend* backend = web().wpe_view_backend_exportable_fdo_get_view_backend(engine_->exportable);
  web().wpe_view_backend_dispatch_set_size(backend,
                                           static_cast<std::uint32_t>(frame.width > 1 ? frame.width : 1),
                                           static_cast<std::uint32_t>(frame.height > 1 ? frame.height : 1));
}

namespace {
// "web: drawing URL" when a change to the page waits for the engine's next
// frame, "web: drawn URL" when it came; printed with the game's milestones.
void traceDraw(const char* what, const std::string& url) {
  static const bool on = settingChoice("AL_GAME_TRACE").value_or(0) == 1;
  if (!on) return;
  std::printf("web: %s %s\n", what, logSafe(url).c_str());
  std::fflush(stdout);
}
}  // namespace

void WebView::awaitDraw() {
  if (!drawPending_) traceDraw("drawing", pageURL_);
  drawPending_ = true;
}

void WebView::receiveFrame(const std::uint8_t* bgra, int width, int height, int stride) {
  if (width <= 0 || height <= 0 || stride < width * 4) return;
  std::uint8_t* out = replacePixels(width, height);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* in = bgra + static_cast<size_t>(row) * static_cast<size_t>(stride);
    for (int column = 0; column < width; ++column, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  frameCount_ += 1;
  if (drawPending_) {
    drawPending_ = false;
    traceDraw("drawn", pageURL_);
  }
}

bool WebView::decideNavigation(const std::string& url, NavigationAction action, bool userGesture) {
  // The engine knows whether the player's input started the navigation; the
  // view knows which touch that was.
  action.touch = userGesture ? lastTouch_ : 0;
  navigation_ = action;
  return !delegate_ || delegate_->shouldStartLoad(*this, url, action.type);
}

void WebView::loadCommitted(const std::string& url) {
  pageURL_ = url;
}

void WebView::setCookie(const std::string& domain, const std::string& name, const std::string& value,
                        const std::string& path) {
  if (engine_) addCookie(engine_->context, domain, name, value, path);
}

void WebView::loadStarted() {
  loadHasFailed_ = false;
  if (delegate_) delegate_->didStartLoad(*this);
}

void WebView::loadFinished() {
  awaitDraw();
  // The engine reports the end of a failed load too, after the failure.
  if (loadHasFailed_) return;
  if (delegate_) delegate_->didFinishLoad(*this);
}

void WebView::loadFailed(const WebError& error) {
  loadHasFailed_ = true;
  if (delegate_) delegate_->didFailLoad(*this, error);
}

void WebView::sendPointer(const Touch& touch, bool button, bool pressed) {
  if (!engine_) return;
  const Point at = touch.locationInView(this);
  wpe_input_pointer_event event{};
  event.type = button ? wpe_input_pointer_event_type_button : wpe_input_pointer_event_type_motion;
  event.time = milliseconds(touch.timestamp);
  // The engine takes the pointer in the page's pixels: points times the
  // view's scale, as the page is drawn.
  event.x = static_cast<int>(at.x * scale_);
  event.y = static_cast<int>(at.y * scale_);
  event.button = button ? kPrimaryButton : 0;
  event.state = pressed ? 1 : 0;
  event.modifiers = pressed ? wpe_input_pointer_modifier_button1 : 0;
  web().wpe_view_backend_dispatch_pointer_event(
      web().wpe_view_backend_exportable_fdo_get_view_backend(engine_->exportable), &event);
}

void WebView::touchesBegan(const TouchSet& touches, const UIEvent&) {
  if (touches.empty()) return;
  lastTouch_ = ++webTouchNumber;
  sendPointer(*touches[0], false, false);
  sendPointer(*touches[0], true, true);
}

void WebView::touchesMoved(const TouchSet& touches, const UIEvent&) {
  if (!touches.empty()) sendPointer(*touches[0], false, true);
}

void WebView::touchesEnded(const TouchSet& touches, const UIEvent&) {
  if (!touches.empty()) sendPointer(*touches[0], true, false);
}

void WebView::touchesCancelled(const TouchSet& touches, const UIEvent& event) {
  touchesEnded(touches, event);
}

bool runWebEngineUntil(const std::function<bool()>& done, double timeoutSeconds) {
  if (!engineStarted()) return done();
  const double deadline = uptimeSeconds() + timeoutSeconds;
  while (!done()) {
    if (uptimeSeconds() >= deadline) return false;
    // Wakes the blocking iteration when nothing else happens.
    const guint wake = web().g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    web().g_main_context_iteration(nullptr, TRUE);
    web().g_source_remove(wake);
  }
  return true;
}

namespace {
void ignoreResult(GObject*, GAsyncResult*, gpointer) {}
}  // namespace

namespace {
// The context is kept until the engine is done with the call, the call's
// own record included (it goes after this answer): a context let go before
// then leaves the engine to finish the call on a store of its own making,
// one kept among the user's files.
void addCookie(WebKitWebContext* context, const std::string& domain, const std::string& name,
               const std::string& value, const std::string& path) {
  if (!context) return;
  SoupCookie* cookie = web().soup_cookie_new(name.c_str(), value.c_str(), domain.c_str(), path.c_str(), -1);
  const GAsyncReadyCallback done = [](GObject*, GAsyncResult*, gpointer kept) {
    web().g_timeout_add(0, releaseContextLater, kept);
  };
  web().webkit_cookie_manager_add_cookie(web().webkit_web_context_get_cookie_manager(context), cookie,
                                         nullptr, done, (web().g_object_ref)(context));
  web().soup_cookie_free(cookie);
}
}  // namespace

void setEngineProcessMaxBytesForTesting(unsigned long long bytes) {
  engineState().processMaxBytes = bytes;
}

void deleteWebCookies(const std::string& url) {
  // Only the contexts of views still there hold cookies: the others went
  // with their openings.
  std::vector<WebKitWebContext*> contexts;
  for (const WebView::Engine* engine : engineState().engines)
    if (std::find(contexts.begin(), contexts.end(), engine->context) == contexts.end())
      contexts.push_back(engine->context);
  for (WebKitWebContext* context : contexts) {
    WebKitCookieManager* manager = web().webkit_web_context_get_cookie_manager(context);
    web().webkit_cookie_manager_get_cookies(
        manager, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          auto* cookies = WEBKIT_COOKIE_MANAGER(source);
          GList* list = web().webkit_cookie_manager_get_cookies_finish(cookies, result, nullptr);
          for (GList* item = list; item; item = item->next) {
            web().webkit_cookie_manager_delete_cookie(cookies, static_cast<SoupCookie*>(item->data), nullptr,
                                                      ignoreResult, nullptr);
          }
          web().g_list_free_full(list, reinterpret_cast<GDestroyNotify>(web().soup_cookie_free));
        },
        nullptr);
  }
}


}  // namespace standin
