/*
 * Fills a LevelBoardInfo in one pass over a board file, turns particle placements into compiled
 * definitions on demand, and collects dialog entries by list id. The board walk picks a reader by
 * the section and name of the current element. Aquarium elements go to an AquariumReader that
 * remembers the fish definition and area read last, so their order in the file decides what each
 * one fills. The walk compiles no definition: that waits for LoadDefinition, which keeps either
 * the result or the failure.
 */
#include "game/app/level_board_file.h"

#include <algorithm>

#include "engine/particle_def.h"
#include "engine/resource_manager.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/paths.h"
#include "framework/app_base.h"
#include "framework/listed_names.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"

namespace {

// A reference is returned, so the empty string must be static: a local one would be gone before
// the caller read it.
const std::string& Attribute(const std::map<std::string, std::string>& attributes, const char* name) {
  static const std::string kEmpty;
  auto found = attributes.find(name);
  return found == attributes.end() ? kEmpty : found->second;
}

// Reads the aquarium definitions and areas of "Level_Board/Aquarium".
class AquariumReader {
 public:
  explicit AquariumReader(AquariumInfo& aquarium) : aquarium_(aquarium) {}

  // A fresh aquarium replaces everything read before.
  void Reset(const XMLElement& item, const std::string& directory) {
    aquarium_ = AquariumInfo();
    aquarium_.directory = directory;
    ParseFloat(AttrText(item, "z1"), &aquarium_.z1);
    if (HasAttr(item, "fov")) ParseFloat(AttrText(item, "fov"), &aquarium_.fov);
    // The assignment above destroyed the map entry this pointer could refer to, so it must not
    // survive a reset.
    currentFish_ = nullptr;
  }

  // Opens the entry that the next Animation fills. The pointer stays good while more ids are
  // added, since std::map does not move its nodes.
  void FishDef(const XMLElement& item) {
    if (!HasAttr(item, "id")) return;
    // Negative ids become 0, so -3 and 0 name the same entry. Fish applies the same rule, and both
    // sides meet at one key.
    const int32_t id = std::max(0, ParseIntOr(AttrText(item, "id"), 0));
    currentFish_ = &aquarium_.fishDefs[id];  // an existing entry is kept as it is
  }

  void Animation(const XMLElement& item) {
    if (currentFish_ == nullptr) return;
    FishDefInfo& fish = *currentFish_;
    fish.path = AttrText(item, "path");
    fish.pathturn = AttrText(item, "pathturn");
    fish.cols = WholeAtLeastOne(item, "cols");
    fish.rows = WholeAtLeastOne(item, "rows");
    fish.colsturn = WholeAtLeastOne(item, "colsturn");
    fish.rowsturn = WholeAtLeastOne(item, "rowsturn");
    ParseFloat(AttrText(item, "fps"), &fish.fps);
    fish.fps = std::max(0.0f, fish.fps);
    currentFish_ = nullptr;  // a second Animation of the same FishDef is ignored
  }

  void AreaDef(const XMLElement& item) {
    AquariumArea area;
    ParseIntList(AttrText(item, "rect"), area.rect, 4);
    area.rect[2] = std::max(0, area.rect[2]);
    area.rect[3] = std::max(0, area.rect[3]);
    float z[2] = {0.0f, 0.0f};
    ParseFloatList(AttrText(item, "z"), z, 2);
    // The two depths may come in either order: 8 and -2 give zMin -2 and zMax 8.
    area.zMin = std::min(z[0], z[1]);
    area.zMax = std::max(z[0], z[1]);
    aquarium_.areas.push_back(area);
  }

  // Needs an area to join and a FishDef of the same id read earlier in the file; a Fish placed
  // before its definition is dropped.
  void Fish(const XMLElement& item) {
    if (!HasAttr(item, "id") || aquarium_.areas.empty()) return;
    const int32_t id = std::max(0, ParseIntOr(AttrText(item, "id"), 0));
    if (aquarium_.fishDefs.count(id) == 0) return;
    float number[2] = {0.0f, 0.0f};
    ParseFloatList(AttrText(item, "number"), number, 2);
    // Clamped before truncation and sorted when stored: 4.7 and 2 become 4 and 2, kept as min 2
    // and max 4.
    const int32_t a = Stage::TruncateToInt(std::max(0.0f, number[0]));
    const int32_t b = Stage::TruncateToInt(std::max(0.0f, number[1]));
    // emplace does not overwrite, so the first Fish of an id in an area wins and a repeat is
    // ignored.
    aquarium_.areas.back().fish.emplace(id, AquariumArea::FishCount{std::min(a, b), std::max(a, b)});
  }

