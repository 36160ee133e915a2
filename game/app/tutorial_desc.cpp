#include "game/app/tutorial_desc.h"

#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/level_info.h"

void LoadTutorial(LevelInfo& level) {
  if (level.kind != LevelInfo::kHiddenObject) return;
  XMLParser parser;
  const std::string file = level.directory + "tutorial.xml";
  if (!parser.OpenFile(file)) {
    // A level may go without tutorials; a file of them that is there but does not read is told.
    if (parser.WasOpened()) ReportContentError("%s: cannot be read; the level has no tutorials", file.c_str());
    return;
  }
  XMLElement item;
  bool rootRead = false;
  while (NextContentItem(parser, item)) {
    if (item.section.empty() && item.value == "TutorialSystem") rootRead = true;
    if (item.section == "TutorialSystem" && item.value == "TutorialGroup") {
      const std::string& delay = AttrText(item, "delay");
      if (delay.empty()) continue;
      TutorialGroupInfo group;
      group.anyone = HasAttr(item, "anyone") ? 1 : 0;
      ParseFloat(delay, &group.delay);
      level.tutorialGroups.push_back(std::move(group));
    } else if (item.section == "TutorialSystem/TutorialGroup" && item.value == "Tutorial") {
      TutorialInfo tutorial;
      tutorial.found = HasAttr(item, "found") ? 1 : 0;
      tutorial.object = PooledString(AttrText(item, "object"));
      tutorial.dialog = PooledString(AttrText(item, "dialog"));
      tutorial.dontSkip = AttrText(item, "DontSkip") == "TRUE" ? 1 : 0;
      tutorial.once = HasAttr(item, "once") ? 1 : 0;
      if (HasAttr(item, "BoardTime")) tutorial.boardTime = ParseIntOr(AttrText(item, "BoardTime"), 0);
      // A tutorial before any group has none to join.
      if (tutorial.object.empty() || tutorial.dialog.empty() || level.tutorialGroups.empty()) continue;
      level.tutorialGroups.back().tutorials.push_back(tutorial);
    }
  }
  // Tutorials are help, not play: the level keeps those read before the fault.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; the tutorials after it are left out", file.c_str(), fault.c_str());
  } else if (!rootRead) {
    ReportContentError("%s: holds no TutorialSystem element; the level has no tutorials", file.c_str());
  }
}
