// Faults of the content (a level without levels, a name that names nothing,
// a particle file that asks for more than a frame can draw) that the program
// steps over: each is written to the standard error with the prefix
// "[content] " and counted, so tests can see that it was reported. What a
// damaged file put into the text (a name with control characters) is
// written escaped.
#pragma once

#include <string>
#include <vector>

void ReportContentError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How many were reported since the program started, and the last one's text.
int ContentErrorCount();
std::string LastContentError();
// The texts of the last `count` reported, oldest first; at most
// kRecentContentErrors are kept (more than a board has pictures, all of
// which a frame may tell).
constexpr int kRecentContentErrors = 64;
std::vector<std::string> RecentContentErrors(int count);
