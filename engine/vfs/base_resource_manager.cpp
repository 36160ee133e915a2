/*
 * Turns a manifest into records and the records into images, sounds and fonts. LoadManifest walks
 * the XML; the Parse methods fill a record, and ParseCommon files it in a map by id, which owns
 * it, and in groups_, which only points at it. StartLoadResources then aims a cursor at one
 * group's list, and LoadNextResource moves it one resource at a time, calling the Load method for
 * the record's kind. Errors go through Fail into hadError_, which stops further loading until
 * StartLoadResources or LoadResources clears it. Unloading drops the loaded content but keeps the
 * records, so a group can be loaded again.
 */
#include "engine/vfs/base_resource_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/vfs/manifest_values.h"
#include "engine/vfs/paths.h"
#include "framework/app_base.h"
#include "framework/cel_grid.h"
#include "framework/content_errors.h"
#include "framework/image_font.h"
#include "framework/path_utils.h"
#include "framework/sound_manager.h"
#include "framework/tiles_atlas.h"
#include "framework/xml_parser.h"

namespace {

constexpr char kManifestTag[] = "ResourceManifest";
constexpr char kSectionTag[] = "Resources";
constexpr char kRefPrefix[] = "!ref:";
// sizeof counts the terminating null, so one is taken off: "!ref:" gives 5.
constexpr size_t kRefPrefixLength = sizeof kRefPrefix - 1;
constexpr char kSysFontPrefix[] = "!sys:";
constexpr size_t kSysFontPrefixLength = sizeof kSysFontPrefix - 1;
constexpr char kResPrefix[] = "res/";
constexpr size_t kResPrefixLength = sizeof kResPrefix - 1;
// Tags of a font record are split from at most this many characters.
constexpr size_t kMaxTagText = 1023;

bool StartsWith(const std::string& text, const char* prefix, size_t length) {
  // The length must be that of the prefix. A shorter text is safe to pass: compare stops at its
  // end, so "re" is unequal to "res/" and the result is false.
  return text.compare(0, length, prefix) == 0;
}

uint16_t ToUInt16(int32_t value) {
  // Clamping comes before the cast because a bare cast would wrap: 70000 becomes 65535 rather than
  // 4464, and -3 becomes 0.
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 0xFFFF));
}

}  // namespace

// --- records -----------------------------------------------------------------

void BaseResourceManager::ImageRes::Unload(BaseResourceManager& /*manager*/) {
  // Gives up the record's reference only; an image still held by a caller of GetImage lives on.
  image.reset();
}

void BaseResourceManager::SoundRes::Unload(BaseResourceManager& manager) {
  // An id of -1 means nothing is loaded, so unloading twice releases the sound once.
  if (soundId == -1) return;
  if (Stage::SoundManager* sounds = manager.GetSoundManager()) sounds->ReleaseSoundAt(soundId);
  soundId = -1;
}

BaseResourceManager::FontRes::~FontRes() {
  // Deleting needs the full Font type, which the header only forward-declares, so the destructor
  // is defined here.
  delete font;
}

void BaseResourceManager::FontRes::Unload(BaseResourceManager& /*manager*/) {
  delete font;
  // Clearing the pointer makes IsLoaded false and keeps the destructor from deleting the font a
  // second time.
  font = nullptr;
  image.reset();
}

// --- life cycle --------------------------------------------------------------

BaseResourceManager::BaseResourceManager(Stage::AppBase* app) : app_(app) {}

BaseResourceManager::~BaseResourceManager() {
  // Unloading must come before the records are deleted: SoundRes has no destructor that gives its
  // sound back, and its Unload needs this manager to reach the sound manager. A non-null app_ must
  // therefore still be alive here. Virtual calls made from this destructor reach this class's
  // versions, not those of a derived class.
  UnloadMap(images_, "");
  UnloadMap(sounds_, "");
  UnloadMap(fonts_, "");
  DeleteRecords(images_);
  DeleteRecords(sounds_);
  DeleteRecords(fonts_);
}

void BaseResourceManager::DeleteRecords(RecordMap& map) {
  for (auto& [id, record] : map) delete record;
  map.clear();
}

Stage::SoundManager* BaseResourceManager::GetSoundManager() const {
  return app_ != nullptr ? app_->GetSoundManager() : nullptr;
}

