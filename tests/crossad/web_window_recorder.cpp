#include "tests/crossad/web_window_recorder.h"

#include <algorithm>

// The linker sends the calls to the wrappers and gives the real functions
// these names (the names are the C++ ones the platform exports).
extern "C" {
KDWebWindow* __real__Z15webWindowCreateP8KDWindow(KDWindow* window);
KDint __real__Z16webWindowDestroyP11KDWebWindow(KDWebWindow* web);
void __real__Z16webWindowLoadURLP11KDWebWindowPKc(KDWebWindow* web, const KDchar* url);
const KDchar* __real__Z19webWindowEvalScriptP11KDWebWindowPKc(KDWebWindow* web, const KDchar* script);

KDWebWindow* __wrap__Z15webWindowCreateP8KDWindow(KDWindow* window) {
  KDWebWindow* web = __real__Z15webWindowCreateP8KDWindow(window);
  if (web != nullptr) {
    crossad_test::Recorded().live.push_back(web);
    ++crossad_test::Recorded().made;
  }
  return web;
}

KDint __wrap__Z16webWindowDestroyP11KDWebWindow(KDWebWindow* web) {
  auto& live = crossad_test::Recorded().live;
  live.erase(std::remove(live.begin(), live.end(), web), live.end());
  return __real__Z16webWindowDestroyP11KDWebWindow(web);
}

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

std::string RunScript(KDWebWindow* web, const std::string& script) {
  return __real__Z19webWindowEvalScriptP11KDWebWindowPKc(web, script.c_str());
}

}  // namespace crossad_test
