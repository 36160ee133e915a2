/*
 * Parses a text file into a caller's string table; the function returns nothing, so a failure
 * shows only as a content error and as missing texts.
 */
#include "game/app/string_files.h"

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"

void LoadStringFile(const std::string& path, StringTable& table) {
  XMLParser parser;
  if (!parser.OpenFile(path)) {
    ReportContentError("%s: cannot be opened; its texts are missing", path.c_str());
    return;
  }
  std::string fault;
  if (!table.Load(parser, &fault)) {
    ReportContentError("%s: %s; the texts after it are missing", path.c_str(), fault.c_str());
  }
}
