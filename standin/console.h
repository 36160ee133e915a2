// The stand-in's console: where the phone's device log would go, here the
// process's standard error.
#pragma once

#include <cstddef>

namespace standin {

// Writes the text as it is (messages carry their own line end) and flushes.
void consoleWrite(const char* text, size_t length);

// A quiet console drops every message. Fuzz targets run the platform over
// millions of inputs whose mount and decoder messages nobody reads.
void consoleSetQuiet(bool quiet);
bool consoleIsQuiet();

}  // namespace standin
