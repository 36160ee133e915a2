// Where the application's files are: the bundle (the content folder) and the
// documents folder, plus the locale of the user's environment.
#pragma once

#include <string>

namespace standin {

// KD_APP_PATH when set, else the folder the program was started in. A
// relative name is taken from the folder the program was started in, never
// from the current one (the platform enters the content folder): both paths
// are absolute.
std::string bundlePath();
// KD_DATA_PATH when set, else "amberlantern" under the XDG data home
// ($XDG_DATA_HOME, or ~/.local/share). Made when missing (makeOwnFolder:
// whatever stands in its place that is no folder is kept aside).
std::string documentsPath();
// The locale identifier ("en_US") from LC_ALL, LC_MESSAGES or LANG, with the
// encoding and modifier removed; "en_US" for an unset, "C" or "POSIX" locale.
std::string currentLocaleIdentifier();
// The user's first preferred language ("fr-CA"): the first entry of LANGUAGE,
// else the locale above written with a hyphen; "en" when nothing is set.
std::string firstPreferredLanguage();

}  // namespace standin
