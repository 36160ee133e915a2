/*
 * Notes what is done to the web windows in one shared log and then hands each call to the
 * platform's real function. The __wrap_ functions fill that log, and navigations reach it through
 * RecordNavigation, which is registered in place of the owner's callback and passes the question
 * on to it. Nothing here empties the log, so entries add up until a reader clears them.
 */
#include "tests/crossad/web_window_recorder.h"

#include <algorithm>
#include <map>

// The linker sends the calls to the wrappers and gives the real functions
// these names (the names are the C++ ones the platform exports).
extern "C" {
KDWebWindow* __real__Z15webWindowCreateP8KDWindow(KDWindow* window);
KDint __real__Z16webWindowDestroyP11KDWebWindow(KDWebWindow* web);
void __real__Z16webWindowLoadURLP11KDWebWindowPKc(KDWebWindow* web, const KDchar* url);
const KDchar* __real__Z19webWindowEvalScriptP11KDWebWindowPKc(KDWebWindow* web, const KDchar* script);
void __real__Z20webWindowSetCallbackP11KDWebWindowPFiS0_PKcPvES3_(KDWebWindow* web,
                                                                  KDWebWindowCallback callback,
                                                                  void* userptr);

// Logged after the real call, because the pointer is the key for everything else; a failed
// creation counts neither as live nor as made.
KDWebWindow* __wrap__Z15webWindowCreateP8KDWindow(KDWindow* window) {
  KDWebWindow* web = __real__Z15webWindowCreateP8KDWindow(window);
  if (web != nullptr) {
    crossad_test::Recorded().live.push_back(web);
    ++crossad_test::Recorded().made;
  }
  return web;
}
}

namespace {

struct Owner {
  KDWebWindowCallback callback;
  void* userptr;
};

// Built on first use, so it is ready however early a window gets its callback.
std::map<KDWebWindow*, Owner>& Owners() {
  static std::map<KDWebWindow*, Owner> owners;
  return owners;
}

// The answer is the owner's; with no owner or a null callback it is 0. A null url is logged as ""
// but passed on as null.
KDint RecordNavigation(KDWebWindow* web, const KDchar* url, void*) {
  crossad_test::Recorded().navigations.push_back(url != nullptr ? url : "");
  const auto owner = Owners().find(web);
  return owner != Owners().end() && owner->second.callback != nullptr
             ? owner->second.callback(web, url, owner->second.userptr)
             : 0;
}

}  // namespace

extern "C" {

// The owner is stored first, so a navigation raised inside the real call already finds it. Setting
// again replaces the earlier owner.
void __wrap__Z20webWindowSetCallbackP11KDWebWindowPFiS0_PKcPvES3_(KDWebWindow* web,
                                                                  KDWebWindowCallback callback,
                                                                  void* userptr) {
  Owners()[web] = Owner{callback, userptr};
  __real__Z20webWindowSetCallbackP11KDWebWindowPFiS0_PKcPvES3_(web, RecordNavigation, nullptr);
}

// Forgotten before the real call, so a later window at the same address does not inherit this
// one's callback.
KDint __wrap__Z16webWindowDestroyP11KDWebWindow(KDWebWindow* web) {
  auto& live = crossad_test::Recorded().live;
  live.erase(std::remove(live.begin(), live.end(), web), live.end());
  Owners().erase(web);
  return __real__Z16webWindowDestroyP11KDWebWindow(web);
}

// Logged before loading, so the load stands in the log ahead of any navigation it causes.
void __wrap__Z16webWindowLoadURLP11KDWebWindowPKc(KDWebWindow* web, const KDchar* url) {
  crossad_test::Recorded().loads.emplace_back(web, url != nullptr ? url : "");
  __real__Z16webWindowLoadURLP11KDWebWindowPKc(web, url);
}

const KDchar* __wrap__Z19webWindowEvalScriptP11KDWebWindowPKc(KDWebWindow* web, const KDchar* script) {
  crossad_test::Recorded().scripts.emplace_back(web, script != nullptr ? script : "");
  return __real__Z19webWindowEvalScriptP11KDWebWindowPKc(web, script);
}
}

namespace crossad_test {

WebWindowLog& Recorded() {
  static WebWindowLog log;
  return log;
}

// Calls the real function directly, past the recording wrapper, and copies the result into a
// string of the caller's own.
std::string RunScript(KDWebWindow* web, const std::string& script) {
  return __real__Z19webWindowEvalScriptP11KDWebWindowPKc(web, script.c_str());
}

}  // namespace crossad_test
