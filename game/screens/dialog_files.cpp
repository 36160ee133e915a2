/*
 * Reads a dialog file into a DialogDesc in one pass over its XML start tags. LoadDialogFile hands
 * each tag to ReadElement, which picks a branch by the path of the enclosing elements and the
 * tag's name. Texts and placements go to the last speaker read, so the order in the file matters,
 * and a Character must come before its Speakers. Positions are scaled to the logical screen and
 * text keys turned into texts on the way. A non-empty reason is the sign of failure, and a failed
 * file leaves the description cleared.
 */
#include "game/screens/dialog_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/resource_manager.h"
#include "engine/vfs/string_table.h"
#include "framework/listed_names.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/screen_size.h"
#include "game/app/settings.h"
#include "game/app/text_utils.h"
#include "game/screens/menus_widgets.h"

namespace GameDialog {
namespace {

// Design x and y onto the logical screen, floored.
void ScalePoint(float* point) {
  // On a screen 1280 wide, x = 101 gives 101 * 1280 / 1024 = 126.25, floored to 126.
  point[0] = std::floor(point[0] * static_cast<float>(ScreenSize::width) / ScreenSize::kDesignWidth);
  point[1] = std::floor(point[1] * static_cast<float>(ScreenSize::height) / ScreenSize::kDesignHeight);
}

void ReadPoint(const XMLElement& element, const char* name, float* point) {
  ParseFloatList(AttrText(element, name), point, 2);
  ScalePoint(point);
}

float ClampTime(float seconds) {
  return std::clamp(seconds, 0.0f, std::numeric_limits<float>::max());
}

Color ClampedColor(const int* channels) {
  auto c = [](int v) { return std::clamp(v, 0, 255); };
  return {c(channels[0]), c(channels[1]), c(channels[2]), c(channels[3])};
}

// The table to pass is the one the text came from, because the text is compared with that table's
// own entries for kEmptyKey and kNotFound.
bool IsUnresolved(const std::string& text, const StringTable& table) {
  return text.empty() || text == table.Get(StringTable::kEmptyKey) || text == table.Get(StringTable::kNotFound);
}

std::string LookUp(const StringTable& table, const std::string& key) {
  return table.Get(table.Find(key.c_str()));
}

// The location's table first, then "STR_DIALOGS"; without any table the key
// itself. Whether it resolved, in found.
std::string ResolveText(const std::string& key, const StringTable* locationStrings, bool* found = nullptr) {
  ResourceManager* resources = AppResources();
  std::shared_ptr<StringTable> dialogs = resources ? resources->GetStringTable("STR_DIALOGS") : nullptr;
  const StringTable* first = locationStrings ? locationStrings : dialogs.get();
  // With no table at all the key stands for itself and counts as found, so DialogTextResolves is
  // then true for it.
  if (found) *found = first == nullptr;
  if (!first) return key;
  std::string text = LookUp(*first, key);
  // Follows which table gave the text, since the final test needs that table's markers.
  const StringTable* last = first;
  if (IsUnresolved(text, *first) && dialogs) {
    text = LookUp(*dialogs, key);
    last = dialogs.get();
  }
  if (found) *found = !IsUnresolved(text, *last);
  return text;
}

}  // namespace

bool DialogTextResolves(const std::string& key, const StringTable* locationStrings) {
  bool found = false;
  ResolveText(key, locationStrings, &found);
  return found;
}

void TextDesc::Reset() {
  *this = TextDesc();
}

void SpeakerDesc::Reset() {
  *this = SpeakerDesc();
}

void DialogDesc::Clear() {
  *this = DialogDesc();
}

// The high hex digit is the column flag and the low one the row flag: "RB" is kAnchorRight |
// kAnchorBottom = 0x40 | 0x04 = 0x44.
int ParseAnchor(const std::string& name) {
  static const std::map<std::string, int> kAnchors = {
      {"LT", 0x11}, {"RT", 0x41}, {"LB", 0x14}, {"RB", 0x44}, {"LC", 0x12},
      {"RC", 0x42}, {"CT", 0x21}, {"CB", 0x24}, {"CC", 0x22},
  };
  auto it = kAnchors.find(name);
  return it != kAnchors.end() ? it->second : kAnchorDefault;
}

bool ReadCharacter(SpeakerDesc& speaker, const XMLElement& element) {
  speaker.id = AttrText(element, "id");
  if (speaker.id.empty()) return false;
  ReadPoint(element, "pos_start", speaker.posStart);
  ReadPoint(element, "pos_talk", speaker.posTalk);
  ReadPoint(element, "pos_end", speaker.posEnd);
  // One buffer for the three colours: what a colour leaves out keeps the one before.
  int channels[4] = {0, 0, 0, 255};
  // With color_start at 300 0 0 and no color_talk, both colours come out as 255 0 0 255: the
  // buffer keeps the 300, and each ClampedColor call clamps its own copy.
  ParseIntList(AttrText(element, "color_start"), channels, 4);
  speaker.colorStart = ClampedColor(channels);
  ParseIntList(AttrText(element, "color_talk"), channels, 4);
  speaker.colorTalk = ClampedColor(channels);
  ParseIntList(AttrText(element, "color_end"), channels, 4);
  speaker.colorEnd = ClampedColor(channels);
  float transition = 0.0f;
  ParseFloatList(AttrText(element, "time_transition"), &transition, 1);
  speaker.timeTransition = ClampTime(transition);
  return true;
}

bool ReadCharacterImage(CharacterDesc& character, const XMLElement& element) {
  character.id = AttrText(element, "id");
  character.path = AttrText(element, "path");
  character.complexObjFileName = AttrText(element, "ComplexObjFileName");
  return !character.id.empty() && !character.path.empty();
}

bool ReadText(TextDesc& text, const XMLElement& element, const StringTable* locationStrings) {
  text.key = AttrText(element, "text");
  if (text.key.empty()) return false;
  text.text = ResolveText(text.key, locationStrings);
  ExpandNewlines(text.text);
  float time = Settings.ShowDialogTime;
  // An absent attribute takes the default from Settings; a present one starts from 0, so the
  // default does not mix in.
  if (HasAttr(element, "time")) {
    time = 0.0f;
    ParseFloatList(AttrText(element, "time"), &time, 1);
  }
  text.time = ClampTime(time);
  ReadPoint(element, "pos", text.pos);
  // ScalePoint works on a pair, so the width travels as its x, with a 0 in the unused y.
  float width[2] = {0.0f, 0.0f};
  ParseFloatList(AttrText(element, "WindowWidth"), width, 1);
  ScalePoint(width);
  text.width = width[0];
  text.tutorial = HasAttr(element, "tutorial");
  text.particles = HasAttr(element, "particles");
  text.image = AttrText(element, "image");
  // Without the attribute anchorName keeps what it held, "LT" in a fresh TextDesc, and ParseAnchor
  // turns that into the default.
  if (HasAttr(element, "RelativeWinPos")) text.anchorName = AttrText(element, "RelativeWinPos");
  text.anchor = ParseAnchor(text.anchorName);
  const std::string& align = AttrText(element, "Align");
  text.align = align == "Left" ? 0 : align == "Right" ? 1 : align == "Justify" ? 3 : 2;
  if (HasAttr(element, "color")) {
    const Color& d = Settings.DefaultDialogTextColor;
    // Starting from the default colour lets a shorter list change only the channels it names.
    int channels[4] = {d.r, d.g, d.b, d.a};
    ParseIntList(AttrText(element, "color"), channels, 4);
    text.colour = ClampedColor(channels);
  } else {
    text.colour = Settings.DefaultDialogTextColor;
  }
  return true;
}

namespace {

// One element of the file; false rejects the file with the reason.
bool ReadElement(DialogDesc& description, const XMLElement& element, const StringTable* locationStrings,
                 ListedNames& characters, std::string& reason) {
  // The section is the path of the enclosing elements, empty for the root; a tag that matches no
  // branch is passed over and accepted.
  const std::string& parent = element.section.str();
  const std::string& name = element.value;
  if (parent.empty() && name == "Dialog") {
    description.complexObjFileName = AttrText(element, "ComplexObjFileName");
    if (HasAttr(element, "CheckObjectToBeAlive"))
      description.checkObjectToBeAlive = AttrText(element, "CheckObjectToBeAlive");
    description.dontDisableHint = HasAttr(element, "DontDisableHint");
    description.disableAutoZoom = HasAttr(element, "DisableAutoZoom");
  } else if (parent == "Dialog" && name == "Fade") {
    description.fade = true;
    if (HasAttr(element, "mask")) {
      description.fadeMask = AttrText(element, "mask");
      ParseFloatList(AttrText(element, "pos"), description.fadePos, 2);
    }
  } else if (parent == "Dialog" && name == "Character") {
    CharacterDesc character;
    if (!ReadCharacterImage(character, element)) {
      reason = "a Character without id or path";
      return false;
    }
    // Speakers find their character by its id.
    if (characters.First(character.id)) description.characters.emplace(character.id, character.path);
  } else if (parent == "Dialog" && name == "Speaker") {
    SpeakerDesc speaker;
    // ReadCharacter must run first: it fills the id that the lookup and the message use. The
    // lookup sees just the Characters read so far, so one declared further down does not count.
    if (!ReadCharacter(speaker, element) || !description.characters.count(speaker.id)) {
      reason = "a Speaker without a declared Character (\"" + speaker.id + "\")";
      return false;
    }
    description.speakers.push_back(std::move(speaker));
  } else if (parent == "Dialog/Speaker" && name == "Text") {
    TextDesc text;
    if (!ReadText(text, element, locationStrings) || description.speakers.empty()) {
      reason = "a Text without a text key";
      return false;
    }
    // The enclosing Speaker was stored at its own start tag, so the last speaker is the one this
    // text belongs to.
    description.speakers.back().texts.push_back(std::move(text));
  } else if (parent == "Dialog/Speaker" && name == "PSystem") {
    PSystemPlacement placement;
    if (!PSystemPlacement::Read(placement, element.attributes) || description.speakers.empty()) {
      reason = "a PSystem that does not read";
      return false;
    }
    description.speakers.back().placements.push_back(std::move(placement));
  }
  return true;
}

}  // namespace

bool LoadDialogFile(DialogDesc& description, const std::string& path, const StringTable* locationStrings) {
  description.Clear();
  XMLParser parser;
  if (!parser.OpenFile(path)) {
    ReportContentError("dialog file \"%s\" cannot be opened", path.c_str());
    return false;
  }
  description.name = path;
  XMLElement element;
  std::string reason;
  bool rootRead = false;
  ListedNames characters(path, "Character");
  while (parser.NextElement(element)) {
    if (element.kind != XMLElement::kStart) continue;
    if (element.section.empty() && element.value == "Dialog") rootRead = true;
    // A rejected element always sets reason, which ends the reading here and keeps the later
    // checks from replacing it.
    if (!ReadElement(description, element, locationStrings, characters, reason)) break;
  }
  if (reason.empty() && parser.HasFailed()) reason = "broken XML (" + parser.GetErrorText() + ")";
  // Cut at the end of a tag, the speakers after the cut are missing.
  if (reason.empty() && parser.EndedInsideElement())
    reason = "broken XML (" + std::string(XMLParser::kUnexpectedEndOfFile) + ")";
  if (reason.empty() && !rootRead) reason = "no Dialog element";
  if (reason.empty()) return true;
  ReportContentError("dialog file \"%s\" rejected: %s", path.c_str(), reason.c_str());
  // Drops the name and the elements read before the fault, so a caller cannot run half a dialog.
  description.Clear();
  return false;
}

}  // namespace GameDialog
