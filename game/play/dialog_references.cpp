// What the dialogs a level can start name: each character's picture node in
// the dialog's scene, each text key, the object a dialog waits on; and the
// files the level's dialog lists give. The dialogs are read quietly here: a
// file that does not read is told when it is started, as before.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/play/content_check.h"
#include "game/play/level_board.h"
#include "game/screens/dialog_files.h"
#include "game/screens/dialog_playback.h"
#include "game/screens/menus_widgets.h"

namespace {

// What a dialog file names, as far as it reads.
struct DialogNames {
  std::string scene;                                            // its "ComplexObjFileName"
  std::string waitsFor;                                         // its "CheckObjectToBeAlive"
  std::vector<std::pair<std::string, std::string>> characters;  // id, picture node
  std::vector<std::string> texts;
};

// Collects the names in one pass over the file. A file that does not open gives empty names, and
// the caller's checks on texts, characters and the awaited object then find nothing to tell.
DialogNames ReadDialogNames(const std::string& file) {
  DialogNames names;
  XMLParser parser;
  if (!parser.OpenFile(file)) return names;
  XMLElement element;
  while (parser.NextElement(element)) {
    // The names sit in attributes, so just the start of an element matters.
    if (element.kind != XMLElement::kStart) continue;
    const std::string& section = element.section.str();
    // An element counts only at its exact place: Dialog at the root, Character directly in it, and
    // Text inside a Speaker. The same element elsewhere is passed over.
    if (section.empty() && element.value == "Dialog") {
      names.scene = AttrText(element, "ComplexObjFileName");
      names.waitsFor = AttrText(element, "CheckObjectToBeAlive");
    } else if (section == "Dialog" && element.value == "Character") {
      names.characters.emplace_back(AttrText(element, "id"), AttrText(element, "path"));
    } else if (section == "Dialog/Speaker" && element.value == "Text") {
      names.texts.push_back(AttrText(element, "text"));
    }
  }
  return names;
}

// The scene file read without a word: the dialog's start tells what is wrong with it.
Orix::SGxNodePtr ReadSceneQuietly(const std::string& file) {
  VFS::IStreamPtr stream = VFS::OpenFile(file);
  if (!stream) return nullptr;
  VFS::LoaderXml loader(stream.get(), file);
  Orix::SGxNodePtr scene;
  ResourceManager* resources = AppResources();
  // A load that fails returns null even if part of the scene was already built, so no check runs
  // on half a scene.
  if (!Orix::SGxNodeIO::LoadSceneGraph(loader, scene, resources ? resources->GetImpl() : nullptr))
    return nullptr;
  return scene;
}

class DialogCheck {
 public:
  DialogCheck(const Level_Board& level, const LocationContent& location, ContentFaults& faults)
      : level_(level), location_(location), faults_(faults) {
    // Puzzle objects are not entered, so a dialog that waits on one is told as naming no object.
    for (const auto& object : level.GetNormalObjects()) objects_.insert(object->GetName());
  }

  void Run() {
    const LevelInfo& info = level_.GetInfo();
    const std::string dialogs = info.directory + "Dialogs/";
    // These names are formed by rule, not read from a file, so they may well be absent; Check
    // passes over an absent file without a line.
    for (const char* name : {"dialog_begin.xml", "dialog_end.xml"}) Check(dialogs + name);
    if (info.kind == LevelInfo::kHiddenObject) {
      for (const char* name : {"tutorial000.xml", "tutorial001.xml", "tutorial002.xml"})
        Check(dialogs + name);
      for (const TutorialGroupInfo& group : info.tutorialGroups) {
        for (const TutorialInfo& tutorial : group.tutorials) Check(dialogs + tutorial.dialog.str());
      }
    }
    for (const auto& object : level_.GetNormalObjects()) {
      // Built from the short name, without the level: an object "Key" gives "dialog_Key_born.xml"
      // and "dialog_Key_die.xml".
      for (const char* suffix : {"_born.xml", "_die.xml"})
        Check(dialogs + "dialog_" + object->GetShortName() + suffix);
      if (object->description == nullptr) continue;
      for (const DialogList* list :
           {&object->description->clickDialogs, &object->description->wrongDialogs}) {
        // List entries are used as whole paths, while the hint and state dialogs below get the
        // level's directory put before them. They go through Listed because a list names its file
        // outright, so its absence is worth a line.
        for (const DialogEntry& entry : list->entries) Listed(entry.path);
      }
    }
    for (const HintDialogEntry& entry : info.hintDialogs) Check(info.directory + entry.dialogPath);
    for (const auto& object : level_.GetPuzzleObjects()) {
      if (object->description == nullptr) continue;
      for (const PlaceState& state : object->description->states) {
        // A state need not have a dialog; without this test the bare directory would be passed on
        // as a file.
        if (!state.dialogPath.empty()) Check(info.directory + state.dialogPath);
      }
    }
  }

