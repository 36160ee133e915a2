/*
 * Finds repeats by inserting each name into a set that is never emptied, so one object serves one
 * list and reports the insertion that fails.
 */
#include "framework/listed_names.h"

#include <utility>

#include "framework/content_errors.h"
#include "framework/string_utils.h"

ListedNames::ListedNames(std::string file, std::string what, bool ignoreCase)
    : file_(std::move(file)), what_(std::move(what)), ignoreCase_(ignoreCase) {}

bool ListedNames::First(const std::string& name, const char* outcome) {
  return First(name, what_, outcome);
}

bool ListedNames::First(const std::string& name, const std::string& what, const char* outcome) {
  if (name.empty()) return true;
  // With ignoreCase the upper-cased form is stored, so "Door" after "DOOR" fails to insert.
  if (given_.insert(ignoreCase_ ? Stage::StringToUpper(name) : name).second) return true;
  ReportContentError("%s: %s %s is listed twice; %s", file_.c_str(), what.c_str(), name.c_str(), outcome);
  return false;
}
