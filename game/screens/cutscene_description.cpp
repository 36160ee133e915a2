/*
 * Turns a cut-scene folder's board.xml into a list of steps and a few settings. Read takes the
 * elements in file order: children of Board either set a field or append a step, and deeper
 * elements fill the step appended last. Once the elements are read, it reports a broken or
 * Board-less file and cuts overlong times down to their bounds.
 */
#include "game/screens/cutscene_description.h"

#include "framework/listed_names.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace {

// An empty directory stays empty, since adding a slash would turn a relative path into one from
// the root.
std::string WithSlash(const std::string& directory) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

// The kind of a step element with an "in"/"out" pair; 0 with neither.
int InOutKind(const XMLElement& item, int inKind, int outKind) {
  // With both attributes "in" wins. The 0 for neither makes Read log the element as skipped and
  // add no step.
  if (HasAttr(item, "in")) return inKind;
  if (HasAttr(item, "out")) return outKind;
  return 0;
}

// The elements of the root that set the cut-scene up rather than add a step.
bool IsSetting(const std::string& name) {
  // Keep these names in step with the branches in Read: a setting handled there but absent here
  // would also be logged as a skipped step.
  return name == "Music" || name == "DisableSkip" || name == "BoardsColor" || name == "FontColor";
}

}  // namespace

// Kind 0 matches no Kind value, so ME::BuildStep makes nothing of a cleared part. The id,
// letterCoeff and table stay as they were.
void PartInfo::Clear() {
  MEBoardInfo::Clear();
  movingTexts.clear();
  staticTexts.clear();
  kind = 0;
}

void MoveInfo::Clear() {
  steps.clear();
}

bool MoveInfo::Read(const std::string& dir) {
  // Only the steps are dropped: on a second Read, music or a colour that the new file does not
  // name keeps its earlier value.
  Clear();
  const std::string directory = WithSlash(dir);
  XMLParser parser;
  if (!parser.OpenFile(directory + "board.xml")) return false;

  XMLElement item;
  bool boardRead = false;
  // Steps play in file order and nothing finds one by its id, so a second
  // of one id is told and played all the same: leaving it out would cut
  // the story short.
  ListedNames ids(directory + "board.xml", "step id");
  while (NextContentItem(parser, item)) {
    if (item.kind != XMLElement::kStart) continue;
    const std::string& name = item.value;
    // A Scene element always appends a step, so for anything inside "Board/Scene" the newest step
    // is the scene that holds it.
    PartInfo* last = steps.empty() ? nullptr : steps.back().get();
    if (item.section.empty()) {
      if (name != "Board") continue;
      boardRead = true;
      ParseFloat(AttrText(item, "EffectTime"), &effectTime);
      ParseFloat(AttrText(item, "TimeToSkip"), &timeToSkip);
    } else if (item.section == "Board") {
      int kind = 0;
      if (name == "Music") {
        music = AttrText(item, "path");
      } else if (name == "DisableSkip") {
        disableSkip = true;
      } else if (name == "BoardsColor") {
        if (HasAttr(item, "White")) boardsColor = "White";
      } else if (name == "FontColor") {
        if (HasAttr(item, "Black")) fontColor = "Black";
      } else if (name == "Scene") {
        kind = PartInfo::kScene;
      } else if (name == "Border") {
        kind = InOutKind(item, PartInfo::kBorderIn, PartInfo::kBorderOut);
      } else if (name == "Transition") {
        kind = InOutKind(item, PartInfo::kTransitionIn, PartInfo::kTransitionOut);
      } else if (name == "Wait") {
        kind = PartInfo::kWait;
      } else if (name == "Clear") {
        kind = PartInfo::kClear;
      }
      if (kind != 0) {
        ids.First(AttrText(item, "id"), "both steps are played");
        // An id that is missing or not a number becomes 0; it serves for log messages, not for
        // finding the step.
        steps.push_back(new PartInfo(kind, ParseIntOr(AttrText(item, "id"), 0)));
      } else if (!IsSetting(name)) {
        kdLogMessagefKHR("[cutscene] %s: step <%s> skipped\n", standin::logSafe(directory).c_str(),
                         standin::logSafe(name).c_str());
      }
    } else if (last == nullptr) {
      // Nested elements that come before any step have nothing to fill, and last must not be used
      // below while it is null.
      continue;
    } else if (item.section == "Board/Scene") {
      if (name == "Anima") {
        boost::intrusive_ptr<AnimaInfo> anima(new AnimaInfo);
        // Layer paths are relative to the cut-scene's folder.
        if (!anima->Read(item, true, directory)) return false;
        anima->file = directory + "board.xml";
        last->AddAnima(anima);
      } else if (name == "PSystem") {
        BoardPart part;
        MEBoardInfo::ReadPart(item, part);
        last->AddPart(part);
      } else if (name == "Texts") {
        ParseFloat(AttrText(item, "LetterCoeff"), &last->letterCoeff);
        const std::string& table = AttrText(item, "Table");
        if (!table.empty()) last->table = table;
      }
    } else if (name == "String") {
      if (item.section == "Board/Scene/Texts") {
        last->movingTexts.push_back(AttrText(item, "value"));
      } else if (item.section == "Board/Scene/StaticTexts") {
        last->staticTexts.push_back(AttrText(item, "value"));
      }
    }
  }
  // The fault is tested first, so a file that broke before its Board element is reported as broken
  // and not also as lacking one.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%sboard.xml: %s; the steps after it are left out", directory.c_str(), fault.c_str());
  } else if (!boardRead) {
    ReportContentError("%sboard.xml: holds no Board element; the cut-scene has no steps", directory.c_str());
  }
  // Runs after the loop so that one pass covers the settings and every step's letterCoeff.
  HoldTimesToBounds(directory + "board.xml");
  return true;
}

void MoveInfo::HoldTimesToBounds(const std::string& file) {
  // Each kind of time is told once, at its first value past the bound.
  const auto hold = [&file](float& seconds, float bound, const char* name, bool& told) {
    if (!(seconds > bound)) return;
    if (!told)
      ReportContentError("%s: %s %g is past its bound of %g; %g is used", file.c_str(), name, seconds, bound,
                         bound);
    told = true;
    seconds = bound;
  };
  // One flag for each kind of time, with letterTold shared by all steps: two scenes with a
  // LetterCoeff of 3 are both cut to 1, but only the first is reported.
  bool skipTold = false, effectTold = false, letterTold = false;
  hold(timeToSkip, kMaxTimeToSkip, "TimeToSkip", skipTold);
  hold(effectTime, kMaxEffectTime, "EffectTime", effectTold);
  for (const PartInfoPtr& step : steps)
    hold(step->letterCoeff, PartInfo::kMaxLetterCoeff, "LetterCoeff", letterTold);
}