bool BaseResourceManager::Fail(const std::string& text) {
  // Returning false lets callers write "return Fail(...)" to record an error and give up in one
  // step.
  if (hadError_) return false;
  hadError_ = true;
  errorText_ = text;
  // parser_ is set only while LoadManifest runs, so errors raised while loading resources carry no
  // line or file.
  if (parser_ != nullptr) {
    if (parser_->GetLineNumber() > 0) errorText_ += " on Line " + std::to_string(parser_->GetLineNumber());
    if (!parser_->GetFileName().empty()) errorText_ += " in File '" + parser_->GetFileName() + "'";
  }
  return false;
}

bool BaseResourceManager::InGroup(const BaseRes* record, const std::string& group) {
  return group.empty() || Orix::EqualsNoCase(record->group, group);
}

// --- the manifest ------------------------------------------------------------

bool BaseResourceManager::LoadManifest(const std::string& file) {
  auto parser = std::make_unique<XMLParser>();
  // parser_ is still null at this point, so a failed open reports just the name given in the text.
  if (!parser->OpenFile(file))
    return Fail((parser->WasOpened() ? "Resource file cannot be read: " : "Resource file not found: ") + file);
  // The local unique_ptr owns the parser and parser_ merely borrows it for the Parse methods and
  // Fail.
  parser_ = parser.get();
  XMLElement element;
  bool started = false;
  // Skips whatever precedes the first start tag, which has to be the manifest's root.
  while (parser_->NextElement(element)) {
    if (element.kind == XMLElement::kStart) {
      started = true;
      break;
    }
  }
  if (started) {
    if (element.value != kManifestTag) Fail("Expecting ResourceManifest tag");
    // The returned bool is not needed, since failures inside are recorded in hadError_. The
    // content is read even after a wrong root tag, but that error already makes the result false.
    ParseManifestContent();
    // A manifest cut at the end of an element parses cleanly up to there,
    // but every group it would have declared after the cut is missing.
    if (parser_->EndedInsideElement()) Fail(XMLParser::kUnexpectedEndOfFile);
  } else if (!parser_->HasFailed()) {
    // An emptied manifest declares nothing the game could start with.
    Fail("Expecting ResourceManifest tag");
  }
  // The parser's own error text is kept only if nothing was recorded before it.
  if (parser_->HasFailed()) Fail(parser_->GetErrorText());
  // Must be reset before the local parser is destroyed, or the next Fail would read through a
  // dangling pointer.
  parser_ = nullptr;
  return !hadError_;
}

bool BaseResourceManager::ParseManifestContent() {
  XMLElement element;
  while (parser_->NextElement(element)) {
    if (element.kind == XMLElement::kText) {
      Fail("Element Not Expected '" + element.value + "'");
      // Stray text is an error but reading goes on, so later sections still get their records. An
      // unknown section tag, by contrast, ends the reading.
      continue;
    }
    if (element.kind != XMLElement::kStart) continue;
    if (element.value != kSectionTag) return Fail("Invalid Section '" + element.value + "'");
    const std::string* id = VFS::FindAttribute(element.attributes, "id");
    currentGroup_ = id != nullptr ? *id : "";
    // Creates the group's list even if the section declares nothing. Sections whose ids differ
    // only in letter case share one list, because the map's order ignores case.
    groups_[currentGroup_];
    if (currentGroup_.empty()) Fail("No id specified.");
    // A failed section has left the parser somewhere inside it, so no further section is read.
    if (!ParseResources(element)) return false;
  }
  return true;
}

bool BaseResourceManager::ParseResources(XMLElement& /*section*/) {
  XMLElement element;
  while (parser_->NextElement(element)) {
    switch (element.kind) {
      case XMLElement::kStart: {
        // The copy keeps the name for the error text below, as the handlers receive the element by
        // mutable reference.
        const std::string name = element.value;
        bool parsed;
        if (name == "Image") {
          parsed = ParseImage(element);
        } else if (name == "Sound") {
          parsed = ParseSound(element);
        } else if (name == "Font") {
          parsed = ParseFont(element);
        } else if (name == "SetDefaults") {
          parsed = ParseSetDefaults(element);
        } else {
          // Fail returns false, so parsed ends up false for an unknown element. If an override of
          // ParseOtherElement has already recorded an error, that one stands.
          parsed = ParseOtherElement(element) || Fail("Invalid Section '" + name + "'");
        }
        if (!parsed) return false;
        XMLElement end;
        // A declaration holds attributes only: the element right after its start has to be its
        // end, so text or a nested tag is rejected.
        if (!parser_->NextElement(end) || end.kind != XMLElement::kEnd)
          return Fail("Unexpected element found.");
        break;
      }
      case XMLElement::kEnd:
        if (element.value == kSectionTag) return true;
        break;
      case XMLElement::kText:
        return Fail("Element Not Expected '" + element.value + "'");
      default:
        break;
    }
  }
  // The input ran out before the section was closed. No text is recorded here; LoadManifest does
  // that by asking the parser how it ended.
  return false;
}

