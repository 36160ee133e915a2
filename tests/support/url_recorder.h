// The web addresses the code under test opens, taken through the stand-in's
// opener hook (nothing reaches a desktop) while the recorder lives.
#pragma once

#include <string>
#include <vector>

#include "standin/url_opener.h"

namespace al_test {

class RecordedUrls {
 public:
  RecordedUrls() {
    Addresses().clear();
    standin::setURLOpener(&Record);
  }
  ~RecordedUrls() { standin::setURLOpener(nullptr); }
  RecordedUrls(const RecordedUrls&) = delete;
  RecordedUrls& operator=(const RecordedUrls&) = delete;

  const std::vector<std::string>& Get() const { return Addresses(); }

 private:
  static std::vector<std::string>& Addresses() {
    static std::vector<std::string> addresses;
    return addresses;
  }
  static int Record(const char* url) {
    Addresses().emplace_back(url);
    return 0;
  }
};

}  // namespace al_test
