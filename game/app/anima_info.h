// The description of a placed animation (an "Anima" element of boards,
// cut-scene parts and menus), read once and then only read by the code that
// builds scene nodes from it; and the point-on-a-circle helper of circular
// layouts.
#pragma once

#include <string>

#include "engine/vector.h"
#include "framework/gc_refable.h"
#include "game/app/string_pool.h"

struct XMLElement;

class AnimaInfo : public GCRefable {
 public:
  enum Animation { kPlain = 1, kLooped = 2, kPingPong = 3 };
  enum RotType { kRotNone = 0, kRotCycle = 1, kRotBounce = 2, kRotSine = 3 };

  AnimaInfo() = default;
  ~AnimaInfo() override = default;

  // Fills the fields from the element's attributes; directory ends in "/".
  // With scaleToScreen, board coordinates (1024 x 768) become logical screen
  // coordinates. Always true.
  virtual bool Read(const XMLElement& element, bool scaleToScreen, const std::string& directory);

  PooledString name;
  std::string path;
  std::string file;  // the content file the description was read from, for what is told of it
  PooledString parent;
  Vector3 pos;
  float angle = 0.0f;  // radians
  int rows = 1;
  int cols = 1;
  float fps = 0.0f;
  float scale = 1.0f;
  float speed[2] = {0.0f, 0.0f};
  int rect[4] = {0, 0, 0, 0};  // x, y, width, height
  float tiledist[2] = {0.0f, 0.0f};
  bool add = false;
  bool localPos = false;
  bool clip = false;
  int animation = kPlain;
  float rotSector = 0.0f;  // radians
  float rotPhase = 0.0f;
  int rotType = kRotNone;
  float rotPeriod = 0.0f;
  float pivot[2] = {0.0f, 0.0f};
  int imageDummy[2] = {0, 0};
  int rectDummy[4] = {0, 0, 0, 0};
};

// The point at angle (radians) on the circle: angle 0 is straight above the
// centre (screen y grows downwards) and angles grow clockwise.
Vector3 PointOnCircle(const Vector3& center, int radius, float angle);
