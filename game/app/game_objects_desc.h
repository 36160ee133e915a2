// The description records of a level's game objects, read from its
// "gameobjects.xml": the record every object kind shares, its event sounds,
// text window and links, and the readers of the attributes all kinds share.
// The level board later builds the run-time objects from these records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/level_board_file.h"
#include "game/app/string_pool.h"

struct XMLElement;
class StringTable;
struct LevelInfo;

enum ObjectKind : int32_t {
  kObjectNone = -1,
  kSimple = 0,
  kKeyObj = 1,
  kContObj = 2,
  kFreeObj = 3,
  kAnimaObj = 4,
  kJumpObj = 5,
  kAppObj = 6,
  kApplicableObj = 7,
  kQuestObj = 8,
  kCharacterObj = 9,
  kGUIObj = 10,
};

// Event numbers of object sounds.
enum SoundEvent : uint32_t {
  kSoundTaken = 0,
  kSoundDropped = 1,
  kSoundSolved = 2,
  kSoundSolved2 = 3,
  kSoundUntilSolved = 4,
  kSoundMouseOver = 5,
};

struct SoundDesc {
  uint32_t event = 0;
  std::string path;  // relative to the sounds folder
  bool looped = false;
  float pan = 0.0f;  // computed when the level is built
  float panCoeff = 0.0f;
  float delay = 0.0f;  // seconds
};

// Anchor flags of a window position: L 0x10, C 0x20, R 0x40 for x with
// T 0x01, C 0x02, B 0x04 for y.
constexpr int32_t kAnchorLeftTop = 0x11;

struct TextDesc {
  PooledString key;
  std::string text;  // the key's text in the level's string table
  PooledString font;
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;
  float windowWidth = 0.0f;
  int32_t anchor = kAnchorLeftTop;
  std::string anchorName = "LT";
  int32_t align = 0;
  Color color{0, 0, 0, 255};
};

struct ObjectLink {
  enum Flags : uint8_t { kInvertLink = 1, kVisible = 2 };
  static constexpr float kNoDelay = -10.0f;

  PooledString name;
  PooledString link;  // the other object
  uint8_t flags = 0;
  float delay = kNoDelay;  // seconds
};

struct ContainerChild {
  PooledString container;
  PooledString child;
};

struct GameObjectDesc {
  int32_t index = -1;    // running number in the file, shared with puzzle records
  std::string fullPath;  // level directory + path
  PooledString path;
  DialogList clickDialogs;
  DialogList wrongDialogs;
  // An "ObjClick_id" or "ObjWrong_id" that names no list of the level ("":
  // none, or it names one); a wrong item's list then falls back to the default.
  std::string unknownClickList;
  std::string unknownWrongList;
  std::string musicOnSolve;
  std::vector<SoundDesc> sounds;
  PooledString mouseOverAnima;
  bool illumination = false;
  PooledString illuminationParticles;
  PooledString item;
  int32_t itemCount = 1;
  PooledString cursor;
  int32_t priority = 0;
  TextDesc text;
  PooledString applicableObj;
  PooledString popupKey;  // the "popup" key, kept for the check of what content names
  std::string popupText;
  float popupDelay = -1.0f;  // seconds; -1 until the settings give one
  int32_t kind = kObjectNone;
  // Kind-specific tail.
  int32_t angle = 30;
  float offset[2] = {0.0f, 0.0f};
  float step = 0.71f;
  int32_t rad = 103;
  int32_t accessiblePieces = -1;
  PooledString targetLevel;
  uint8_t showHintOnce = 0;
  uint8_t locking = 0;
  float containerPos[3] = {-1.0f, -1.0f, -1.0f};
  uint8_t autoClose = 1;
  uint8_t autoDestroyEmpty = 0;
  uint8_t sticked = 0;
  uint8_t invertLink = 0;
  uint8_t allPieces = 0;
  // The description indices of a key's Simple pieces (indices rather than
  // pointers: level descriptors are copied as values).
  std::vector<int32_t> pieces;
  int32_t keyIndex = -1;  // in a Simple: its key's description index
  float fadeInPeriod = 0.8f;
  float fadeOutPeriod = 0.8f;
};

// One "Anima.Container" placement of a level.
struct GameAnimaInfo {
  explicit GameAnimaInfo(const XMLElement& element);

  PooledString id;
  PooledString path;  // container file without ".xml", or "!ref:" + an earlier id
  PooledString obj;
  float playRate = 1.0f;
  uint8_t activate = 0;
  uint8_t autoplay = 1;
  uint8_t autodrop = 0;
};

// The kind's default sound paths of taken, dropped and solved ("" for none).
struct DefaultSounds {
  const char* taken;
  const char* dropped;
  const char* solved;
};

// 0 Left, 1 Right, 3 Justify, anything else 2 (centred).
int32_t ParseAlign(const std::string& text);
// Anchor flags of a name such as "LT" or "CB"; empty or unknown gives left-top.
int32_t ParseAnchor(const std::string& name);
// The key's text in the table; a level without a table reads every key as "".
const std::string& LookUpText(const StringTable* table, const std::string& key);

// The shared attributes; last sets the index from the advanced counter.
void ReadObjectCommon(LevelInfo& level, const XMLElement& element, GameObjectDesc& desc, int32_t& counter);
void ReadPopup(LevelInfo& level, const XMLElement& element, GameObjectDesc& desc, const StringTable* table);
void ReadObjectSounds(LevelInfo& level, const XMLElement& element, GameObjectDesc& desc,
                      const DefaultSounds& defaults);
void ReadObjectSound(const XMLElement& element, GameObjectDesc& desc, uint32_t event, const char* eventName,
                     const char* defaultPath);
void ReadTextDesc(LevelInfo& level, const XMLElement& element, TextDesc& text, const StringTable* table);
void ReadVisualMode(LevelInfo& level, const XMLElement& element);
// One child of "Link" (visible flag) or "PS_Link" (invert flag).
ObjectLink ReadObjectLink(const XMLElement& element, bool invertSection);