// Fills the fields shared by the kinds and files the record. On true the map owns it; on false it
// has been filed nowhere and the caller must delete it.
bool BaseResourceManager::ParseCommon(XMLElement& element, BaseRes* record, RecordMap& map) {
  duplicate_ = false;
  const std::string* pathAttribute = VFS::FindAttribute(element.attributes, "path");
  if (pathAttribute == nullptr || pathAttribute->empty()) return Fail("No path specified.");
  record->attributes = element.attributes;
  record->program = false;
  std::string path = *pathAttribute;
  // Paths starting with '!' are special forms and do not get the default directory. With
  // defaultPath_ "images/", a path "ui/logo" becomes "images/ui/logo". The empty check above makes
  // path[0] valid.
  if (path[0] != '!') {
    path = defaultPath_ + path;
  } else if (path == "!program") {
    record->program = true;
  }
  record->path = VFS::ToResourceName(path);
  const std::string* id = VFS::FindAttribute(element.attributes, "id");
  // The prefix applies to given and derived ids alike: prefix "IMG_" and id "LOGO" give
  // "IMG_LOGO". Without an id, the name comes from the finished path.
  record->id = defaultIdPrefix_ + (id != nullptr ? *id : Stage::GetFileName(record->path, true));
  record->group = currentGroup_;
  // Ids must be unique within one map across all groups, and letter case counts. An image and a
  // sound may share an id because they live in different maps.
  if (!map.emplace(record->id, record).second) {
    duplicate_ = true;
    return Fail("Resource already defined.");
  }
  // Done only after the map has accepted the record, so that groups_ never points at one the
  // caller is about to delete.
  groups_[currentGroup_].push_back(record);
  return true;
}

