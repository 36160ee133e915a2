// Pages of the loopback server that ask, each in its own way, for a file
// to be saved under the name of one the player has: an answer sent as an
// attachment (to a script's navigation, to a frame, to a window the page
// opens), a link marked "download", an answer of a type no page can show,
// an attachment a worker of the page's makes, and a blob or data address
// saved as a file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/crossad/loopback_server.h"

namespace crossad_test {

// The name every page asks its file to be saved as.
inline constexpr char kAskedFileName[] = "probe-victim.txt";

struct DownloadWay {
  const char* way;
  const char* page;   // the server's path of the page that asks
  const char* asked;  // how the address of the download the log tells begins (the server's path, or a scheme)
  bool tapped;        // the page waits for the player's tap on its element "go"
  bool link;          // which is a link
};

inline const std::vector<DownloadWay>& DownloadWays() {
  static const std::vector<DownloadWay> ways = {
      {"an attachment a script goes to", "/dl/script.html", "/dl/attached", false, false},
      {"an attachment in a frame", "/dl/frame.html", "/dl/framed", false, false},
      {"an attachment in a window the page opens", "/dl/window.html", "/dl/opened", true, false},
      {"a link marked download", "/dl/link.html", "/dl/linked", true, true},
      {"a type no page can show", "/dl/type.html", "/dl/probe-victim.txt", false, false},
      {"an attachment a worker makes", "/dl/worker.html", "/dl/made-by-worker", false, false},
      {"a blob address saved as a file", "/dl/blob.html", "blob:", true, true},
      {"a data address saved as a file", "/dl/data.html", "data:application/octet-stream", true, true},
  };
  return ways;
}

// The lines of the log that tell of a refusal of what `address` begins, the
// download itself or the navigation to it (which an owner of the view may
// refuse first).
inline size_t RefusalsOf(const std::string& log, const std::string& address) {
  size_t told = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = std::min(log.find('\n', at), log.size());
    const std::string line = log.substr(at, end - at);
    told += line.find("refused") != std::string::npos && line.find("'" + address) != std::string::npos;
    at = end + 1;
  }
  return told;
}

// Writes the pages into the server's root.
inline void WriteDownloadPages(const std::string& root, LoopbackServer& server) {
  const auto write = [&](const std::string& name, const std::string& script, const std::string& body = "") {
    std::ofstream(root + "/dl/" + name) << "<!DOCTYPE html><html><head><title>Download</title></head><body>" +
                                               body + "<script>" + script + "</script></body></html>";
  };
  // What the player taps: a link to save under the name asked, or a button.
  const std::string go = "style=\"display: block; width: 200px; height: 100px\">go";
  const auto link = [&](const std::string& address) {
    return "<a id=\"go\" download=\"" + std::string(kAskedFileName) + "\" href=\"" + address + "\" " + go +
           "</a>";
  };
  std::filesystem::create_directories(root + "/dl");
  write("script.html", "location.href = '/dl/attached';");
  write("frame.html", "", "<iframe src=\"/dl/framed\"></iframe>");
  write("window.html", "document.getElementById('go').onclick = function () { window.open('/dl/opened'); };",
        "<button id=\"go\" " + go + "</button>");
  write("link.html", "", link("/dl/linked"));
  write("type.html", "location.href = '/dl/" + std::string(kAskedFileName) + "';");
  write("worker.html",
        "navigator.serviceWorker.register('/dl/worker.js');"
        "navigator.serviceWorker.ready.then(function () {"
        " function go() { if (navigator.serviceWorker.controller) location.href = '/dl/made-by-worker';"
        " else setTimeout(go, 20); } go(); });");
  std::ofstream(root + "/dl/worker.js")
      << "self.addEventListener('install', function () { self.skipWaiting(); });"
         "self.addEventListener('activate', function (e) { e.waitUntil(self.clients.claim()); });"
         "self.addEventListener('fetch', function (e) {"
         " if (!e.request.url.endsWith('/made-by-worker')) return;"
         " e.respondWith(new Response('a file the worker wants saved', {headers: {"
         " 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename=\""
      << kAskedFileName << "\"'}})); });";
  write("blob.html",
        "document.getElementById('go').href = URL.createObjectURL(new Blob(['a file the page made'],"
        " {type: 'application/octet-stream'}));",
        link(""));
  write("data.html", "", link("data:application/octet-stream;base64,YSBmaWxlIHRoZSBwYWdlIG1hZGU="));
  for (const char* attached : {"/dl/attached", "/dl/framed", "/dl/opened", "/dl/linked"})
    server.SetRule(attached, std::string("attach ") + kAskedFileName);
  server.SetRule(std::string("/dl/") + kAskedFileName, "blob 4");
}

}  // namespace crossad_test
