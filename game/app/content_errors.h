// Faults of the content (a level without levels, a name that names nothing)
// that the game steps over: each is written to the standard error with the
// prefix "[content] " and counted, so tests can see that it was reported.
#pragma once

#include <string>

void ReportContentError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How many were reported since the program started, and the last one's text.
int ContentErrorCount();
std::string LastContentError();
