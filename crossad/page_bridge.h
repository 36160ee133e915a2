// What the more-games pages and the panel say to each other: pages send
// commands by navigating to URLs that carry "@name(arguments)", and the panel
// answers with scripts it runs in the pages.
#pragma once

#include <string>
#include <vector>

#include "crossad/config.h"

namespace crossad {

struct PageCommand {
  std::string name;
  std::vector<std::string> arguments;  // never empty strings
};

// A URL containing "@" is a command: the name runs from after the first "@"
// to the first "(" (or the end); the arguments are the ","-separated pieces
// between that "(" and the last ")". False for a URL without "@".
bool ParsePageCommand(const std::string& url, PageCommand* command);

// The text made safe as the inside of a quoted script string: quotes,
// backslashes, line ends and other control bytes become escapes.
std::string EscapeScriptString(const std::string& text);

// The script that writes the configuration into the pages' local storage:
// "crossad" = "live", then "crossad.<key>" = value for every key in order,
// each value percent-encoded and decoded again by the page.
std::string ConfigPushScript(const ConfigMap& config);

// The header page's title call for a page title.
std::string SetTitleScript(const std::string& title);

// True for an "http://" or "https://" address with a host: the only kind of
// outside address a page may have the system open.
bool IsWebAddress(const std::string& url);

// True for a "file://" URL of a file inside `folder` (an absolute path that
// ends in "/"): escapes are decoded first, and no "." or ".." step may lead
// out of the folder.
bool IsFileUrlInFolder(const std::string& url, const std::string& folder);

}  // namespace crossad
