// The resource manager's core: reads the resource manifest (groups of image,
// sound and font declarations), keeps one record per resource and loads and
// unloads them by group. The first error of a read or a load is kept as one
// text, with the manifest line and file while a manifest is being read.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ascii.h"
#include "framework/anim_info.h"
#include "framework/image.h"

class XMLParser;
struct XMLElement;

namespace Stage {
class AppBase;
class Font;
class SoundManager;
}  // namespace Stage

// Orders names ignoring ASCII letter case (group names).
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return Orix::CompareNoCase(a, b) < 0; }
};

class BaseResourceManager {
 public:
  enum Kind : int {
    kImage = 0,
    kSound = 1,
    kFont = 2,
    kString = 10,
    kParticleSystem = 11,
    kGeneric = 12,
    kStringTable = 13,
  };

  class BaseRes {
   public:
    explicit BaseRes(int recordKind) : kind(recordKind) {}
    BaseRes(const BaseRes&) = delete;
    BaseRes& operator=(const BaseRes&) = delete;
    virtual ~BaseRes() = default;
    virtual void Unload(BaseResourceManager& manager) = 0;
    virtual bool IsLoaded() const = 0;

    int kind;
    std::string id;
    std::string group;
    std::string path;
    std::map<std::string, std::string> attributes;
    bool program = false;  // "!program": the program supplies it, never loaded here
  };

  class ImageRes : public BaseRes {
   public:
    ImageRes() : BaseRes(kImage) {}
    void Unload(BaseResourceManager& manager) override;
    bool IsLoaded() const override { return image != nullptr; }

    boost::intrusive_ptr<Stage::Image> image;
    std::string alphaImage;
    std::string alphaGrid;
    std::string variant;
    bool useAlpha = true;
    bool palettize = true;
    bool a4r4g4b4 = false;
    bool a8r8g8b8 = false;
    bool ddSurface = false;
    bool noBits = false;
    bool minSubdivide = false;
    bool additive = false;
    uint16_t rows = 1;
    uint16_t cols = 1;
    uint32_t alphaColor = 0xFFFFFF;
    Stage::AnimInfo animation;  // type kNone: no animation
  };

  class SoundRes : public BaseRes {
   public:
    SoundRes() : BaseRes(kSound) {}
    void Unload(BaseResourceManager& manager) override;
    bool IsLoaded() const override { return soundId != -1; }

    int soundId = -1;
    double volume = -1.0;  // below 0: not given
    int pan = 0;
  };

  class FontRes : public BaseRes {
   public:
    FontRes() : BaseRes(kFont) {}
    ~FontRes() override;
    void Unload(BaseResourceManager& manager) override;
    bool IsLoaded() const override { return font != nullptr; }

    Stage::Font* font = nullptr;  // owned
    boost::intrusive_ptr<Stage::Image> image;
    std::string imagePath;
    std::string tags;
    bool sysFont = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool shadow = false;
    int pointSize = 0;
  };

  using RecordMap = std::map<std::string, BaseRes*>;
  using LoadList = std::vector<BaseRes*>;

  explicit BaseResourceManager(Stage::AppBase* app);
  BaseResourceManager(const BaseResourceManager&) = delete;
  BaseResourceManager& operator=(const BaseResourceManager&) = delete;
  virtual ~BaseResourceManager();

  // True when the manifest was read without error.
  bool LoadManifest(const std::string& file);

  virtual bool LoadNextResource();
  virtual void OnResourceLoaded(BaseRes* /*record*/) {}
  virtual void OnResourceLoading(BaseRes* /*record*/) {}
  virtual void StartLoadResources(const std::string& group);
  // Loads every record of the group not loaded yet; true without error.
  virtual bool LoadResources(const std::string& group);
  // A loaded image (a new reference), else records an error and gives null.
  virtual boost::intrusive_ptr<Stage::Image> GetImageThrow(const std::string& id);
  // A loaded sound id, else records an error and gives 0.
  virtual int GetSoundThrow(const std::string& id);
  virtual Stage::Font* GetFontThrow(const std::string& id);
  // Unloads the group's records; an empty name unloads every record.
  virtual void UnloadGroup(const std::string& group);

  // Plain getters: null or -1 when unknown or not loaded, no error.
  boost::intrusive_ptr<Stage::Image> GetImage(const std::string& id);
  int GetSoundId(const std::string& id);
  Stage::Font* GetFont(const std::string& id);

  bool HadError() const { return hadError_; }
  std::string GetErrorText() const { return errorText_; }
  Stage::AppBase* GetApp() const { return app_; }
  // The application's sound manager (none without an application).
  virtual Stage::SoundManager* GetSoundManager() const;
  bool IsGroupLoaded(const std::string& group) const { return loadedGroups_.count(group) != 0; }

  // The first-error rule: a later error leaves the first one standing. While
  // a manifest is read the text gets its line and file. Always false.
  bool Fail(const std::string& text);

 protected:
  virtual bool ParseCommon(XMLElement& element, BaseRes* record, RecordMap& map);
  virtual bool ParseSound(XMLElement& element);
  virtual bool ParseImage(XMLElement& element);
  virtual bool ParseFont(XMLElement& element);
  virtual bool ParseSetDefaults(XMLElement& element);
  virtual bool ParseResources(XMLElement& element);
  virtual void UnloadMap(RecordMap& map, const std::string& group);
  virtual bool LoadImage(ImageRes* record);
  virtual bool LoadFont(FontRes* record);
  virtual bool LoadSound(SoundRes* record);
  // Elements other than "Image", "Sound", "Font" and "SetDefaults" inside a
  // section; the core knows none.
  virtual bool ParseOtherElement(XMLElement& /*element*/) { return false; }

  // The manifest content after its first start tag.
  bool ParseManifestContent();
  // True when the record belongs to the group (every group for "").
  static bool InGroup(const BaseRes* record, const std::string& group);
  static void DeleteRecords(RecordMap& map);
  // The atlas image of a manifest path, with a reference taken, or none.
  boost::intrusive_ptr<Stage::Image> LookUpImage(const std::string& path);

  std::set<std::string, NoCaseLess> loadedGroups_;
  RecordMap images_;
  RecordMap sounds_;
  RecordMap fonts_;
  int nextSoundId_ = 0;
  XMLParser* parser_ = nullptr;  // the manifest being read
  std::string errorText_;
  bool hadError_ = false;
  Stage::AppBase* app_;
  std::string currentGroup_;
  std::string defaultPath_;
  std::string defaultIdPrefix_;
  bool duplicate_ = false;
  std::map<std::string, LoadList, NoCaseLess> groups_;
  // The load position: the group being loaded, its list and the next index in it.
  std::string loadGroup_;
  LoadList* loadList_ = nullptr;
  size_t loadIndex_ = 0;
};