 private:
  // Counts are parsed as integers though held as floats, with 1 as the floor: 0 and -4 both give
  // 1.0, and so does text that ends in the fallback 0.
  static float WholeAtLeastOne(const XMLElement& item, const char* name) {
    return static_cast<float>(std::max(1, ParseIntOr(AttrText(item, name), 0)));
  }

  AquariumInfo& aquarium_;
  FishDefInfo* currentFish_ = nullptr;
};

// rect and z keep their present values when the attribute is empty, while the texts and the flag
// are replaced by what this element gives. The flag needs the exact lowercase word "true".
void ReadBoardElement(LevelBoardInfo& board, const XMLElement& item) {
  const std::string& rect = AttrText(item, "rect");
  if (!rect.empty()) ParseIntList(rect, board.rect, 4);
  const std::string& z = AttrText(item, "z");
  if (!z.empty()) board.z = ParseIntOr(z, 0);
  board.goalText = PooledString(AttrText(item, "goal_text"));
  board.hideTaskListProgress = AttrText(item, "HideTaskListProgress") == "true";
  board.cursorId = PooledString(AttrText(item, "CursorID"));
  ParseFloatList(AttrText(item, "SkipPuzzleFillUpTime"), board.skipPuzzleFillUpTime, 2);
}

std::shared_ptr<const Orix::particle_system_definition> CompileParticleFile(const std::string& path,
                                                                            const std::string& baseDirectory,
                                                                            ResourceManager* manager) {
  std::string file;
  VFS::IStreamPtr stream = VFS::OpenFileOrInDirectory(path + ".xml", baseDirectory, file);
  if (!stream) {
    ReportContentError("%s: cannot be opened; its particles are left out", file.c_str());
    return nullptr;
  }
  VFS::LoaderXml document(stream.get(), file);
  Orix::particle_system_params params;
  // A broken file would give the defaults' plain particles: none is better.
  if (!params.Load(document) || document.HasFailed()) {
    ReportContentError("%s: %s; its particles are left out", file.c_str(),
                       document.HasFailed() ? document.GetError().c_str() : "no particle system in it");
    return nullptr;
  }
  VFS::ResContext context(file, manager != nullptr ? manager->GetImpl() : nullptr);
  params.LoadResources(context);
  params.ReportPerFrameBound(file);
  auto definition = std::make_shared<Orix::particle_system_definition>();
  definition->Compile(params);
  return definition;
}

}  // namespace

bool PSystemPlacement::Read(PSystemPlacement& placement,
                            const std::map<std::string, std::string>& attributes) {
  placement.id = PooledString(Attribute(attributes, "id"));
  placement.name = PooledString(Attribute(attributes, "name"));
  placement.parent = PooledString(Attribute(attributes, "parent"));
  placement.path = PooledString(Attribute(attributes, "path"));
  const std::string& rect = Attribute(attributes, "rect");
  if (!rect.empty()) ParseIntList(rect, placement.rect, 4);
  ParseFloat(Attribute(attributes, "z"), &placement.z);
  // Presence alone counts; the attribute's value is not looked at.
  if (attributes.count("switchable") != 0) placement.switchable = true;
  return true;
}

// Tries the id first and the file second: an id the manager does not know falls through to path,
// so "fx/smoke" would then be read from "fx/smoke.xml". Either outcome is remembered, and repeated
// calls neither compile a file nor report a failure again.
bool PSystemPlacement::LoadDefinition(PSystemPlacement& placement, const std::string& baseDirectory,
                                      ResourceManager* manager) {
  if (placement.definition) return true;
  if (placement.definitionFailed) return false;
  // The caller's manager wins. With none given and no application running it stays null, and then
  // only the file is tried.
  if (manager == nullptr && Stage::AppBase::Get() != nullptr) {
    manager = Stage::AppBase::Get()->GetResourceManager();
  }
  if (!placement.id.empty() && manager != nullptr) {
    // The deleter below does nothing, so copies can share the pointer without freeing the record,
    // but the manager must keep it longer than they do.
    if (const Orix::particle_system_definition* shared = manager->GetParticleSystem(placement.id.str())) {
      // The resource manager keeps the definition; the placement only points at it.
      placement.definition = std::shared_ptr<const Orix::particle_system_definition>(
          shared, [](const Orix::particle_system_definition*) {});
      return true;
    }
  }
  if (!placement.path.empty()) {
    placement.definition = CompileParticleFile(placement.path.str(), baseDirectory, manager);
  }
  placement.definitionFailed = placement.definition == nullptr;
  return !placement.definitionFailed;
}

