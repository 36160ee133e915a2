// What pages keep in the web engine (databases, caches, web storage,
// service workers, cookies, the HTTP cache) lasts no longer than their
// opening: filled by a loopback page in one opening, it is not there in the
// next, whose page is not cut for it, and the engine's network side is back
// near the size it started with. A network side that keeps growing while no
// page loads is ended at its bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/kd_platform.h"
#include "platform/kd_webwindow.h"
#include "standin/paths.h"
#include "standin/web_view.h"
#include "tests/crossad/loopback_server.h"
#include "tests/support/pump_until.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/web_processes.h"

namespace {

// One page does it all: "?fill=STORE&mib=N" fills the store with about N
// MiB, "?probe=STORE" tells how many entries of it are there. Either sets
// window.done to its answer ("filled", "error ...", or the count).
const char* const kStorePage = R"(<!DOCTYPE html>
<html><head><title>Stores</title></head><body><script>
const query = new URLSearchParams(location.search);
const store = query.get('fill') || query.get('probe');
const mib = Number(query.get('mib') || 0);
const done = function (answer) { window.done = String(answer); };
const block = function (i) { const a = new Uint8Array(1 << 20); a.fill(i % 251 + 1); return a; };
const text = function (i) { return String.fromCharCode(97 + i % 26).repeat(256 * 1024); };
function fill() {
  switch (store) {
    case 'indexeddb': {
      const open = indexedDB.open('fill', 1);
      open.onupgradeneeded = function () { open.result.createObjectStore('blocks'); };
      open.onerror = function () { done('error ' + open.error); };
      open.onsuccess = function () {
        let i = 0;
        const next = function () {
          if (i === mib) { done('filled'); return; }
          const put = open.result.transaction('blocks', 'readwrite').objectStore('blocks').put(block(i), i);
          i += 1;
          put.onsuccess = next;
          put.onerror = function () { done('error ' + put.error); };
        };
        next();
      };
      return;
    }
    case 'cache':
      caches.open('fill').then(async function (cache) {
        for (let i = 0; i < mib; ++i) await cache.put('/block' + i, new Response(block(i)));
        done('filled');
      }).catch(function (e) { done('error ' + e); });
      return;
    case 'localstorage':
    case 'sessionstorage': {
      const storage = store === 'localstorage' ? localStorage : sessionStorage;
      // As much as the engine lets an origin keep.
      try { for (let i = 0; i < 1000; ++i) storage.setItem('k' + i, text(i)); } catch (e) {}
      done(storage.length > 0 ? 'filled' : 'error nothing kept');
      return;
    }
    case 'serviceworker':
      navigator.serviceWorker.register('worker.js?mib=' + mib).then(function () {
        return navigator.serviceWorker.ready;
      }).then(function () { done('filled'); }).catch(function (e) { done('error ' + e); });
      return;
    case 'cookies':
      for (let i = 0; i < 40; ++i) document.cookie = 'c' + i + '=' + 'x'.repeat(3000) + '; max-age=3600';
      done(document.cookie.length > 0 ? 'filled' : 'error nothing kept');
      return;
    case 'httpcache':
      fetch('/cached.txt').then(function (r) { return r.text(); }).then(function () { done('filled'); })
          .catch(function (e) { done('error ' + e); });
      return;
  }
  done('error no such store');
}
function probe() {
  switch (store) {
    case 'indexeddb':
      indexedDB.databases().then(function (all) { done(all.length); }).catch(function (e) { done('error ' + e); });
      return;
    case 'cache':
      caches.keys().then(function (all) { done(all.length); }).catch(function (e) { done('error ' + e); });
      return;
    case 'localstorage': done(localStorage.length); return;
    case 'sessionstorage': done(sessionStorage.length); return;
    case 'serviceworker':
      Promise.all([navigator.serviceWorker.getRegistrations(), caches.keys()]).then(function (all) {
        done(all[0].length + all[1].length);
      }).catch(function (e) { done('error ' + e); });
      return;
    case 'cookies': done(document.cookie.length > 0 ? 1 : 0); return;
    case 'httpcache':
      fetch('/cached.txt').then(function (r) { return r.text(); }).then(function () { done(0); })
          .catch(function (e) { done('error ' + e); });
      return;
  }
  done('error no such store');
}
if (query.get('fill')) fill(); else probe();
</script></body></html>)";

// A service worker that keeps N MiB in a cache of its own as it installs.
const char* const kWorker = R"(
self.addEventListener('install', function (event) {
  const mib = Number(new URLSearchParams(location.search).get('mib') || 0);
  event.waitUntil(caches.open('worker').then(async function (cache) {
    for (let i = 0; i < mib; ++i) {
      const a = new Uint8Array(1 << 20);
      a.fill(i % 251 + 1);
      await cache.put('/kept' + i, new Response(a));
    }
  }));
});
)";

