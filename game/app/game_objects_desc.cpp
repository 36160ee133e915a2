/*
 * Turns the XML attributes of a level's objects, sounds, texts, links and visual mode into plain
 * records. Numbers mostly follow one pattern: the record already holds its default, and an
 * attribute that is missing or is no number leaves it, so the readers expect freshly made records.
 * Many switches count by being present, whatever their value. Texts are looked up by key while
 * reading, and object numbers run on from the caller's counter.
 */
#include "game/app/game_objects_desc.h"

#include <algorithm>
#include <string_view>

#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/level_info.h"

namespace {

// Must outlive every caller, since LookUpText returns a reference to it.
const std::string kNoText;

// A float attribute: a number replaces the value, anything else keeps it.
void ReadFloatAttr(const XMLElement& element, const char* name, float& value) {
  ParseFloat(AttrText(element, name), &value);
}

// A negative period becomes 0, and a missing one keeps the record's value, 0.8 in a new record.
void ReadFadePeriod(const XMLElement& element, const char* name, float& period) {
  ReadFloatAttr(element, name, period);
  period = std::max(0.0f, period);
}

}  // namespace

// The match is exact, so "left" is centred. So is a missing Align, although a new TextDesc starts
// with 0.
int32_t ParseAlign(const std::string& text) {
  if (text == "Left") return 0;
  if (text == "Right") return 1;
  if (text == "Justify") return 3;
  return 2;
}

int32_t ParseAnchor(const std::string& name) {
  struct Anchor {
    std::string_view name;
    int32_t flags;
  };
  // Each value joins an x flag with a y flag: "CB" is 0x20 for the centre plus 0x04 for the
  // bottom, 0x24.
  static constexpr Anchor kAnchors[] = {{"LT", 0x11}, {"RT", 0x41}, {"LB", 0x14}, {"RB", 0x44}, {"LC", 0x12},
                                        {"RC", 0x42}, {"CT", 0x21}, {"CB", 0x24}, {"CC", 0x22}};
  for (const Anchor& anchor : kAnchors) {
    if (anchor.name == name) return anchor.flags;
  }
  return kAnchorLeftTop;
}

// The result is a reference. The readers here copy it into the record at once, so the record does
// not depend on the table.
const std::string& LookUpText(const StringTable* table, const std::string& key) {
  if (table == nullptr) return kNoText;
  return table->Get(table->Find(key.c_str()));
}

GameAnimaInfo::GameAnimaInfo(const XMLElement& element)
    : id(AttrText(element, "id")), path(AttrText(element, "path")), obj(AttrText(element, "obj")) {
  ReadFloatAttr(element, "play_rate", playRate);
  // Presence alone sets activate and autodrop, so activate="0" still gives 1. Autoplay is the
  // reverse: on unless the value is exactly "NO".
  activate = HasAttr(element, "activate") ? 1 : 0;
  autoplay = AttrText(element, "autoplay") == "NO" ? 0 : 1;
  autodrop = HasAttr(element, "autodrop") ? 1 : 0;
}

void ReadObjectCommon(LevelInfo& level, const XMLElement& element, GameObjectDesc& desc, int32_t& counter) {
  desc.path = PooledString(AttrText(element, "path"));
  desc.fullPath = level.directory + desc.path.str();
  desc.mouseOverAnima = PooledString(AttrText(element, "AnimaMouseOver"));
  desc.invertLink = HasAttr(element, "invertlink") ? 1 : 0;
  desc.illumination = AttrText(element, "Illumination") == "True";
  // The particles are read only when Illumination is exactly "True"; otherwise PS is ignored.
  if (desc.illumination) desc.illuminationParticles = PooledString(AttrText(element, "PS"));
  desc.item = PooledString(AttrText(element, "item"));
  desc.itemCount = ParseIntOr(AttrText(element, "ItemCount"), 1);
  desc.cursor = PooledString(AttrText(element, "CursorID"));
  ReadFadePeriod(element, "FadeInPeriod", desc.fadeInPeriod);
  ReadFadePeriod(element, "FadeOutPeriod", desc.fadeOutPeriod);
  desc.applicableObj = PooledString(AttrText(element, "ApplicableObj"));
  // Advanced before use: a counter at 4 gives this object 5 and stays at 5 for the next record.
  desc.index = ++counter;
}

void ReadPopup(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc,
               const StringTable* table) {
  desc.popupKey = PooledString(AttrText(element, "popup"));
  desc.popupText = LookUpText(table, desc.popupKey.str());
  ReadFloatAttr(element, "PopupDelay", desc.popupDelay);
}