bool BaseResourceManager::ParseImage(XMLElement& element) {
  auto* record = new ImageRes;
  if (!ParseCommon(element, record, images_)) {
    // The map did not take the record. Past this point it owns it, so the later failure for a bad
    // animation type must not delete it.
    delete record;
    return false;
  }
  const VFS::AttributeMap& attributes = element.attributes;
  auto has = [&](const char* name) { return VFS::HasAttribute(attributes, name); };
  // These two attributes switch a default off, whereas the flags after them switch one on.
  record->useAlpha = !has("noalpha");
  record->palettize = !has("nopal");
  record->a4r4g4b4 = has("a4r4g4b4");
  record->a8r8g8b8 = has("a8r8g8b8");
  record->ddSurface = has("ddsurface");
  record->minSubdivide = has("minsubdivide");
  record->noBits = has("nobits") || has("nobits3d") || has("nobits2d");
  if (const std::string* value = VFS::FindAttribute(attributes, "alphaimage"))
    record->alphaImage = defaultPath_ + *value;
  if (const std::string* value = VFS::FindAttribute(attributes, "alphagrid"))
    record->alphaGrid = defaultPath_ + *value;
  if (const std::string* value = VFS::FindAttribute(attributes, "alphacolor"))
    record->alphaColor = VFS::ParseHex(*value, record->alphaColor);
  if (const std::string* value = VFS::FindAttribute(attributes, "variant")) record->variant = *value;
  if (const std::string* value = VFS::FindAttribute(attributes, "rows"))
    record->rows = ToUInt16(VFS::ParseDecimal(*value, 1));
  if (const std::string* value = VFS::FindAttribute(attributes, "cols"))
    record->cols = ToUInt16(VFS::ParseDecimal(*value, 1));
  const std::string* blend = VFS::FindAttribute(attributes, "blend");
  // "drawmode" counts only when "blend" is absent: with blend="normal" and drawmode="add" the
  // image is not additive.
  if (blend == nullptr) blend = VFS::FindAttribute(attributes, "drawmode");
  record->additive = blend != nullptr && Orix::EqualsNoCase(*blend, "add");

  const std::string* anim = VFS::FindAttribute(attributes, "anim");
  // Without an animation the type stays kNone, and delays or a frame map given anyway are ignored.
  if (anim == nullptr || Orix::EqualsNoCase(*anim, "none")) return true;
  Stage::AnimInfo& animation = record->animation;
  if (Orix::EqualsNoCase(*anim, "once")) {
    animation.type = 1;
  } else if (Orix::EqualsNoCase(*anim, "pingpong")) {
    animation.type = 2;
  } else if (Orix::EqualsNoCase(*anim, "loop")) {
    animation.type = 3;
  } else {
    return Fail("Invalid animation type.");
  }
  if (const std::string* value = VFS::FindAttribute(attributes, "framedelay"))
    animation.frameDelay = VFS::ParseDecimal(*value, animation.frameDelay);
  int32_t beginDelay = 0, endDelay = 0;
  if (const std::string* value = VFS::FindAttribute(attributes, "begindelay"))
    beginDelay = VFS::ParseDecimal(*value, 0);
  if (const std::string* value = VFS::FindAttribute(attributes, "enddelay"))
    endDelay = VFS::ParseDecimal(*value, 0);
  if (const std::string* value = VFS::FindAttribute(attributes, "perframedelay")) {
    const std::vector<int32_t> delays = VFS::ParseDecimalList(*value);
    for (size_t i = 0; i < delays.size(); ++i) animation.SetPerFrameDelay(static_cast<int>(i), delays[i]);
  }
  if (const std::string* value = VFS::FindAttribute(attributes, "framemap"))
    animation.frameMap = VFS::ParseDecimalList(*value);
  // Comes last because the type, delays and frame map have to be in place, and rows and cols
  // already parsed. The larger of the two is passed: 1 row and 8 columns give 8.
  animation.Compute(std::max(record->rows, record->cols), beginDelay, endDelay);
  return true;
}

bool BaseResourceManager::ParseSound(XMLElement& element) {
  auto* record = new SoundRes;
  if (!ParseCommon(element, record, sounds_)) {
    delete record;
    return false;
  }
  // Removes one leading "res/", so "res/sounds/click" is loaded as "sounds/click". An id derived
  // from the path was already made by ParseCommon.
  if (StartsWith(record->path, kResPrefix, kResPrefixLength)) record->path.erase(0, kResPrefixLength);
  if (const std::string* value = VFS::FindAttribute(element.attributes, "volume"))
    record->volume = VFS::ParseDouble(*value, record->volume);
  if (const std::string* value = VFS::FindAttribute(element.attributes, "pan"))
    record->pan = VFS::ParseDecimal(*value, record->pan);
  return true;
}

bool BaseResourceManager::ParseFont(XMLElement& element) {
  auto* record = new FontRes;
  if (!ParseCommon(element, record, fonts_)) {
    delete record;
    return false;
  }
  const VFS::AttributeMap& attributes = element.attributes;
  if (const std::string* value = VFS::FindAttribute(attributes, "image")) record->imagePath = *value;
  if (const std::string* value = VFS::FindAttribute(attributes, "tags")) record->tags = *value;
  // Other fonts are complete here; the size and style attributes are read for "!sys:" paths only.
  if (!StartsWith(record->path, kSysFontPrefix, kSysFontPrefixLength)) return true;
  record->sysFont = true;
  record->path.erase(0, kSysFontPrefixLength);
  const std::string* size = VFS::FindAttribute(attributes, "size");
  record->pointSize = size != nullptr ? VFS::ParseDecimal(*size, 0) : 0;
  // A missing size counts as 0 and fails like a negative one. The record stays in fonts_, which
  // owns it by now.
  if (record->pointSize <= 0) return Fail("SysFont needs point size");
  record->bold = VFS::HasAttribute(attributes, "bold");
  record->italic = VFS::HasAttribute(attributes, "italic");
  record->shadow = VFS::HasAttribute(attributes, "shadow");
  record->underline = VFS::HasAttribute(attributes, "underline");
  return true;
}

