// Watches the panel's web windows: the test binary is linked with the
// platform's web-window calls wrapped (see CMakeLists.txt), so every window
// made, every page loaded, every script run and every navigation the
// window's owner is asked about is recorded before it
// happens for real.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/kd_webwindow.h"

namespace crossad_test {

struct WebWindowLog {
  std::vector<KDWebWindow*> live;  // in the order they were made
  int made = 0;
  std::vector<std::pair<KDWebWindow*, std::string>> loads;
  std::vector<std::pair<KDWebWindow*, std::string>> scripts;
  std::vector<std::string> navigations;  // URLs the windows' callbacks were asked about
};

WebWindowLog& Recorded();

// Runs a script of the test's own, unrecorded.
std::string RunScript(KDWebWindow* web, const std::string& script);

}  // namespace crossad_test
