// A site of the cross-promotion pages (server, bundle, active or staging
// copy): its per-file index with revisions and CRC-32 values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace crossad {

// The copy of the site that ships in the application bundle.
constexpr const char kBundleSitePath[] = "crossad/";

struct Site;

struct SiteEntry {
  std::string name;  // path relative to the site's base
  uint32_t revision = 0;
  uint32_t crc = 0;
  Site* site = nullptr;  // the site that holds this copy
};

struct Site {
  std::map<std::string, SiteEntry> entries;
  std::string base;  // ends in "/"; empty for a site that does not exist
  std::string news;
  bool skipCrc = false;
  bool remote = false;  // the base is a server's address
};

// Where a name of the site is: base + name, the name escaped when the base
// is an address (names are the server's own text, and must reach it as
// themselves).
std::string SitePath(const Site& site, const std::string& name);

// How big a site may be: a hostile update must not fill the device or
// nest folders past what the file layer handles. Each comes from a setting
// (the environment, else the user defaults) holding a positive number, else
// it has its default.
struct SiteLimits {
  uint32_t maxFiles = 1000;         // "KD_CROSSAD_MAX_FILES": entries of the index
  uint32_t maxDepth = 8;            // "KD_CROSSAD_MAX_DEPTH": path steps of a name
  uint64_t maxBytes = 64u << 20;    // "KD_CROSSAD_MAX_BYTES": all the site's files together
};
inline constexpr uint32_t kMaxSiteDepthSetting = 64;
// Reads the settings: on the game's thread only (the user defaults are not
// for other threads).
SiteLimits CurrentSiteLimits();

// The number of path steps of a name ("a/b.html" has 2).
uint32_t NameDepth(const std::string& name);

// True for a name that stays inside the folder it is joined to: not empty,
// not absolute, no backslash, no empty, "." or ".." segment.
bool IsPlainRelativeName(const std::string& name);

// "site-" + application identifier + ".txt", the index's name in its site.
std::string IndexName();
// base + IndexName().
std::string IndexPath(const Site& site);
// The lock that marks a staging site not yet complete, in the site's folder.
inline constexpr char kLockName[] = ".lock";

// Reads the site's index. An unreadable index, a bad line, a name that is
// not a plain relative name, a name the site's folder keeps for the index or
// the lock, or an index past the limits leaves no entries.
// True when entries remain.
bool LoadIndex(Site& site, const SiteLimits& limits);
// Writes the index, entries in name order.
bool SaveIndex(const Site& site);
// The highest revision among the site's entries (0 when empty).
uint32_t Revision(const Site& site);

// Makes every folder on the way to `path` (the path's last segment is the
// file itself); false when one of them cannot be made or is a link.
bool MakeParentFolders(const std::string& path);

enum class CopyResult { kCopied, kFailed, kTooLarge, kBadCrc };

// Copies a file in 64 KB chunks and computes the CRC-32 of its bytes; stops
// with kTooLarge before more than `maxBytes` are written, and ends in kBadCrc
// when `wantedCrc` is given and the bytes do not have it. A copy that does
// not end in kCopied is removed: nothing of a failed transfer or check stays
// under the target's name. `bytes` receives the count written.
CopyResult CopyFile(const std::string& source, const std::string& target, uint64_t maxBytes,
                    const uint32_t* wantedCrc, uint32_t* crc, uint64_t* bytes);

// The CRC-32 and size of a file's bytes. False when it cannot be read, or
// holds more than `maxBytes` (then read no further than one chunk past them,
// and `bytes` is past `maxBytes`).
bool FileCrc(const std::string& path, uint64_t maxBytes, uint32_t* crc, uint64_t* bytes);

}  // namespace crossad
