/*
 * Adds strings, string tables, particle systems and element kinds registered at run time to the
 * base resource manager. Manifest elements become records in the maps of Impl, and loading later
 * walks those maps by group, from positions that StartLoadResources sets. A record whose path is a
 * "!ref:" borrows from another record of its kind, loading that one first if needed. Lookups by id
 * read the records and, apart from Impl::Find, load nothing.
 */
#include "engine/resource_manager.h"

#include <fnmatch.h>

#include <algorithm>

#include "engine/content_errors.h"
#include "engine/utf8_image_font.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/manifest_values.h"
#include "engine/vfs/paths.h"
#include "engine/vfs/string_table.h"
#include "framework/path_utils.h"
#include "framework/resource_manager_hooks.h"
#include "framework/xml_parser.h"

namespace {

constexpr char kRefPrefix[] = "!ref:";
// sizeof counts the terminating null, hence the minus one: the length is 5.
constexpr size_t kRefPrefixLength = sizeof kRefPrefix - 1;

// Deeper "Include" chains are taken for loops.
constexpr int kMaxIncludeDepth = 16;

// Shared by all managers and not deleted here. While it is null, loading a particle system fails.
ParticleSystemCompiler* gParticleSystemCompiler = nullptr;

bool IsRef(const std::string& path) {
  // compare stops at the end of a shorter path, so an empty or short one is simply unequal.
  return path.compare(0, kRefPrefixLength, kRefPrefix) == 0;
}

// The cast is unchecked: Record must be the type that the given map holds. An unknown id gives
// null.
template <class Record>
Record* FindRecord(BaseResourceManager::RecordMap& map, const std::string& id) {
  auto found = map.find(id);
  return found == map.end() ? nullptr : static_cast<Record*>(found->second);
}

}  // namespace

// --- Impl --------------------------------------------------------------------

ResourceManager::Impl::~Impl() {
  for (auto* map : {&particleSystems_, &strings_, &stringTables_}) BaseResourceManager::DeleteRecords(*map);
  // Generic records come from registered creators, so they are released through their own Destroy
  // rather than with the other maps' records.
  for (auto& [id, record] : generic_) static_cast<AnyRes*>(record)->Destroy();
  generic_.clear();
}

// Lets a loading particle file find images and fonts by id, loading them on first use. Images come
// first, so an id used by both gives the font only when the image record holds no image. Records
// marked as program are not loaded here, but are returned if they already hold something. An empty
// result means nothing was found.
boost::any ResourceManager::Impl::Find(const std::string& id) {
  if (auto* image = FindRecord<ImageRes>(owner_.images_, id)) {
    if (!image->IsLoaded() && !image->program) owner_.LoadImage(image);
    if (image->image) return image->image;
  }
  if (auto* font = FindRecord<FontRes>(owner_.fonts_, id)) {
    if (!font->IsLoaded() && !font->program) owner_.LoadFont(font);
    if (font->font != nullptr) return font->font;
  }
  return boost::any();
}

// --- life cycle --------------------------------------------------------------

ResourceManager::ResourceManager(Stage::AppBase* app) : BaseResourceManager(app), impl_(new Impl(*this)) {
  // With the positions at the end, LoadNextResource finds nothing of these kinds until
  // StartLoadResources moves them to the beginning.
  impl_->particleSystemPosition_ = impl_->particleSystems_.end();
  impl_->stringTablePosition_ = impl_->stringTables_.end();
  impl_->genericPosition_ = impl_->generic_.end();
}

ResourceManager::~ResourceManager() {
  // The maps are unloaded before Impl is deleted, because deleting it frees the records
  // themselves.
  UnloadMap(impl_->particleSystems_, "");
  UnloadMap(impl_->strings_, "");
  UnloadMap(impl_->stringTables_, "");
  UnloadMap(impl_->generic_, "");
  delete impl_;
  impl_ = nullptr;
}

void ResourceManager::SetParticleSystemCompiler(ParticleSystemCompiler* compiler) {
  gParticleSystemCompiler = compiler;
}

