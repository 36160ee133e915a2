/*
 * Reads, checks and writes the index of a site and moves the site's files, for sites in a local
 * folder as well as on a server. LoadIndex fills the entries map with lines that pass
 * ParseIndexLine and empties it at the first fault, so callers see a whole site or none. SaveIndex
 * writes the same three fields back. CopyFile and FileCrc share ReadChunks, which computes the
 * checksum while the bytes pass through. Entries point back to the Site they were loaded into, so
 * that object must stay in place while they are used.
 */
#include "crossad/site.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "crossad/folder_tree.h"
#include "crossad/library_state.h"
#include "crossad/text_utils.h"
#include "platform/kd.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace crossad {
namespace {

constexpr KDsize kIndexLineSize = 256;
constexpr KDsize kCopyChunkSize = 65536;
constexpr const char kIndexDelimiters[] = " \r\n";

// Parses one index line into an entry; false for a line that is not valid.
uint64_t SettingNumber(const char* name, uint64_t fallback, uint64_t highest) {
  const char* text = envGet(name);
  // strtoull would accept leading blanks and a sign, turning "-1" into a huge number, so the text
  // must start with a digit.
  if (text == nullptr || *text < '0' || *text > '9') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Text after the digits ("12x") and a plain 0 both give the fallback.
  if (*end != 0 || value == 0) return fallback;
  // A number too big for strtoull comes back as its largest value and is cut to `highest` here
  // like other large ones.
  return value < highest ? value : highest;
}

// Reads the file to its end in 64 KB chunks, handing each to `use` (false
// stops) and computing the CRC-32 of what was read. False on a read error or
// a stop.
bool ReadChunks(KDFile* in, uint32_t* crc, const std::function<bool(const unsigned char*, KDsize)>& use) {
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kCopyChunkSize]);
  uLong sum = crc32(0L, Z_NULL, 0);
  bool ok = true;
  while (true) {
    const KDsize got = kdFread(chunk.get(), 1, kCopyChunkSize, in);
    // kdFread gives 0 at the end of the file and on an error alike; the kdFerror check after the
    // loop tells them apart.
    if (got == 0) break;
    sum = crc32(sum, chunk.get(), static_cast<uInt>(got));
    if (!use(chunk.get(), got)) {
      ok = false;
      break;
    }
  }
  if (kdFerror(in) != 0) ok = false;
  *crc = static_cast<uint32_t>(sum);
  return ok;
}

// The line "a/b.html 12 1F" gives the name "a/b.html", revision 12 and crc 31. The name is stored
// before the checks, so LoadIndex can tell a refused name from a malformed line, whose name stays
// empty when it has fewer than three tokens.
bool ParseIndexLine(const char* line, Site& site, SiteEntry* entry) {
  std::vector<std::string> tokens;
  SplitTokens(tokens, line, kIndexDelimiters);
  if (tokens.size() < 3) return false;
  entry->name = tokens[0];
  entry->revision = static_cast<uint32_t>(kdStrtoul(tokens[1].c_str(), nullptr, 10));
  entry->crc = static_cast<uint32_t>(kdStrtoul(tokens[2].c_str(), nullptr, 16));
  entry->site = &site;
  // kdStrtoul also gives 0 for text without digits, so refusing 0 catches fields that are no
  // numbers.
  return entry->revision != 0 && entry->crc != 0 && IsPlainRelativeName(entry->name);
}

}  // namespace

SiteLimits CurrentSiteLimits() {
  const SiteLimits defaults;
  SiteLimits limits;
  // The cast to 32 bits loses nothing, because the number is already cut to UINT32_MAX.
  limits.maxFiles = static_cast<uint32_t>(SettingNumber("KD_CROSSAD_MAX_FILES", defaults.maxFiles, UINT32_MAX));
  limits.maxDepth =
      static_cast<uint32_t>(SettingNumber("KD_CROSSAD_MAX_DEPTH", defaults.maxDepth, kMaxSiteDepthSetting));
  limits.maxBytes = SettingNumber("KD_CROSSAD_MAX_BYTES", defaults.maxBytes, UINT64_MAX);
  return limits;
}

uint32_t NameDepth(const std::string& name) {
  return static_cast<uint32_t>(std::count(name.begin(), name.end(), '/')) + 1;
}

bool IsPlainRelativeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    // For "a/../b" the segments are "a", ".." and "b", and the second one refuses the name. Whole
    // segments are compared, so "..a" passes, while "a//b" and "a/" fail on an empty segment.
    const std::string segment =
        name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string IndexName() {
  return "site-" + ApplicationId() + ".txt";
}

