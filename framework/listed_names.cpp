#include "framework/listed_names.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "framework/content_errors.h"

ListedNames::ListedNames(std::string file, std::string what, bool ignoreCase)
    : file_(std::move(file)), what_(std::move(what)), ignoreCase_(ignoreCase) {}

bool ListedNames::First(const std::string& name, const char* outcome) {
  return First(name, what_, outcome);
}

bool ListedNames::First(const std::string& name, const std::string& what, const char* outcome) {
  if (name.empty()) return true;
  std::string key = name;
  if (ignoreCase_) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  if (given_.insert(std::move(key)).second) return true;
  ReportContentError("%s: %s %s is listed twice; %s", file_.c_str(), what.c_str(), name.c_str(), outcome);
  return false;
}