void ReadObjectSound(const XMLElement& element, GameObjectDesc& desc, uint32_t event, const char* eventName,
                     const char* defaultPath) {
  // The event name builds all four attribute names: "taken" reads sound_taken, sound_taken_delay,
  // sound_taken_looped and sound_taken_PanCoeff.
  const std::string prefix = std::string("sound_") + eventName;
  std::string path = AttrText(element, prefix);
  float delay = 0.0f;
  ReadFloatAttr(element, (prefix + "_delay").c_str(), delay);
  const bool looped = HasAttr(element, prefix + "_looped");
  float panCoeff = 0.0f;
  ReadFloatAttr(element, (prefix + "_PanCoeff").c_str(), panCoeff);
  // The default path stands in for a missing or empty one and keeps the delay, loop and pan given.
  // With no path at all, no record is added.
  if (path.empty() && defaultPath != nullptr) path = defaultPath;
  if (path.empty()) return;
  desc.sounds.push_back({event, path, looped, 0.0f, panCoeff, delay});
}

void ReadObjectSounds(LevelInfo& /*level*/, const XMLElement& element, GameObjectDesc& desc,
                      const DefaultSounds& defaults) {
  ReadObjectSound(element, desc, kSoundTaken, "taken", defaults.taken);
  ReadObjectSound(element, desc, kSoundDropped, "dropped", defaults.dropped);
  ReadObjectSound(element, desc, kSoundSolved, "solved", defaults.solved);
  ReadObjectSound(element, desc, kSoundSolved2, "solved2", nullptr);
  ReadObjectSound(element, desc, kSoundUntilSolved, "until_solved", nullptr);
  ReadObjectSound(element, desc, kSoundMouseOver, "mouse_over", nullptr);
  desc.musicOnSolve = AttrText(element, "music_solved");
}

void ReadTextDesc(LevelInfo& /*level*/, const XMLElement& element, TextDesc& text, const StringTable* table) {
  text.key = PooledString(AttrText(element, "Text"));
  text.font = PooledString(AttrText(element, "Font"));
  text.align = ParseAlign(AttrText(element, "Align"));
  // Channels the text does not give stay opaque black.
  int channels[4] = {0, 0, 0, 255};
  // Two numbers, 255 and 128, give red 255, green 128, blue 0 and alpha 255.
  ParseIntList(AttrText(element, "Color"), channels, 4);
  text.color = Color(channels[0], channels[1], channels[2], channels[3]);
  text.anchorName = AttrText(element, "RelativeWinPos");
  // Only a missing attribute is named "LT". An empty one keeps its empty name, though ParseAnchor
  // gives 0x11 for both.
  if (!HasAttr(element, "RelativeWinPos")) text.anchorName = "LT";
  text.anchor = ParseAnchor(text.anchorName);
  float pos[2] = {0.0f, 0.0f};
  ParseFloatList(AttrText(element, "Pos"), pos, 2);
  text.x = pos[0];
  text.y = pos[1];
  ReadFloatAttr(element, "WindowWidth", text.windowWidth);
  ReadFloatAttr(element, "Rotate", text.rotation);
  text.text = LookUpText(table, text.key.str());
}

void ReadVisualMode(LevelInfo& level, const XMLElement& element) {
  int channels[4] = {0, 0, 0, 0};
  // One number is enough to choose the colour, and the front image is then not read. Channels not
  // given are 0 here, alpha included, unlike a text's.
  if (ParseIntList(AttrText(element, "color"), channels, 4) > 0) {
    level.visualColorMode = 1;
    level.visualColor = Color(channels[0], channels[1], channels[2], channels[3]);
  } else {
    level.frontImage = PooledString(AttrText(element, "imgFront"));
  }
  // A missing Front_z keeps the level's value; one that is present but no number sets -100.
  if (HasAttr(element, "Front_z") && !ParseFloat(AttrText(element, "Front_z"), &level.frontZ)) {
    level.frontZ = -100.0f;
  }
  level.maskImage = PooledString(AttrText(element, "imgMask"));
  level.visualPath = PooledString(AttrText(element, "path"));
  level.visualSound = AttrText(element, "sound");
  level.visualModePresent = 1;
}

ObjectLink ReadObjectLink(const XMLElement& element, bool invertSection) {
  ObjectLink link;
  link.name = PooledString(element.value);
  link.link = PooledString(AttrText(element, "link"));
  // No delay attribute leaves kNoDelay, -10; one that is no number gives 0, and "1.5" gives 1.5.
  if (HasAttr(element, "delay")) {
    link.delay = 0.0f;
    ReadFloatAttr(element, "delay", link.delay);
  }
  // Each section reads just its own flag, by presence: "visible" has no effect in an invert
  // section, nor "invertlink" outside one.
  if (invertSection) {
    if (HasAttr(element, "invertlink")) link.flags |= ObjectLink::kInvertLink;
  } else if (HasAttr(element, "visible")) {
    link.flags |= ObjectLink::kVisible;
  }
  return link;
}