void ResourceManager::RegisterHandler(const std::string& elementName, Creator creator) {
  // Registering a name again replaces its creator. The built-in names are tested first in
  // ParseCustomElement, so a creator under one of them is not reached.
  impl_->creators_[elementName] = std::move(creator);
}

// refChain_ holds the records whose references are being followed. If A refers to B and B to A,
// loading A pushes A and loads B, which finds A in the chain and fails instead of recursing
// without end.
bool ResourceManager::IsFollowingRef(const BaseRes* record) const {
  return std::find(refChain_.begin(), refChain_.end(), record) != refChain_.end();
}

void ResourceManager::SetLoadingResource(const BaseRes* record) {
  loadingId_ = record->id;
  loadingPath_ = record->path;
}

// --- the manifest ------------------------------------------------------------

bool ResourceManager::ParseSetDefaults(XMLElement& element) {
  // The base handles the element first, since the step below rewrites the defaultPath_ it leaves.
  // With "relative", that path is resolved against the directory of the manifest being parsed; the
  // trailing slash comes off for this and is put back.
  BaseResourceManager::ParseSetDefaults(element);
  if (VFS::HasAttribute(element.attributes, "relative") && parser_ != nullptr) {
    const std::string base = VFS::GetDirectory(parser_->GetFileName());
    defaultPath_ = VFS::ResolvePath(VFS::RemoveTrailingSlash(defaultPath_), base) + "/";
  }
  return true;
}

bool ResourceManager::ParseCustomElement(XMLElement& element) {
  const std::string& name = element.value;
  if (name == "StringTable") return ParseStringTable(element);
  if (name == "String") return ParseString(element);
  if (name == "PSystem") return ParsePSystem(element);
  if (name == "Include") {
    const std::string* path = VFS::FindAttribute(element.attributes, "path");
    if (path == nullptr) path = VFS::FindAttribute(element.attributes, "file");
    if (path == nullptr) return Fail("Incorrect Include element");
    // "fonts/list.xml" is looked up from the including manifest, while "/list.xml" and
    // "./list.xml" are not. Testing for an empty path first keeps the index valid.
    const bool relative = path->empty() || ((*path)[0] != '/' && (*path)[0] != '.');
    return IncludeFile(*path, relative);
  }
  auto creator = impl_->creators_.find(name);
  if (creator == impl_->creators_.end() || !creator->second) return false;
  AnyRes* record = creator->second();
  if (record == nullptr) return false;
  // After success the map owns the record; after a failure it still belongs to this function,
  // which must release it. The other Parse methods follow the same rule.
  if (!ParseCommon(element, record, impl_->generic_)) {
    record->Destroy();
    return false;
  }
  record->OnParsed();
  return true;
}

bool ResourceManager::ParseString(XMLElement& element) {
  const std::string* path = VFS::FindAttribute(element.attributes, "path");
  // A String carries its text in "value", so a missing or empty path is filled in before
  // ParseCommon sees the element.
  if (path == nullptr || path->empty()) XMLParser::AddAttribute(element, "path", "@");
  auto* record = new StringRes;
  if (!ParseCommon(element, record, impl_->strings_)) {
    delete record;
    return false;
  }
  if (const std::string* value = VFS::FindAttribute(element.attributes, "value")) record->value = *value;
  const std::string* defines = VFS::FindAttribute(element.attributes, "defines");
  if (defines != nullptr && defines->find_first_of("nN") != std::string::npos) {
    std::string& text = record->value;
    // Replaces a backslash and the n or N after it with one line feed, then steps past it. Other
    // backslashes stay: of two backslashes before an n, the first is kept and the second becomes
    // part of the line feed.
    for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos;) {
      if (at + 1 < text.size() && (text[at + 1] == 'n' || text[at + 1] == 'N')) {
        text.replace(at, 2, "\n");
      }
      ++at;
    }
  }
  return true;
}

bool ResourceManager::ParseStringTable(XMLElement& element) {
  auto* record = new StringTableRes;
  if (!ParseCommon(element, record, impl_->stringTables_)) {
    delete record;
    return false;
  }
  return true;
}

