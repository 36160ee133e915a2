#include "crossad/site.h"

#include <zlib.h>

#include <memory>
#include <vector>

#include "crossad/library_state.h"
#include "crossad/text_utils.h"
#include "platform/kd.h"
#include "platform/kd_file.h"

namespace crossad {
namespace {

constexpr KDsize kIndexLineSize = 256;
constexpr KDsize kCopyChunkSize = 65536;
constexpr const char kIndexDelimiters[] = " \r\n";

// Parses one index line into an entry; false for a line that is not valid.
bool ParseIndexLine(const char* line, Site& site, SiteEntry* entry) {
  std::vector<std::string> tokens;
  SplitTokens(tokens, line, kIndexDelimiters);
  if (tokens.size() < 3) return false;
  entry->name = tokens[0];
  entry->revision = static_cast<uint32_t>(kdStrtoul(tokens[1].c_str(), nullptr, 10));
  entry->crc = static_cast<uint32_t>(kdStrtoul(tokens[2].c_str(), nullptr, 16));
  entry->site = &site;
  return entry->revision != 0 && entry->crc != 0 && IsPlainRelativeName(entry->name);
}

}  // namespace

bool IsPlainRelativeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string segment =
        name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string IndexPath(const Site& site) {
  return site.base + "site-" + ApplicationId() + ".txt";
}

bool LoadIndex(Site& site) {
  site.entries.clear();
  if (site.base.empty()) return false;
  KDFile* file = kdFopen(IndexPath(site).c_str(), "rt");
  if (file == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't load site %s\n", site.base.c_str());
    return false;
  }
  char line[kIndexLineSize];
  while (kdFgets(line, sizeof(line), file) != nullptr) {
    SiteEntry entry;
    if (kdFerror(file) != 0 || !ParseIndexLine(line, site, &entry)) {
      site.entries.clear();
      break;
    }
    site.entries[entry.name] = entry;
  }
  if (kdFerror(file) != 0) site.entries.clear();
  kdFclose(file);
  return !site.entries.empty();
}

bool SaveIndex(const Site& site) {
  KDFile* file = kdFopen(IndexPath(site).c_str(), "wt");
  if (file == nullptr) {
    kdLogMessagefKHR("[crossad] warning: can't save site %s\n", site.base.c_str());
    return false;
  }
  bool ok = true;
  for (const auto& [name, entry] : site.entries) {
    if (kdFprintfKHR(file, "%s %u %X\n", name.c_str(), entry.revision, entry.crc) == 0) {
      ok = false;
      break;
    }
  }
  if (kdFclose(file) != 0) ok = false;
  return ok;
}

uint32_t Revision(const Site& site) {
  uint32_t highest = 0;
  for (const auto& [name, entry] : site.entries) {
    if (entry.revision > highest) highest = entry.revision;
  }
  return highest;
}

bool MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (folder.empty() || folder == "data") continue;
    kdMkdir(folder.c_str());
    KDStat stat{};
    if (kdStat(folder.c_str(), &stat) != 0) return false;
  }
  return true;
}

bool CopyFile(const std::string& source, const std::string& target, uint32_t* crc) {
  if (!MakeParentFolders(target)) return false;
  KDFile* in = kdFopen(source.c_str(), "rb");
  if (in == nullptr) return false;
  KDFile* out = kdFopen(target.c_str(), "wb");
  if (out == nullptr) {
    kdFclose(in);
    return false;
  }
  kdLogMessagefKHR("[crossad] copying %s to %s...", source.c_str(), target.c_str());
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kCopyChunkSize]);
  uLong sum = crc32(0L, Z_NULL, 0);
  bool ok = true;
  while (true) {
    const KDsize got = kdFread(chunk.get(), 1, kCopyChunkSize, in);
    if (got == 0) break;
    sum = crc32(sum, chunk.get(), static_cast<uInt>(got));
    if (kdFwrite(chunk.get(), 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  if (kdFerror(in) != 0) ok = false;
  kdFclose(in);
  if (kdFclose(out) != 0) ok = false;
  *crc = static_cast<uint32_t>(sum);
  return ok;
}

}  // namespace crossad
