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
};

// True for a name that stays inside the folder it is joined to: not empty,
// not absolute, no backslash, no empty, "." or ".." segment.
bool IsPlainRelativeName(const std::string& name);

// base + "site-" + application identifier + ".txt".
std::string IndexPath(const Site& site);

// Reads the site's index. An unreadable index, a bad line or a name that is
// not a plain relative name leaves no entries. True when entries remain.
bool LoadIndex(Site& site);
// Writes the index, entries in name order.
bool SaveIndex(const Site& site);
// The highest revision among the site's entries (0 when empty).
uint32_t Revision(const Site& site);

// Makes every folder on the way to `path` (the path's last segment is the
// file itself); false when one of them cannot be made.
bool MakeParentFolders(const std::string& path);

// Copies a file in 64 KB chunks and computes the CRC-32 of its bytes.
bool CopyFile(const std::string& source, const std::string& target, uint32_t* crc);

}  // namespace crossad
