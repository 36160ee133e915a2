// Character dialog files: the characters that appear, the speakers in the
// order they talk, and each speaker's texts and particle placements. Positions
// are written on the 1024x768 design board and read onto the logical screen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/level_board_file.h"

struct XMLElement;
class StringTable;

namespace GameDialog {

// Anchor of a text window: column bits (left, centre, right) and row bits (top, centre, bottom).
enum AnchorFlags : int {
  kAnchorTop = 0x01,
  kAnchorMiddle = 0x02,
  kAnchorBottom = 0x04,
  kAnchorLeft = 0x10,
  kAnchorCentre = 0x20,
  kAnchorRight = 0x40,
  kAnchorDefault = kAnchorLeft | kAnchorTop,
};

struct TextDesc {
  void Reset();

  std::string key;
  std::string text;  // resolved through the string tables, line breaks expanded
  float time = 0.0f;
  float pos[2] = {0.0f, 0.0f};
  float width = 0.0f;
  std::string image;
  bool particles = false;
  bool tutorial = false;
  int anchor = kAnchorDefault;
  std::string anchorName = "LT";
  int align = 2;
  Color colour{0, 0, 0, 255};
};

struct SpeakerDesc {
  void Reset();

  std::string id;
  float posStart[2] = {0.0f, 0.0f};
  float posTalk[2] = {0.0f, 0.0f};
  float posEnd[2] = {0.0f, 0.0f};
  Color colorStart{0, 0, 0, 255};
  Color colorTalk{0, 0, 0, 255};
  Color colorEnd{0, 0, 0, 255};
  float timeTransition = 0.0f;
  std::vector<PSystemPlacement> placements;
  std::vector<TextDesc> texts;
};

struct CharacterDesc {
  std::string id;
  std::string path;
  std::string complexObjFileName;  // read, not used
};

struct DialogDesc {
  // Back to an empty description.
  void Clear();

  std::string name;  // the path the file was loaded from
  std::string complexObjFileName;
  std::string checkObjectToBeAlive;
  bool dontDisableHint = false;
  bool disableAutoZoom = false;
  std::vector<SpeakerDesc> speakers;
  std::map<std::string, std::string> characters;  // id -> node path in the scene file
  bool fade = false;
  std::string fadeMask;  // recorded only
  float fadePos[2] = {0.0f, 0.0f};
};

// "LT", "CT", "RB" ...; anything else (lower case included) is kDefaultAnchor.
int ParseAnchor(const std::string& name);

// A Speaker element; false without an id.
bool ReadCharacter(SpeakerDesc& speaker, const XMLElement& element);
// A Character element; false without an id or a path.
bool ReadCharacterImage(CharacterDesc& character, const XMLElement& element);
// A Text element, its key looked up in the location's table (when there is
// one) and then in "STR_DIALOGS"; false without a text key.
bool ReadText(TextDesc& text, const XMLElement& element, const StringTable* locationStrings);

// Whether a text key of a dialog has a text: in the location's table (when
// there is one), else in "STR_DIALOGS".
bool DialogTextResolves(const std::string& key, const StringTable* locationStrings);

// Reads the dialog file at path. False when the file cannot be read or an
// element is rejected: the description is then left empty (never half read)
// and a content error names the file.
bool LoadDialogFile(DialogDesc& description, const std::string& path, const StringTable* locationStrings = nullptr);

}  // namespace GameDialog
