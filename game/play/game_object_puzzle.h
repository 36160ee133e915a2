// The run-time object of a puzzle level: a place (changes state when
// clicked, when pieces are mounted or applied on it, or when a tangram is
// laid), a platform element (a piece the player drags) or an anima
// (decoration and the magnet cursor), with its move, turn and colour
// animations. Puzzle objects link to others but accept no links.
//
// Fields the puzzle mode needs and the description does not give are kept
// here, once: placed, revealed, disabled, the under-pointer flag and the
// start position; the accepted names and the action names are read from the
// description's states.
//
// Entering a state may change other places' states, which enter theirs in
// turn: content whose changes run in a circle is stopped at a fixed depth,
// reported as a content error.
#pragma once

#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/puzzle_desc.h"
#include "game/play/game_linkable.h"
#include "game/play/game_object.h"

struct PuzzleObjectSaveState;
class PuzzleHost;

class GameObjectPuzzle : public GameObject, public Sow::GameLinkable {
 public:
  enum Enabled : int { kDisabled = 0, kEnabled = 1, kWaiting = 2 };

  GameObjectPuzzle() = default;
  ~GameObjectPuzzle() override = default;

  // The description kept (it must outlive the object), the anima and board
  // stored, the sound cues loaded (their kinds are state-entry indexes).
  void Init(PuzzleObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board);
  void Update(ObjectBoard* board, float dt) override;
  // Carried (a piece or the magnet), it goes where the host's pointer is:
  // once a frame, and at each move of the pointer before the move is judged.
  void FollowPointer(PuzzleHost* host);
  void LinkTo(const ObjectLink& link, Sow::GameLinkable* target) override;

  const std::string& GetName() const;
  int Kind() const { return description != nullptr ? description->puzzleKind : 0; }
  int PlaceType() const { return description != nullptr ? description->placeType : 0; }
  bool IsPlace() const { return Kind() == PuzzleObjectDesc::kPlace; }
  bool IsPiece() const { return Kind() == PuzzleObjectDesc::kPlatformElement; }
  bool IsRight() const { return description != nullptr && description->right != 0; }
  bool IsLocked() const { return description != nullptr && description->locked != 0; }
  // The names a place takes: every name of its states' lists and its
  // element paths.
  bool Accepts(const std::string& name) const;
  // Every action number its states name (the mode waits while one is queued).
  std::vector<std::string> ActionNames() const;

  // Moves and turns; see the easing modes in the .cpp.
  void MoveTo(float x, float y, float z, float duration, bool relative, int ease);
  void RotateTo(int angle, float duration, bool relative, int ease);
  void ColorTo(const Color& color, float duration);
  // The base hit test on the lower half of the anima's rectangle, no mask.
  bool HitTestLowerHalf(const Stage::TPoint<int>& point);
  // A carried point kept inside the board (and its frame's margins) and away
  // from the corners.
  Vector2 ClampDragPosition(float x, float y, const PuzzleHost& host);

  // The rule of the object's kind for one event ("click", "right", "bad",
  // "tangram", a piece's name or "").
  void OnEvent(const std::string& event, PuzzleHost& host);
  // Applies the entry of the current state.
  void EnterState(PuzzleHost& host) { EnterState(host, 0); }

  void SaveState(PuzzleObjectSaveState& record) const;
  void RestoreState(const PuzzleObjectSaveState& record, PuzzleHost& host);

  // How deep place changes may chain before the content counts as circular.
  static constexpr int kMaxChangeDepth = 32;

  int enabled = kDisabled;
  PuzzleObjectDesc* description = nullptr;
  GameObjectPuzzle* mountedOn = nullptr;
  std::vector<GameObjectPuzzle*> waitFor;
  std::vector<std::string> collected;
  int state = 0;
  bool placedLook = false;
  float colourRate[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // per second
  float colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  Color colourTarget;
  bool colouring = false;
  bool rotating = false;
  float rotTarget = 0.0f;  // degrees
  float rotStart = 0.0f;
  float rotSpan = 0.0f;
  int rotDirection = 1;
  float rotDuration = 0.0f;
  int rotEase = 0;
  float rotClock = 0.0f;
  Vector3 moveDelta;
  Vector3 moveTarget;
  Vector3 moveStart;
  float moveDuration = 0.0f;
  float moveClock = 0.0f;
  int moveEase = 0;
  bool moving = false;
  int animTag = -1;
  int savedWords[3] = {0, 0, 0};  // only saved and restored
  bool savedFlag = false;         // only saved and restored
  Vector2 grabOffset;
  float magnetAlpha = 0.0f;
  float magnetSpeed = 250.0f;  // alpha per second

  // What the puzzle mode keeps per object.
  bool placed = false;    // a piece lies on a place, or a place holds one
  bool revealed = false;  // the magnet uncovered it
  bool disabled = false;  // one of its disabling actions ran
  bool underPointer = false;
  Vector3 startPos;  // where a returned piece goes
  int actionIndex = -1;  // the timed action that last changed its look

 private:
  void EnterState(PuzzleHost& host, int depth);
  void ApplyPlaceChanges(const PlaceState& entry, PuzzleHost& host, int depth);
  void OnPlaceEvent(const std::string& event, PuzzleHost& host);
  // The collected names are the start of a longer "apply" list.
  bool CouldStillMatch() const;
  void UpdateAnimations(float dt);
  void UpdatePieceLook(PuzzleHost* host);
};

// The first puzzle object of the host with that name, or null.
GameObjectPuzzle* FindPuzzleObject(const PuzzleHost& host, const std::string& name);
