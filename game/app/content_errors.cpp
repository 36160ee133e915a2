/*
 * Formats each content fault into a fixed buffer, counts it, keeps it as the latest and prints it;
 * text past 511 characters is cut.
 */
#include "game/app/content_errors.h"

#include <cstdarg>
#include <cstdio>

namespace {
int gCount = 0;
std::string gLast;
}  // namespace

void ReportContentError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ++gCount;
  gLast = text;
  std::fprintf(stderr, "[content] %s\n", text);
}

int ContentErrorCount() {
  return gCount;
}

std::string LastContentError() {
  return gLast;
}
