/*
 * Turns an XML element's attributes into the fields of an AnimaInfo. Read parses the texts through
 * the attr_values helpers, maps the mode words to enum values, converts degrees to radians and, if
 * asked, scales board coordinates to the screen as its last step. It expects a fresh object:
 * numbers whose attributes are absent keep what the field held, so a second Read would scale such
 * leftovers again. PointOnCircle stands apart and uses none of this state.
 */
#include "game/app/anima_info.h"

#include <cmath>
#include <cstdint>

#include "framework/string_utils.h"
#include "framework/view_rect.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "platform/kd_attrib.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr double kQuarterTurn = 1.5707964;
constexpr int kBoardWidth = 1024;
constexpr int kBoardHeight = 768;

// Rounds half up, as the platform rounds.
float ScaleCoordinate(float value, int screen, int board) {
  return kdRoundf(static_cast<float>(screen) * value / static_cast<float>(board));
}

// Integer scaling truncated toward 0, in 64 bits so large texts cannot overflow.
int ScaleInt(int value, int screen, int board) {
  return static_cast<int>(static_cast<int64_t>(value) * screen / board);
}

// The match ignores case; an empty or unknown word falls back to kPlain.
int AnimationFromText(const std::string& text) {
  const std::string upper = Stage::StringToUpper(text);
  if (upper == "PINGPONG") return AnimaInfo::kPingPong;
  if (upper == "LOOPED") return AnimaInfo::kLooped;
  return AnimaInfo::kPlain;
}

int RotTypeFromText(const std::string& text) {
  const std::string upper = Stage::StringToUpper(text);
  if (upper == "CYCLE") return AnimaInfo::kRotCycle;
  if (upper == "BOUNCE") return AnimaInfo::kRotBounce;
  if (upper == "SIN") return AnimaInfo::kRotSine;
  return AnimaInfo::kRotNone;
}

}  // namespace

bool AnimaInfo::Read(const XMLElement& element, bool scaleToScreen, const std::string& directory) {
  const std::string& pathText = AttrText(element, "path");
  path = directory + pathText;
  name = PooledString(pathText);
  parent = PooledString(AttrText(element, "parent"));

  localPos = HasAttr(element, "local_pos");
  // Seeded with the current pos because the list parser stores only the values given: "5,6" sets x
  // and y and leaves z as it was.
  float position[3] = {pos.x, pos.y, pos.z};
  ParseFloatList(AttrText(element, "pos"), position, 3);
  pos = Vector3(position[0], position[1], position[2]);
  ParseFloatList(AttrText(element, "tiledist"), tiledist, 2);

  // Zeroed first because ParseInt leaves its output alone on bad text; the clamp then makes
  // absent, malformed, zero and negative counts all 1, so neither is ever below 1.
  rows = 0;
  cols = 0;
  ParseInt(AttrText(element, "rows"), &rows);
  ParseInt(AttrText(element, "cols"), &cols);
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;

  ParseFloat(AttrText(element, "fps"), &fps);
  ParseFloat(AttrText(element, "scale"), &scale);
  ParseFloatList(AttrText(element, "speed"), speed, 2);
  ParseIntList(AttrText(element, "rect"), rect, 4);
  add = HasAttr(element, "add");
  clip = HasAttr(element, "clip");

  // Needs fps parsed above; without a positive rate the animation text is ignored and the field
  // keeps its value.
  if (fps > 0.0f) animation = AnimationFromText(AttrText(element, "animation"));

  float degrees = 0.0f;
  ParseFloat(AttrText(element, "angle"), &degrees);
  angle = degrees * kDegreesToRadians;

  rotType = RotTypeFromText(AttrText(element, "rot_type"));
  ParseFloat(AttrText(element, "rot_period"), &rotPeriod);
  float sectorDegrees = 0.0f;
  ParseFloat(AttrText(element, "rot_sector"), &sectorDegrees);
  rotSector = sectorDegrees * kDegreesToRadians;
  ParseFloat(AttrText(element, "rot_phase"), &rotPhase);
  ParseFloatList(AttrText(element, "pivot"), pivot, 2);

  // An explicit name replaces the path text stored as the name earlier; an empty one does not.
  const std::string& nameText = AttrText(element, "name");
  if (!nameText.empty()) name = PooledString(nameText);

  ParseIntList(AttrText(element, "image_dummy"), imageDummy, 2);
  ParseIntList(AttrText(element, "rect_dummy"), rectDummy, 4);

  // pos.z, scale, imageDummy and rectDummy stay unscaled.
  if (scaleToScreen) {
    const int width = Stage::GetViewScreenWidth();
    const int height = Stage::GetViewScreenHeight();
    pos.x = ScaleCoordinate(pos.x, width, kBoardWidth);
    pos.y = ScaleCoordinate(pos.y, height, kBoardHeight);
    for (float* pair : {speed, tiledist, pivot}) {
      pair[0] = ScaleCoordinate(pair[0], width, kBoardWidth);
      pair[1] = ScaleCoordinate(pair[1], height, kBoardHeight);
    }
    // Truncates where pos rounds: on a screen 1280 wide, 3 becomes 3.75, stored as 3 here but as 4
    // in pos.x.
    rect[0] = ScaleInt(rect[0], width, kBoardWidth);
    rect[2] = ScaleInt(rect[2], width, kBoardWidth);
    rect[1] = ScaleInt(rect[1], height, kBoardHeight);
    rect[3] = ScaleInt(rect[3], height, kBoardHeight);
  }
  return true;
}

Vector3 PointOnCircle(const Vector3& center, int radius, float angle) {
  // The quarter turn moves angle 0 from the right to the top: with centre (100, 100) and radius
  // 50, angle 0 gives about (100, 50), and a quarter turn about (150, 100).
  const double a = static_cast<double>(angle) - kQuarterTurn;
  return Vector3(static_cast<float>(center.x + radius * std::cos(a)),
                 static_cast<float>(center.y + radius * std::sin(a)), center.z);
}