std::string SitePath(const Site& site, const std::string& name) {
  // Nothing is put between the two parts, so the base must already end in "/".
  return site.base + (site.remote ? EscapeUrlName(name) : name);
}

std::string IndexPath(const Site& site) {
  return SitePath(site, IndexName());
}

bool LoadIndex(Site& site, const SiteLimits& limits) {
  site.entries.clear();
  if (site.base.empty()) return false;
  KDFile* file = kdFopen(IndexPath(site).c_str(), "rt");
  if (file == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't load site %s\n", standin::logSafe(site.base).c_str());
    return false;
  }
  char line[kIndexLineSize];
  // Every line of a valid index is one file of the site: the reading stops
  // one line past the most files it may have, however long the file (a name
  // listed again and again counts each time).
  uint64_t lines = 0;
  while (kdFgets(line, sizeof(line), file) != nullptr) {
    SiteEntry entry;
    if (++lines > limits.maxFiles) {
      kdLogMessagefKHR("[crossad] warning: site %s is larger or deeper than allowed\n",
                       standin::logSafe(site.base).c_str());
      site.entries.clear();
      break;
    }
    // The line may be incomplete after an error, so it is not parsed; the check after the loop
    // logs the failure.
    if (kdFerror(file) != 0) {
      site.entries.clear();
      break;
    }
    if (!ParseIndexLine(line, site, &entry)) {
      if (!entry.name.empty() && !IsPlainRelativeName(entry.name)) {
        kdLogMessagefKHR("[crossad] warning: site %s refused: '%s' is no name inside the site\n",
                         standin::logSafe(site.base).c_str(), standin::logSafe(entry.name).c_str());
      } else {
        std::string text = line;
        Trim(text, "\r\n");
        kdLogMessagefKHR("[crossad] warning: site %s refused: bad index line '%s'\n",
                         standin::logSafe(site.base).c_str(), standin::logSafe(text).c_str());
      }
      site.entries.clear();
      break;
    }
    // A name listed twice keeps its last line, though both lines count towards the limit.
    site.entries[entry.name] = entry;
    if (NameDepth(entry.name) > limits.maxDepth) {
      kdLogMessagefKHR("[crossad] warning: site %s is larger or deeper than allowed\n",
                       standin::logSafe(site.base).c_str());
      site.entries.clear();
      break;
    }
  }
  // An error ends the loop just as the end of the file does. Without this check, the part read so
  // far would pass for a smaller, complete site.
  if (kdFerror(file) != 0) {
    kdLogMessagefKHR("[crossad] warning: can't read site %s\n", standin::logSafe(site.base).c_str());
    site.entries.clear();
  }
  kdFclose(file);
  // The site's folder keeps these names for itself: a file of the site by
  // one of them would be written over, or taken away when staging ends.
  for (const std::string& reserved : {IndexName(), std::string(kLockName)}) {
    if (site.entries.count(reserved) == 0) continue;
    kdLogMessagefKHR("[crossad] warning: site %s refused: '%s' is a name the update keeps for itself\n",
                     standin::logSafe(site.base).c_str(), standin::logSafe(reserved).c_str());
    site.entries.clear();
  }
  // A name that is a file and also holds others ("x.html", "x.html/y.html")
  // names no site that can be copied.
  for (const auto& [name, entry] : site.entries) {
    // The next entry in the map is not enough to look at: "-" sorts before "/", so "a-b" stands
    // between "a" and "a/b". Searching from "a/" lands on the first name below "a", if there is
    // one.
    const auto below = site.entries.lower_bound(name + "/");
    if (below == site.entries.end() || below->first.compare(0, name.size() + 1, name + "/") != 0) continue;
    kdLogMessagefKHR("[crossad] warning: site %s refused: '%s' is a file and a folder\n",
                     standin::logSafe(site.base).c_str(), standin::logSafe(name).c_str());
    site.entries.clear();
    // Clearing the map destroyed the entry this loop stands on, so it must not go on.
    break;
  }
  return !site.entries.empty();
}