// Writes fault only once the file was opened, so a caller must look at the return value first.
bool LoadLevelBoard(LevelBoardInfo& board, const std::string& fileName, std::string* fault) {
  const std::string directory = VFS::AddTrailingSlash(VFS::GetDirectory(fileName));
  XMLParser parser;
  if (!parser.OpenFile(fileName)) return false;
  AquariumReader aquarium(board.aquarium);
  XMLElement item;
  bool boardRead = false;
  // Objects are bound to the picture of their name, links and actions find
  // particle systems by theirs: a second of one name would never be found.
  ListedNames animaNames(fileName, "Anima"), particleNames(fileName, "PSystem");
  while (NextContentItem(parser, item)) {
    const std::string& section = item.section;
    const std::string& name = item.value;
    if (section.empty()) {
      if (name == "Board" && item.kind == XMLElement::kStart) {
        ReadBoardElement(board, item);
        boardRead = true;
      }
    } else if (section == "Board") {
      if (name == "Anima") {
        boost::intrusive_ptr<AnimaInfo> anima(new AnimaInfo);
        anima->Read(item, false, directory);
        anima->file = fileName;
        if (animaNames.First(anima->name.str())) board.animas.push_back(anima);
      } else if (name == "PSystem") {
        PSystemPlacement placement;
        PSystemPlacement::Read(placement, item.attributes);
        if (particleNames.First(placement.name.str())) board.psystems.push_back(std::move(placement));
      } else if (name == "Aquarium") {
        aquarium.Reset(item, directory);
      }
    } else if (section == "Level_Board/Aquarium/FishDefinitions" && name == "FishDef") {
      aquarium.FishDef(item);
    } else if (section == "Level_Board/Aquarium/FishDefinitions/FishDef" && name == "Animation") {
      aquarium.Animation(item);
    } else if (section == "Level_Board/Aquarium/AreaDefinitions" && name == "AreaDef") {
      aquarium.AreaDef(item);
    } else if (section == "Level_Board/Aquarium/AreaDefinitions/AreaDef" && name == "Fish") {
      aquarium.Fish(item);
    }
  }
  // A parse fault takes precedence; a missing Board is told only for a file that reads to its end.
  // A caller that passes null learns of neither.
  if (fault != nullptr) {
    *fault = ParseFault(parser);
    // Without its Board (an emptied file, say) the level has no placed
    // animations, so its objects would have nothing to show.
    if (fault->empty() && !boardRead) *fault = "holds no Board element";
  }
  return true;
}

// currentId follows the List elements as they pass, so a Dialog belongs to the List opened last,
// and lists that repeat an id add up to one result.
DialogList LoadDialogLists(const std::string& directory, const std::string& listId) {
  DialogList list;
  if (listId.empty()) return list;
  const std::string dir = VFS::AddTrailingSlash(directory);
  XMLParser parser;
  if (!parser.OpenFile(dir + "Dialogs/DialogLists.xml")) {
    // A level may go without its list; one that is there but does not read is told.
    if (parser.WasOpened())
      ReportContentError("%sDialogs/DialogLists.xml: cannot be read; no dialog is listed", dir.c_str());
    return list;
  }
  std::string currentId;
  bool listRead = false;
  XMLElement item;
  while (NextContentItem(parser, item)) {
    if (item.section.empty() && item.value == "List") {
      // Set for a List of any id: a file that lacks the wanted id is not reported, one without any
      // List is.
      listRead = true;
      currentId = AttrText(item, "id");
    } else if (item.section == "List" && item.value == "Dialog" && currentId == listId) {
      list.entries.push_back({dir + "Dialogs/" + AttrText(item, "path"), HasAttr(item, "repeat")});
    }
  }
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%sDialogs/DialogLists.xml: %s; the dialogs after it are left out", dir.c_str(),
                       fault.c_str());
  } else if (!listRead) {
    ReportContentError("%sDialogs/DialogLists.xml: holds no List element; no dialog is listed", dir.c_str());
  }
  return list;
}