 private:
  // A dialog of a list: its file must be there.
  void Listed(const std::string& path) {
    if (ContentFileExists(path)) {
      Check(path);
      return;
    }
    // The list is taken to lie beside the dialog: "a/b/x.xml" gives "a/b/DialogLists.xml". With no
    // slash, rfind gives npos, adding 1 wraps it to 0, and the directory part is empty.
    const std::string lists = path.substr(0, path.rfind('/') + 1) + "DialogLists.xml";
    faults_.Tell("%s: the Dialog %s names no dialog file; it never shows", lists.c_str(), path.c_str());
  }

  // A dialog file, when it is there (those that must be are told elsewhere).
  void Check(const std::string& file) {
    // The file is entered in the set before it is looked for, so a dialog reached by several ways
    // is read once per level, and an absent one is looked for here once.
    if (!checked_.insert(file).second || !ContentFileExists(file)) return;
    const DialogNames names = ReadDialogNames(file);
    // An empty result means there is no scene to check, and both branches below are skipped; the
    // texts and the awaited object are still checked.
    const std::string scene = GameDialog::DialogSceneFile(file, names.scene);
    if (!scene.empty() && !ContentFileExists(scene)) {
      faults_.Tell("%s: ComplexObjFileName %s names no scene file (%s); no character shows", file.c_str(),
                   names.scene.c_str(), scene.c_str());
    } else if (!scene.empty()) {
      // Scenes are kept by path, so dialogs that share one read it once. A failed read leaves null
      // in the map and is tried again for the next dialog that names it.
      Orix::SGxNodePtr& read = scenes_[scene];
      if (!read) read = ReadSceneQuietly(scene);
      for (const auto& [id, node] : names.characters) {
        // With an unreadable scene no node can be judged, so no character is told as missing from
        // it.
        if (!read || GameDialog::SceneHasCharacterNode(read.get(), node)) continue;
        faults_.Tell("%s: Character %s's picture node %s is not in %s; the whole scene moves in its place",
                     file.c_str(), id.c_str(), node.c_str(), scene.c_str());
      }
    }
    for (const std::string& key : names.texts) {
      if (key.empty() || GameDialog::DialogTextResolves(key, location_.dialogStrings)) continue;
      faults_.Tell("%s: Text %s names no text of %s or STR_DIALOGS; it shows none of its own", file.c_str(),
                   key.c_str(), location_.dialogStringsFile.c_str());
    }
    // The file gives the object's name without its level, while objects_ holds full names, so it
    // is qualified before the lookup.
    if (!names.waitsFor.empty() && !objects_.count(level_.QualifiedName(names.waitsFor))) {
      faults_.Tell("%s: CheckObjectToBeAlive %s names no object of the level; it is ignored", file.c_str(),
                   names.waitsFor.c_str());
    }
  }

  // Held by reference: the check must not outlive what it was given, which holds for the temporary
  // in TellDialogReferences.
  const Level_Board& level_;
  const LocationContent& location_;
  ContentFaults& faults_;
  std::set<std::string> objects_;  // qualified
  std::set<std::string> checked_;
  std::map<std::string, Orix::SGxNodePtr> scenes_;
};

}  // namespace

void TellDialogReferences(const Level_Board& level, const LocationContent& location, ContentFaults& faults) {
  // The sets of checked files and read scenes last for this one level, but faults is the caller's,
  // so a dialog reached from two levels is read twice and a line that comes out the same is told
  // once.
  DialogCheck(level, location, faults).Run();
}