KDint32 loadingOf(KDWebWindow* web) {
  KDint32 pair[2] = {-1, -1};
  webWindowGetPropertyiv(web, KD_WEBWINDOWPROPERTY_LOADING, pair);
  return pair[0];
}

// MiB resident in the engine's network sides together.
long networkSidesMiB() {
  long kib = 0;
  for (const test::WebProcess& process : test::webProcesses())
    if (process.name.rfind("WPENetwork", 0) == 0) kib += process.residentKiB;
  return kib / 1024;
}

class WebStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kd_web_stores_XXXXXX";
    root_ = mkdtemp(pattern);
    std::ofstream(root_ + "/store.html") << kStorePage;
    std::ofstream(root_ + "/worker.js") << kWorker;
    std::ofstream(root_ + "/plain.html")
        << "<html><head><title>Plain</title></head><body>plain</body></html>";
    std::ofstream(root_ + "/cached.txt") << "kept for a day";
    // The HTTP cache keeps an answer whose file changed long ago for a while.
    std::system(("touch -d 2001-01-01 '" + root_ + "/cached.txt'").c_str());
    ASSERT_TRUE(server_.Start(root_));
  }
  void TearDown() override {
    if (web_) webWindowDestroy(web_);
    server_.Stop();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // Loads the page in a new window (a new opening when none was there).
  void open(const std::string& path) {
    if (!web_) web_ = webWindowCreate(nullptr);
    ASSERT_NE(web_, nullptr);
    load(path);
  }
  void load(const std::string& path) {
    webWindowLoadURL(web_, server_.Url(path).c_str());
    ASSERT_TRUE(test::pumpUntil([&] { return loadingOf(web_) == 0; })) << path;
  }
  void close() {
    webWindowDestroy(web_);
    web_ = nullptr;
  }
  // The page's window.done once it is set.
  std::string answer(double seconds = 60) {
    std::string done;
    test::pumpUntil(
        [&] {
          done = webWindowEvalScript(web_, "window.done === undefined ? '' : window.done");
          return !done.empty();
        },
        seconds);
    return done;
  }
  size_t requestsFor(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  std::string root_;
  crossad_test::LoopbackServer server_;
  KDWebWindow* web_ = nullptr;
};

// The network side a new opening starts with, and what it may have grown by
// for its plain page (its size moves by a few MiB from run to run).
constexpr long kNearStartMiB = 32;

// A store, and how much of it a page fills (0: as much as the engine lets a
// page keep).
struct StoreRow {
  const char* store;
  int mib;
};

class WebStoreRowTest : public WebStoresTest, public ::testing::WithParamInterface<StoreRow> {};

TEST_P(WebStoreRowTest, WhatAPageKeepsGoesWithItsOpening) {
  const StoreRow& row = GetParam();
  const std::string store = row.store;
  ASSERT_NO_FATAL_FAILURE(open("/plain.html"));
  const long startMiB = networkSidesMiB();
  ASSERT_NO_FATAL_FAILURE(load("/store.html?fill=" + store + "&mib=" + std::to_string(row.mib)));
  EXPECT_EQ(answer(), "filled");
  const long filledMiB = networkSidesMiB();
  const size_t cachedAsked = requestsFor("/cached.txt");
  close();
  const double closedAt = standin::uptimeSeconds();
  EXPECT_TRUE(test::pumpUntil([] { return networkSidesMiB() == 0; }, 20))
      << "the network side outlived its opening";
  std::printf("[ network side ] %s: ended %.2f s after the close\n", row.store,
              standin::uptimeSeconds() - closedAt);

  test::StderrCapture log;
  ASSERT_NO_FATAL_FAILURE(open("/plain.html"));
  // Looked at while the page stays, over a few of the watch's turns.
  long againMiB = 0;
  const double until = standin::uptimeSeconds() + 1.0;
  test::pumpUntil([&] {
    againMiB = std::max(againMiB, networkSidesMiB());
    return standin::uptimeSeconds() > until;
  });
  std::printf("[ network side ] %s: %ld MiB at the start, %ld filled, %ld in the next opening\n", row.store,
              startMiB, filledMiB, againMiB);
  EXPECT_LT(againMiB, startMiB + kNearStartMiB);
  EXPECT_EQ(log.text().find("[web] cut the page"), std::string::npos) << log.text();
  EXPECT_STREQ(webWindowEvalScript(web_, "document.title"), "Plain") << "the page was cut";
  ASSERT_NO_FATAL_FAILURE(load("/store.html?probe=" + store));
  EXPECT_EQ(answer(), "0") << "what the last opening kept is there";
  if (store == "httpcache") EXPECT_EQ(requestsFor("/cached.txt"), cachedAsked + 1) << "answered from a cache";
  close();
}

INSTANTIATE_TEST_SUITE_P(Stores, WebStoreRowTest,
                         ::testing::Values(StoreRow{"indexeddb", 96}, StoreRow{"cache", 96},
                                           StoreRow{"localstorage", 0}, StoreRow{"sessionstorage", 0},
                                           StoreRow{"serviceworker", 96}, StoreRow{"cookies", 0},
                                           StoreRow{"httpcache", 0}),
                         [](const ::testing::TestParamInfo<StoreRow>& info) {
                           return std::string(info.param.store);
                         });

// A page that fills a database without end, and loads nothing meanwhile:
// the network side is ended at its bound, a third of the processes' (lowered
// for the test), and told; the page is left to go on (what it kept went), and
// the next opening's page is not cut.
TEST_F(WebStoresTest, ANetworkSideGrownPastItsBoundWithNoPageLoadingIsEnded) {
  constexpr unsigned long long kBound = 384ull << 20;
  constexpr long kStoresMiB = static_cast<long>(kBound >> 20) / 3;
  // How far past the bound it may be seen (it grows some 50 MiB a second,
  // and is looked at every quarter of a second).
  constexpr long kOvershootMiB = 64;
  standin::setEngineProcessMaxBytesForTesting(kBound);
  long largest = 0;
  {
    test::StderrCapture log;
    ASSERT_NO_FATAL_FAILURE(open("/store.html?fill=indexeddb&mib=100000"));
    const std::string told = "[web] ended the engine's WPENetworkProce: it held ";
    test::pumpUntil(
        [&] {
          largest = std::max(largest, networkSidesMiB());
          return log.has(told) || largest > kStoresMiB + kOvershootMiB;
        },
        90);
    EXPECT_TRUE(log.has(told)) << log.text();
    EXPECT_TRUE(log.has(" MiB with no page loading, more than 128 MiB\n")) << log.text();
  }
  std::printf("[ network side ] grew to %ld MiB at most\n", largest);
  EXPECT_LT(largest, kStoresMiB + kOvershootMiB);
  EXPECT_TRUE(test::pumpUntil([] { return networkSidesMiB() < kStoresMiB; }, 20)) << "it still holds";
  close();
  standin::setEngineProcessMaxBytesForTesting(standin::kEngineProcessMaxBytes);
  test::StderrCapture log;
  ASSERT_NO_FATAL_FAILURE(open("/plain.html"));
  EXPECT_STREQ(webWindowEvalScript(web_, "document.title"), "Plain");
  EXPECT_EQ(log.text().find("[web] cut the page"), std::string::npos) << log.text();
}

// A view made alone, as a social dialog makes its own without a certificate
// file to trust, is an opening of its own: the next one made so finds
// nothing of what its page kept.
TEST_F(WebStoresTest, AViewMadeAloneKeepsNothingForTheNext) {
  for (const std::string path : {"/store.html?fill=indexeddb&mib=32", "/store.html?probe=indexeddb"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<standin::WebView> view = standin::WebView::create(standin::Rect{0, 0, 480, 320}, 1.0f);
    ASSERT_NE(view, nullptr);
    view->loadURL(server_.Url(path));
    std::string done;
    EXPECT_TRUE(test::pumpUntil(
        [&] {
          done = view->evaluateScript("window.done === undefined ? '' : window.done");
          return !done.empty();
        },
        60));
    EXPECT_EQ(done, path.find("fill") != std::string::npos ? "filled" : "0");
  }
}

// The engine's folder in the saved data, where the libraries under it keep
// what they must (a registry of media plugins, written as a page's answer
// goes through the engine's type check), is its owner's alone, as every
// folder the program makes.
TEST_F(WebStoresTest, TheEnginesFolderIsItsOwnersAlone) {
  const mode_t umaskBefore = umask(022);
  // An answer of a type the engine has to look up among the media plugins.
  server_.SetRule("/clip.bin", "blob 1");
  ASSERT_NO_FATAL_FAILURE(open("/clip.bin"));
  umask(umaskBefore);
  const std::string folder = standin::documentsPath() + "/web-engine";
  struct stat there {};
  ASSERT_EQ(stat(folder.c_str(), &there), 0) << folder;
  EXPECT_EQ(there.st_mode & 07777, 0700u) << std::oct << (there.st_mode & 07777);
  const std::string registry = folder + "/gstreamer-registry.bin";
  const double since = standin::uptimeSeconds();
  EXPECT_TRUE(test::pumpUntil([&] { return access(registry.c_str(), F_OK) == 0; }, 20))
      << "nothing is kept there";
  std::printf("[ web-engine ] the registry there %.2f s after the page\n", standin::uptimeSeconds() - since);
  ASSERT_EQ(stat(folder.c_str(), &there), 0) << folder;
  EXPECT_EQ(there.st_mode & 07777, 0700u) << std::oct << (there.st_mode & 07777);
}

}  // namespace
