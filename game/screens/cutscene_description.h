// The description of a cut-scene: "board.xml" of its folder under "res/pxs/",
// listing its steps in play order (scenes with their layers, particle systems
// and texts; letterbox bars; fades; waits; clears) and the cut-scene's music,
// effect time and skip time.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <string>
#include <vector>

#include "framework/gc_refable.h"
#include "game/screens/board_description.h"

// One step of a cut-scene. A scene keeps its layers in the board lists.
class PartInfo : public MEBoardInfo, public GCRefable, private boost::noncopyable {
 public:
  enum Kind : int {
    kBorderIn = 1,
    kBorderOut = 2,
    kTransitionIn = 3,
    kTransitionOut = 4,
    kScene = 5,
    kWait = 6,
    kClear = 7,
  };
  static constexpr float kDefaultLetterCoeff = 0.048f;
  // A text holds at most a second a byte (a long caption, half a minute).
  static constexpr float kMaxLetterCoeff = 1.0f;

  PartInfo(int stepKind, int stepId) : kind(stepKind), id(stepId) {}

  // The board lists, both text lists and the kind.
  void Clear() override;
  void AddAnima(const boost::intrusive_ptr<AnimaInfo>& anima) { animas.push_back(anima); }
  void AddPart(const BoardPart& part) { parts.push_back(part); }

  int kind;
  int id;
  std::vector<std::string> movingTexts;  // string-table keys until the player replaces them
  float letterCoeff = kDefaultLetterCoeff;  // seconds of hold per byte of a moving text
  std::string table;                     // recorded only
  std::vector<std::string> staticTexts;
};

using PartInfoPtr = boost::intrusive_ptr<PartInfo>;

class MoveInfo {
 public:
  static constexpr float kDefaultEffectTime = 1.0f;
  static constexpr float kDefaultTimeToSkip = 10.0f;
  // However its file asks, a cut-scene offers its skip within this time,
  // and its fades and bars take at most kMaxEffectTime each: a damaged
  // number must not hold the player in a cut-scene for good.
  static constexpr float kMaxTimeToSkip = 15.0f;
  static constexpr float kMaxEffectTime = 5.0f;

  MoveInfo() = default;
  virtual ~MoveInfo() = default;

  // Releases every step; the other fields keep their values.
  virtual void Clear();
  // Reads "board.xml" of the directory. False when the file cannot be opened
  // or an Anima is rejected (the steps read before it stay); a broken file
  // ends the reading with what was read, true. Times past their bounds are
  // held to them and told as content errors.
  virtual bool Read(const std::string& directory);

  std::vector<PartInfoPtr> steps;
  std::string music;
  std::string boardsColor;  // "White" or anything else (black)
  std::string fontColor;    // recorded only
  float effectTime = kDefaultEffectTime;
  float timeToSkip = kDefaultTimeToSkip;
  bool disableSkip = false;  // recorded only

 private:
  void HoldTimesToBounds(const std::string& file);
};