bool ResourceManager::ParsePSystem(XMLElement& element) {
  auto* record = new ParticleSystemRes;
  if (!ParseCommon(element, record, impl_->particleSystems_)) {
    delete record;
    return false;
  }
  // Optional; the id is handed to the compiler when the system is loaded or copied.
  if (const std::string* imageId = VFS::FindAttribute(element.attributes, "imageid"))
    record->imageId = *imageId;
  return true;
}

bool ResourceManager::IncludeFile(const std::string& path, bool relative) {
  std::string file;
  if (relative && parser_ != nullptr) {
    file = Stage::GetPathFrom(path, Stage::GetFileDir(parser_->GetFileName(), false));
  } else {
    file = VFS::ToResourceName(path);
  }
  // A manifest that includes itself would never end.
  if (includeDepth_ >= kMaxIncludeDepth) return Fail("Incorrect Include element");
  // LoadManifest works on these same members, so the state of the including manifest is set aside
  // and put back whether or not the include succeeds. The included file starts with an empty
  // default path and id prefix, so the defaults of the outer file do not leak into it; the current
  // group is not cleared here.
  XMLParser* savedParser = parser_;
  const std::string savedGroup = currentGroup_;
  const std::string savedPath = defaultPath_;
  const std::string savedIdPrefix = defaultIdPrefix_;
  LoadList* savedList = loadList_;
  const size_t savedIndex = loadIndex_;
  defaultPath_.clear();
  defaultIdPrefix_.clear();
  parser_ = nullptr;
  loadList_ = nullptr;
  loadIndex_ = 0;
  ++includeDepth_;
  const bool included = LoadManifest(file);
  --includeDepth_;
  parser_ = savedParser;
  currentGroup_ = savedGroup;
  defaultPath_ = savedPath;
  defaultIdPrefix_ = savedIdPrefix;
  loadList_ = savedList;
  loadIndex_ = savedIndex;
  return included;
}

// --- loading -----------------------------------------------------------------

void ResourceManager::StartLoadResources(const std::string& group) {
  BaseResourceManager::StartLoadResources(group);
  // Strings need no position, since parsing already gives them their value.
  impl_->particleSystemPosition_ = impl_->particleSystems_.begin();
  impl_->stringTablePosition_ = impl_->stringTables_.begin();
  impl_->genericPosition_ = impl_->generic_.begin();
}

bool ResourceManager::LoadNextResource() {
  if (hadError_) return false;
  if (BaseResourceManager::LoadNextResource()) return true;
  // Images, sounds and fonts are done (or one just failed): the other kinds
  // still get their turn in this call.
  auto next = [&](RecordMap& map, Impl::Position& position, bool skipLoaded) -> BaseRes* {
    while (position != map.end()) {
      // The position moves on before the record is returned, so a record that fails to load is not
      // offered again by the next call.
      BaseRes* record = (position++)->second;
      if (!InGroup(record, loadGroup_) || record->program) continue;
      if (skipLoaded && record->IsLoaded()) continue;
      return record;
    }
    return nullptr;
  };
  if (BaseRes* record = next(impl_->particleSystems_, impl_->particleSystemPosition_, true))
    return LoadParticleSystem(static_cast<ParticleSystemRes*>(record));
  if (BaseRes* record = next(impl_->stringTables_, impl_->stringTablePosition_, true))
    return LoadStringTable(static_cast<StringTableRes*>(record));
  // Generic records are not skipped when loaded, so Load can be called on one that already is.
  if (BaseRes* record = next(impl_->generic_, impl_->genericPosition_, false)) {
    SetLoadingResource(record);
    return static_cast<AnyRes*>(record)->Load(*this);
  }
  return false;
}

bool ResourceManager::LoadImage(ImageRes* record) {
  SetLoadingResource(record);
  return BaseResourceManager::LoadImage(record);
}

bool ResourceManager::LoadSound(SoundRes* record) {
  SetLoadingResource(record);
  return BaseResourceManager::LoadSound(record);
}

