/*
 * Formats each fault printf-style, keeps its text in a fixed ring and echoes it to the standard
 * error. The running count doubles as the ring's write position.
 */
#include "framework/content_errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "standin/log_text.h"

namespace {
int gCount = 0;
// The last kRecentContentErrors texts, a ring: the newest at (gCount - 1) % kRecentContentErrors.
std::string gRecent[kRecentContentErrors];
}  // namespace

void ReportContentError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string& slot = gRecent[gCount % kRecentContentErrors];
  slot = standin::logSafe(text);
  ++gCount;
  std::fprintf(stderr, "[content] %s\n", slot.c_str());
}

int ContentErrorCount() {
  return gCount;
}

std::string LastContentError() {
  return gCount > 0 ? gRecent[(gCount - 1) % kRecentContentErrors] : std::string();
}

std::vector<std::string> RecentContentErrors(int count) {
  count = std::min({count, gCount, kRecentContentErrors});
  std::vector<std::string> texts;
  // With gCount 70 and count 3, i runs over 67, 68 and 69 and reads slots 3, 4 and 5.
  for (int i = gCount - count; i < gCount; ++i) texts.push_back(gRecent[i % kRecentContentErrors]);
  return texts;
}
