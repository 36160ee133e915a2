// The game's own string-table files (a location's texts, its dialogs' texts,
// the cut-scenes' texts), read outside the resource manifest.
#pragma once

#include <string>

class StringTable;

// Reads the file into the table. A file that is missing or does not read to
// its end is told as a content error naming it; the table keeps the strings
// read before the fault (none when the file is missing), so its keys then
// give the table's not-found text.
void LoadStringFile(const std::string& path, StringTable& table);
