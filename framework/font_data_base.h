// What every font's descriptor data shares: reading the descriptor once,
// the count of fonts holding the data, and the error report (file header,
// message, line and command) handed to the application.
#pragma once

#include <string>

#include "framework/font_descriptor.h"

namespace Stage {

class AppBase;

class FontDataBase : public DescParser {
 public:
  // Reads the descriptor once; `initialized` tells whether it succeeded.
  // False only when the data was already read.
  bool Load(AppBase* application, const std::string& fileName);
  bool Error(const std::string& message) override;

  void AddRef() { ++refCount; }
  // Deletes the data with the last reference.
  void Release();

  // The text a report is made of (header, message, line and command).
  std::string FormatReport(const std::string& message) const;

  bool initialized = false;
  int refCount = 0;
  AppBase* app = nullptr;
  std::string sourceFile;
  std::string errorHeader;

 protected:
  // Hands the report to the application's fatal-error report.
  virtual void ReportError(const std::string& report);
};

}  // namespace Stage