bool ResourceManager::LoadFont(FontRes* record) {
  SetLoadingResource(record);
  // A name such as "title.utf8.fnt", in any letter case, selects the UTF-8 font just as the
  // attribute does. No path flag is given, so the leading star also matches directories.
  const bool utf = VFS::HasAttribute(record->attributes, "utf") ||
                   fnmatch("*.utf8.*", record->path.c_str(), FNM_CASEFOLD) == 0;
  // References go to the base class even when marked as UTF-8.
  if (IsRef(record->path) || !utf) return BaseResourceManager::LoadFont(record);
  auto* font = new Orix::ImageFontUTF(app_, record->path);
  if (!font->IsLoaded()) {
    delete font;
    return Fail("Failed to load font: " + record->path);
  }
  // Assigned only after a successful load, so a failure never leaves a deleted font in the record.
  record->font = font;
  return true;
}

bool ResourceManager::LoadStringTable(StringTableRes* record) {
  SetLoadingResource(record);
  if (IsRef(record->path)) {
    const std::string refId = record->path.substr(kRefPrefixLength);
    auto* source = FindRecord<StringTableRes>(impl_->stringTables_, refId);
    if (source == nullptr || source == record || IsFollowingRef(source))
      return Fail("String Table Ref not found: " + refId);
    if (!source->IsLoaded()) {
      refChain_.push_back(record);
      // The result is not used; the check of source->table below decides whether the reference
      // holds.
      LoadStringTable(source);
      refChain_.pop_back();
    }
    if (!source->table) return Fail("String Table Ref not found: " + refId);
    // Both records now share one table object, so no texts are copied.
    record->table = source->table;
    return true;
  }
  XMLParser parser;
  auto table = std::make_shared<StringTable>();
  // Set before the file is opened, so a failed load leaves an empty table here rather than a null
  // one.
  record->table = table;
  if (!parser.OpenFile(record->path))
    return Fail((parser.WasOpened() ? "String Table file cannot be read: " : "String Table file not found: ") +
                record->path);
  // A table that stops early keeps the texts read before the fault; the
  // group loads on and the fault is told.
  std::string fault;
  if (!table->Load(parser, &fault))
    ReportContentError("%s: %s; the texts after it are missing", record->path.c_str(), fault.c_str());
  return true;
}

bool ResourceManager::LoadParticleSystem(ParticleSystemRes* record) {
  SetLoadingResource(record);
  if (IsRef(record->path)) {
    const std::string refId = record->path.substr(kRefPrefixLength);
    auto* source = FindRecord<ParticleSystemRes>(impl_->particleSystems_, refId);
    if (source == nullptr || source == record || IsFollowingRef(source))
      return Fail("Particle System Ref System not found: " + refId);
    if (!source->IsLoaded()) {
      refChain_.push_back(record);
      LoadParticleSystem(source);
      refChain_.pop_back();
    }
    if (!source->definition) return Fail("Particle System Ref System not found: " + refId);
    if (gParticleSystemCompiler == nullptr) return Fail("Particle System load failed : " + record->path);
    // Unlike string tables, a referenced system is copied through the compiler, because this
    // record can name an image of its own.
    record->definition = gParticleSystemCompiler->Copy(*source->definition, record->imageId, *this);
    return true;
  }
  // The manifest gives the path without its extension: "fx/smoke" opens "fx/smoke.xml".
  const std::string file = record->path + ".xml";
  VFS::IStreamPtr stream = VFS::OpenFile(file);
  if (!stream) return Fail("Particle System file not found: " + file);
  VFS::LoaderXml document(stream.get(), file);
  // The result of Fail is dropped and compiling goes on, so a faulty document is reported but can
  // still leave a definition in the record.
  if (document.HasFailed()) Fail("Particle System file xml parsing error: " + file);
  if (gParticleSystemCompiler == nullptr) return Fail("Particle System load failed : " + file);
  // Passing impl_ as the map lets the particle file name manifest images, which Impl::Find loads
  // when asked.
  VFS::ResContext context(record->path, impl_);
  bool paramsLoaded = false;
  record->definition =
      gParticleSystemCompiler->Compile(document, record->imageId, context, *this, &paramsLoaded);
  if (!paramsLoaded) Fail("Particle System load failed : " + file);
  // hadError_ belongs to the whole manager, so an error raised while loading an image for this
  // system also makes the result false.
  return !hadError_;
}

