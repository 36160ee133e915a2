// The run-time object of a puzzle level: a place (changes state when
// clicked, when pieces are mounted or applied on it, or when a tangram is
// laid), a platform element (a piece the player drags) or an anima
// (decoration and the magnet cursor), with its move, turn and colour
// animations. Puzzle objects link to others but accept no links.
//
// Built so far: the fields, Init and LinkTo; the update only runs the sound
// cues. The rules and animations come with the puzzle rules.
#pragma once

#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/puzzle_desc.h"
#include "game/play/game_linkable.h"
#include "game/play/game_object.h"

class GameObjectPuzzle : public GameObject, public Sow::GameLinkable {
 public:
  enum Enabled : int { kDisabled = 0, kEnabled = 1, kWaiting = 2 };

  GameObjectPuzzle() = default;
  ~GameObjectPuzzle() override = default;

  // The description kept (it must outlive the object), the anima and board
  // stored, the sound cues loaded (their kinds are state-entry indexes).
  void Init(PuzzleObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board);
  void Update(ObjectBoard* board, float dt) override;
  void LinkTo(const ObjectLink& link, Sow::GameLinkable* target) override;

  const std::string& GetName() const;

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
  int moveEase = 0;
  bool moving = false;
  int animTag = -1;
  int savedWords[3] = {0, 0, 0};  // only saved and restored
  bool savedFlag = false;         // only saved and restored
  Vector2 grabOffset;
  float magnetAlpha = 0.0f;
  float magnetSpeed = 250.0f;  // alpha per second
};