bool BaseResourceManager::ParseSetDefaults(XMLElement& element) {
  // Both defaults apply to the elements that follow, in later sections too, until another
  // SetDefaults changes them. The slash is added here so that ParseCommon can simply join the
  // strings: "images" is kept as "images/".
  if (const std::string* path = VFS::FindAttribute(element.attributes, "path"))
    defaultPath_ = VFS::RemoveTrailingSlash(*path) + "/";
  if (const std::string* prefix = VFS::FindAttribute(element.attributes, "idprefix"))
    defaultIdPrefix_ = *prefix;
  return true;
}

// --- loading -----------------------------------------------------------------

void BaseResourceManager::StartLoadResources(const std::string& group) {
  errorText_.clear();
  hadError_ = false;
  loadGroup_ = group;
  // An unknown name gets an empty list, so loading it succeeds with nothing done. The pointer
  // stays valid when more groups are added, since std::map does not move its entries.
  loadList_ = &groups_[group];
  loadIndex_ = 0;
}

bool BaseResourceManager::LoadResources(const std::string& group) {
  errorText_.clear();
  hadError_ = false;
  StartLoadResources(group);
  // LoadNextResource returns false both at the end of the list and on failure; hadError_ tells the
  // two apart. After a failure the records already loaded stay loaded, but the group is not marked
  // as loaded.
  while (LoadNextResource()) {
  }
  if (hadError_) return false;
  loadedGroups_.insert(group);
  return true;
}

// Loads at most one resource per call, so a caller can spread a group over many steps. True means
// one was handled and there may be more.
bool BaseResourceManager::LoadNextResource() {
  if (hadError_ || loadList_ == nullptr) return false;
  while (loadIndex_ < loadList_->size()) {
    BaseRes* record = (*loadList_)[loadIndex_++];
    // Skipped records do not end the call; the loop goes on to the next one that needs loading.
    if (record->program || record->IsLoaded()) continue;
    bool loaded;
    OnResourceLoading(record);
    switch (record->kind) {
      case kImage:
        loaded = LoadImage(static_cast<ImageRes*>(record));
        break;
      case kSound:
        loaded = LoadSound(static_cast<SoundRes*>(record));
        break;
      case kFont:
        loaded = LoadFont(static_cast<FontRes*>(record));
        break;
      default:
        continue;  // the other kinds load from their own maps
    }
    if (loaded) OnResourceLoaded(record);
    return loaded;
  }
  return false;
}

boost::intrusive_ptr<Stage::Image> BaseResourceManager::LookUpImage(const std::string& path) {
  // Both lookups take a reference for the caller.
  Stage::Image* image =
      app_ != nullptr ? app_->GetImage(path) : Stage::FindTile(Stage::NormalizePath(path).c_str());
  // Passing false adopts the reference already taken; true would add a second one that nobody
  // releases.
  return boost::intrusive_ptr<Stage::Image>(image, false);
}

bool BaseResourceManager::LoadImage(ImageRes* record) {
  boost::intrusive_ptr<Stage::Image> image = LookUpImage(record->path);
  if (!image) return Fail("Failed to load image: " + record->path);
  record->image = image;
  if (record->animation.type != Stage::AnimInfo::kNone) {
    // The old animation data goes first, since the pointer to it is overwritten next. The image
    // gets a copy, so the record can supply it again after an unload.
    Stage::Image::DeleteAnimInfo(image.get());
    image->animInfo = new Stage::AnimInfo(record->animation);
  }
  std::string told;
  if (!Stage::FitCelGrid(*image, record->cols, record->rows, &told)) {
    // A grid that does not fit is reported without calling Fail: the image counts as loaded and
    // the group carries on.
    ReportContentError("%s (%s): %s", record->id.c_str(), record->path.c_str(), told.c_str());
  }
  return true;
}

bool BaseResourceManager::LoadSound(SoundRes* record) {
  Stage::SoundManager* sounds = GetSoundManager();
  if (sounds == nullptr || !sounds->LoadSoundAt(nextSoundId_, record->path + ".tsb"))
    return Fail("Failed to load sound: " + record->path);
  // The record's -1.0 for "not given" leaves the sound manager's base volume untouched; an
  // explicit 0 is applied.
  if (record->volume >= 0.0) sounds->SetSoundBaseVolume(nextSoundId_, static_cast<float>(record->volume));
  if (record->pan != 0) sounds->SetSoundBasePan(nextSoundId_, record->pan);
  // The counter moves on only after success, so a failed load leaves its number for the next
  // sound. Unloading does not hand numbers back.
  record->soundId = nextSoundId_++;
  return true;
}