// --- lookups and unloading ---------------------------------------------------

void ResourceManager::UnloadGroup(const std::string& group) {
  // String tables are not among the kinds unloaded here; the destructor unloads them.
  UnloadMap(impl_->strings_, group);
  UnloadMap(impl_->particleSystems_, group);
  UnloadMap(impl_->generic_, group);
  BaseResourceManager::UnloadGroup(group);
}

// The progress total counts the group as written: "init" is not "Init" here,
// though the loading of groups takes either.
int ResourceManager::GetNumResources(const std::string& group) const {
  auto count = [&](const RecordMap& map) {
    int n = 0;
    for (const auto& [id, record] : map) {
      // An empty group counts every record, program ones included; a named group leaves those out.
      if (group.empty() || (record->group == group && !record->program)) ++n;
    }
    return n;
  };
  int total = count(fonts_) + count(sounds_) + count(images_) + count(impl_->particleSystems_) +
              count(impl_->generic_);
  // All strings of the group count as one step: three images, one sound and forty strings give 5.
  if (count(impl_->strings_) > 0) ++total;
  return total;
}

// Null for an unknown id or a system not yet loaded; it does not load on demand. The record keeps
// ownership, so the pointer must not outlive its definition.
const Orix::particle_system_definition* ResourceManager::GetParticleSystem(const std::string& id) {
  auto* record = FindRecord<ParticleSystemRes>(impl_->particleSystems_, id);
  return record != nullptr ? record->definition.get() : nullptr;
}

std::shared_ptr<StringTable> ResourceManager::GetStringTable(const std::string& id) {
  auto* record = FindRecord<StringTableRes>(impl_->stringTables_, id);
  return record != nullptr ? record->table : nullptr;
}

std::string ResourceManager::GetStringTableFile(const std::string& id) {
  const StringTableRes* record = FindRecord<StringTableRes>(impl_->stringTables_, id);
  // A table another one lends ("!ref:ID") is that one's file.
  for (size_t hops = 0; record != nullptr && IsRef(record->path) && hops < impl_->stringTables_.size(); ++hops)
    record = FindRecord<StringTableRes>(impl_->stringTables_, record->path.substr(kRefPrefixLength));
  // The hop limit ends a ring of references, since a chain without a loop needs fewer hops than
  // there are tables. A ring, or a reference to an unknown id, gives an empty string.
  return record != nullptr && !IsRef(record->path) ? record->path : std::string();
}

ResourceManager::AnyRes* ResourceManager::GetAnyRes(const std::string& id) {
  return FindRecord<AnyRes>(impl_->generic_, id);
}

// The pointer leads into the record and is valid only as long as the record exists.
const std::string* ResourceManager::GetStringValue(const std::string& id) {
  auto* record = FindRecord<StringRes>(impl_->strings_, id);
  return record != nullptr ? &record->value : nullptr;
}

std::string ResourceManager::GetString(const std::string& tableId, const std::string& key) {
  std::shared_ptr<StringTable> table = GetStringTable(tableId);
  if (!table) {
    Fail("StringTable resource not found: " + tableId);
    return std::string();
  }
  return table->Get(table->Find(key.c_str()));
}

// "menu/start" looks in table "menu" for the whole key "menu/start", not just "start". Text
// without a slash is returned unchanged, so plain text can be passed too.
std::string ResourceManager::GetStringByPath(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return text;
  return GetString(text.substr(0, slash), text);
}

namespace {

// Every program that uses the resource manager gives its application one.
const bool gResourceManagerHooksInstalled = [] {
  Stage::ResourceManagerHooks hooks;
  hooks.create = [](Stage::AppBase* app) -> ResourceManager* { return new ResourceManager(app); };
  hooks.destroy = [](ResourceManager* manager) { delete manager; };
  hooks.errorText = [](const ResourceManager* manager) { return manager->GetErrorText(); };
  Stage::SetResourceManagerHooks(hooks);
  return true;
}();

}  // namespace
