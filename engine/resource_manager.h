// The engine's resource manager: the manifest core plus strings, string
// tables, particle systems, included manifests and records of kinds the game
// registers by element name. Its Impl answers resource-section lookups, so
// engine files resolve their references against the manifest first.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/vfs/base_resource_manager.h"
#include "engine/vfs/resource_section.h"

class StringTable;

namespace VFS {
class LoaderXml;
}

namespace Orix {
struct particle_system_definition;
}

class ResourceManager;

// Turns particle-system files into definitions. The particle library
// installs one with ResourceManager::SetParticleSystemCompiler; without one
// a particle-system record fails to load.
class ParticleSystemCompiler {
 public:
  using DefinitionPtr = std::shared_ptr<Orix::particle_system_definition>;

  virtual ~ParticleSystemCompiler() = default;
  // Reads the parameters from the document (paramsLoaded false when they
  // failed: the definition is still compiled from what was read, defaults
  // included), puts the image of imageId in when it is not empty, resolves
  // the references through the context (an image the file names replaces
  // that of imageId) and compiles.
  virtual DefinitionPtr Compile(VFS::LoaderXml& document, const std::string& imageId,
                                VFS::ResContext& context, ResourceManager& manager, bool* paramsLoaded) = 0;
  // A copy of the definition; when imageId is not empty, the image of that
  // id (null when there is none) replaces the copy's image.
  virtual DefinitionPtr Copy(const Orix::particle_system_definition& definition, const std::string& imageId,
                             ResourceManager& manager) = 0;
};

class ResourceManager : public BaseResourceManager {
 public:
  class StringRes : public BaseRes {
   public:
    StringRes() : BaseRes(kString) {}
    void Unload(BaseResourceManager& /*manager*/) override { value.clear(); }
    bool IsLoaded() const override { return true; }

    std::string value;
  };

  class StringTableRes : public BaseRes {
   public:
    StringTableRes() : BaseRes(kStringTable) {}
    void Unload(BaseResourceManager& /*manager*/) override { table.reset(); }
    bool IsLoaded() const override { return table != nullptr; }

    std::shared_ptr<StringTable> table;
  };

  class ParticleSystemRes : public BaseRes {
   public:
    ParticleSystemRes() : BaseRes(kParticleSystem) {}
    void Unload(BaseResourceManager& /*manager*/) override { definition.reset(); }
    bool IsLoaded() const override { return definition != nullptr; }

    ParticleSystemCompiler::DefinitionPtr definition;
    std::string imageId;
  };

  // A record of a kind the game registers (kind 12). The manager fills the
  // common part; the derived class loads and unloads its own data.
  class AnyRes : public BaseRes {
   public:
    AnyRes() : BaseRes(kGeneric) {}
    bool IsLoaded() const override { return false; }
    virtual void OnParsed() {}
    virtual bool Load(ResourceManager& manager) = 0;
    virtual void Destroy() { delete this; }
  };

  using Creator = std::function<AnyRes*()>;

  class Impl;

  explicit ResourceManager(Stage::AppBase* app);
  ~ResourceManager() override;

  bool LoadNextResource() override;
  void StartLoadResources(const std::string& group) override;
  void UnloadGroup(const std::string& group) override;

  // The loading-progress total of a group (letter case ignored; "" counts
  // every record, program records included).
  int GetNumResources(const std::string& group) const;

  // Plain getters: null when unknown, no error.
  const Orix::particle_system_definition* GetParticleSystem(const std::string& id);
  std::shared_ptr<StringTable> GetStringTable(const std::string& id);
  // The file a string table is read from ("" for an unknown id).
  std::string GetStringTableFile(const std::string& id);
  AnyRes* GetAnyRes(const std::string& id);
  // The value of a "String" record, or null.
  const std::string* GetStringValue(const std::string& id);
  // The key's text in a loaded string table; records an error (and gives "")
  // when the table is not loaded.
  std::string GetString(const std::string& tableId, const std::string& key);
  // "TABLE/..." looks the whole text up in TABLE; a text without '/' comes
  // back unchanged.
  std::string GetStringByPath(const std::string& text);

  // Makes records of a custom manifest element (letter case ignored).
  void RegisterHandler(const std::string& elementName, Creator creator);
  Impl* GetImpl() const { return impl_; }

  // The record being loaded, for loading screens.
  const std::string& GetLoadingResourceId() const { return loadingId_; }
  const std::string& GetLoadingResourcePath() const { return loadingPath_; }

  static void SetParticleSystemCompiler(ParticleSystemCompiler* compiler);

 protected:
  bool ParseSetDefaults(XMLElement& element) override;
  bool ParseOtherElement(XMLElement& element) override { return ParseCustomElement(element); }
  bool LoadImage(ImageRes* record) override;
  bool LoadFont(FontRes* record) override;
  bool LoadSound(SoundRes* record) override;

  virtual bool ParseCustomElement(XMLElement& element);
  virtual bool ParseString(XMLElement& element);
  virtual bool ParseStringTable(XMLElement& element);
  virtual bool ParsePSystem(XMLElement& element);
  virtual bool LoadStringTable(StringTableRes* record);
  virtual bool LoadParticleSystem(ParticleSystemRes* record);
  virtual bool IncludeFile(const std::string& path, bool relative);
  virtual void SetLoadingResource(const BaseRes* record);

 private:
  bool IsFollowingRef(const BaseRes* record) const;

  Impl* impl_;
  std::string loadingId_;
  std::string loadingPath_;
  // The records whose "!ref:" is being followed, so that a cycle fails
  // instead of recursing.
  std::vector<const BaseRes*> refChain_;
  int includeDepth_ = 0;
};

class ResourceManager::Impl : public VFS::ResMap {
 public:
  explicit Impl(ResourceManager& owner) : owner_(owner) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() override;

  // An image (intrusive pointer) or else a font (plain pointer) of that id,
  // loaded on the spot when needed; empty otherwise.
  boost::any Find(const std::string& id) override;

 private:
  friend class ResourceManager;
  using Position = RecordMap::iterator;

  ResourceManager& owner_;
  RecordMap particleSystems_;
  RecordMap strings_;
  RecordMap stringTables_;
  RecordMap generic_;
  Position particleSystemPosition_;
  Position stringTablePosition_;
  Position genericPosition_;
  std::map<std::string, Creator, NoCaseLess> creators_;
};