bool SaveIndex(const Site& site) {
  KDFile* file = kdFopen(IndexPath(site).c_str(), "wt");
  if (file == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't save site %s\n", standin::logSafe(site.base).c_str());
    return false;
  }
  bool ok = true;
  for (const auto& [name, entry] : site.entries) {
    // ParseIndexLine reads this back: the revision in decimal, the CRC in hexadecimal, with blanks
    // between the fields.
    if (kdFprintfKHR(file, "%s %u %X\n", name.c_str(), entry.revision, entry.crc) == 0) {
      ok = false;
      break;
    }
  }
  // Buffered text may reach the disk only at the close, so a failure here means an incomplete
  // index.
  if (kdFclose(file) != 0) ok = false;
  if (!ok) kdLogMessagefKHR("[crossad] warning: can't save site %s\n", standin::logSafe(site.base).c_str());
  return ok;
}

// The update check compares these values between sites, so raising the revision of a single entry
// is enough to make a whole site newer.
uint32_t Revision(const Site& site) {
  uint32_t highest = 0;
  for (const auto& [name, entry] : site.entries) {
    if (entry.revision > highest) highest = entry.revision;
  }
  return highest;
}

bool MakeParentFolders(const std::string& path) {
  // For "data/crossad.new/a/b.html" this skips "data", then makes "data/crossad.new" and
  // "data/crossad.new/a".
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (folder.empty() || folder == "data") continue;
    // The result is ignored because the folder often exists already; the check that follows
    // decides.
    kdMkdir(folder.c_str());
    // A link on the way would send the file elsewhere.
    if (!IsRealFolder(folder.c_str())) return false;
  }
  return true;
}

CopyResult CopyFile(const std::string& source, const std::string& target, uint64_t maxBytes,
                    const uint32_t* wantedCrc, uint32_t* crc, uint64_t* bytes) {
  *bytes = 0;
  if (!MakeParentFolders(target)) {
    kdLogMessagefKHR("[crossad] warning: can't make the folders of %s\n", standin::logSafe(target).c_str());
    return CopyResult::kFailed;
  }
  KDFile* in = kdFopen(source.c_str(), "rb");
  if (in == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't read %s\n", standin::logSafe(source).c_str());
    return CopyResult::kFailed;
  }
  // The target is opened only after the source, since "wb" empties it: a source that can't be
  // opened leaves an existing target as it was.
  KDFile* out = kdFopen(target.c_str(), "wb");
  if (out == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't write %s\n", standin::logSafe(target).c_str());
    kdFclose(in);
    return CopyResult::kFailed;
  }
  kdLogMessagefKHR("[crossad] copying %s to %s...\n", standin::logSafe(source).c_str(),
                   standin::logSafe(target).c_str());
  CopyResult result = CopyResult::kCopied;
  const bool read = ReadChunks(in, crc, [&](const unsigned char* chunk, KDsize size) {
    // Subtracting can't wrap, as *bytes never passes maxBytes. With a limit of 100000, a first
    // chunk of 65536 leaves 34464, so a second full chunk is refused before any of it is written.
    if (size > maxBytes - *bytes) {
      result = CopyResult::kTooLarge;
      return false;
    }
    *bytes += size;
    if (kdFwrite(chunk, 1, size, out) == size) return true;
    result = CopyResult::kFailed;
    return false;
  });
  // The callback sets the result for its own stops, so a result still at kCopied means that
  // reading failed.
  if (!read && result == CopyResult::kCopied) result = CopyResult::kFailed;
  kdFclose(in);
  if (kdFclose(out) != 0 && result == CopyResult::kCopied) result = CopyResult::kFailed;
  // The checksum is compared only after a complete copy, so an earlier failure keeps its own
  // result.
  if (result == CopyResult::kCopied && wantedCrc != nullptr && *crc != *wantedCrc)
    result = CopyResult::kBadCrc;
  if (result == CopyResult::kFailed)
    kdLogMessagefKHR("[crossad] warning: copying %s failed\n", standin::logSafe(source).c_str());
  // The folders on the way were checked to be real ones when the copy began.
  if (result != CopyResult::kCopied) kdRemove(target.c_str());
  return result;
}

bool FileCrc(const std::string& path, uint64_t maxBytes, uint32_t* crc, uint64_t* bytes) {
  *bytes = 0;
  KDFile* in = kdFopen(path.c_str(), "rb");
  // Here *crc is left unset, so a caller must not use it without checking the result or giving it
  // a value first.
  if (in == nullptr) return false;
  const bool read = ReadChunks(in, crc, [&](const unsigned char*, KDsize size) {
    *bytes += size;
    // The chunk that passes the limit is counted before the stop, so *bytes above maxBytes tells a
    // file that is too large from one that can't be read.
    return *bytes <= maxBytes;
  });
  kdFclose(in);
  return read;
}

}  // namespace crossad
