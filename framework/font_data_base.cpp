/*
 * Reads a font descriptor, records in `initialized` whether that worked, and passes errors on as
 * reports to the application; the object deletes itself when its last reference is released.
 */
#include "framework/font_data_base.h"

#include "framework/app_base.h"

namespace Stage {

bool FontDataBase::Load(AppBase* application, const std::string& fileName) {
  if (initialized) return false;
  // Set before the read, because errors raised during parsing are reported through the application
  // and header stored here.
  app = application;
  currentLine.clear();
  currentLineNum = 0;
  errorHeader = "Font Descriptor Error in " + fileName + "\r\n";
  sourceFile = fileName;
  initialized = LoadDescriptor(fileName);
  return true;
}

void FontDataBase::Release() {
  if (--refCount == 0) delete this;
}

std::string FontDataBase::FormatReport(const std::string& message) const {
  return LineReport(errorHeader, message);
}

bool FontDataBase::Error(const std::string& message) {
  DescParser::Error(message);
  ReportError(FormatReport(message));
  return false;
}

void FontDataBase::ReportError(const std::string& report) {
  if (app != nullptr) app->ShowContentError(report);
}

}  // namespace Stage