bool BaseResourceManager::LoadFont(FontRes* record) {
  // A font drawn from an image record is made by the program: nothing to load.
  if (const std::string* image = VFS::FindAttribute(record->attributes, "image"); image && !image->empty())
    return true;
  Stage::Font* font = nullptr;
  if (StartsWith(record->path, kRefPrefix, kRefPrefixLength)) {
    const std::string refId = record->path.substr(kRefPrefixLength);
    auto found = fonts_.find(refId);
    // The font referred to may belong to any group but must be loaded already, so within one group
    // it has to be declared first. The id is looked up as written, without the default prefix.
    if (found == fonts_.end() || static_cast<FontRes*>(found->second)->font == nullptr)
      return Fail("Ref font not found: " + refId);
    // A duplicate is needed because each record deletes its own font.
    font = static_cast<FontRes*>(found->second)->font->Duplicate();
  } else {
    auto* imageFont = new Stage::ImageFont(app_, record->path);
    if (imageFont->fontData == nullptr || !imageFont->fontData->initialized) {
      // The record does not own the font yet, so it has to be freed here.
      delete imageFont;
      return Fail("Failed to load font: " + record->path);
    }
    font = imageFont;
  }
  if (font == nullptr) return Fail("Failed to load font: " + record->path);
  auto* imageFont = dynamic_cast<Stage::ImageFont*>(font);
  if (imageFont != nullptr && !record->tags.empty()) {
    const std::string text = record->tags.substr(0, kMaxTagText);
    size_t start = 0;
    while (start < text.size()) {
      // Runs of separators give no empty tags. For "bold, big" the comma at 4 yields "bold", the
      // space at 5 gives an empty piece that is skipped, and "big" follows from 6.
      size_t end = text.find_first_of(", \r\n\t", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) imageFont->AddTag(text.substr(start, end - start));
      start = end + 1;
    }
    // Runs once, after the last tag has been added.
    imageFont->Prepare();
  }
  record->font = font;
  return true;
}

// --- lookups and unloading ---------------------------------------------------

boost::intrusive_ptr<Stage::Image> BaseResourceManager::GetImage(const std::string& id) {
  auto found = images_.find(id);
  // Hands out a further reference, so the caller's image outlasts an unload of the record.
  return found == images_.end() ? nullptr : static_cast<ImageRes*>(found->second)->image;
}

int BaseResourceManager::GetSoundId(const std::string& id) {
  auto found = sounds_.find(id);
  return found == sounds_.end() ? -1 : static_cast<SoundRes*>(found->second)->soundId;
}

Stage::Font* BaseResourceManager::GetFont(const std::string& id) {
  auto found = fonts_.find(id);
  // The record keeps ownership: callers must not delete the font or use it after its group is
  // unloaded.
  return found == fonts_.end() ? nullptr : static_cast<FontRes*>(found->second)->font;
}

boost::intrusive_ptr<Stage::Image> BaseResourceManager::GetImageThrow(const std::string& id) {
  boost::intrusive_ptr<Stage::Image> image = GetImage(id);
  // No exception is thrown despite the name; the failure shows as a null result and in HadError.
  if (!image) Fail("Image resource not found: " + id);
  return image;
}

int BaseResourceManager::GetSoundThrow(const std::string& id) {
  const int sound = GetSoundId(id);
  if (sound != -1) return sound;
  Fail("Sound resource not found: " + id);
  // 0 is also the first id LoadSound assigns, so the returned value alone does not show a failure.
  return 0;
}

Stage::Font* BaseResourceManager::GetFontThrow(const std::string& id) {
  Stage::Font* font = GetFont(id);
  if (font == nullptr) Fail("Font resource not found: " + id);
  return font;
}

void BaseResourceManager::UnloadMap(RecordMap& map, const std::string& group) {
  for (auto& [id, record] : map) {
    // The record stays in its map and group list with its attributes, ready for another load.
    if (InGroup(record, group)) record->Unload(*this);
  }
}

void BaseResourceManager::UnloadGroup(const std::string& group) {
  UnloadMap(images_, group);
  UnloadMap(sounds_, group);
  UnloadMap(fonts_, group);
  loadedGroups_.erase(group);
}
