// The timed actions of a level: entries that puzzle objects queue when one
// of their states names an action; each counts its delay down and, reaching
// 0, runs every action of its number once: particle switches, colour, move
// and turn changes of puzzle objects, and placed-animation switches. A fired
// entry stays until the objects it changed have finished; one such entry
// leaves per frame.
#pragma once

#include <string>
#include <vector>

#include "game/app/puzzle_desc.h"

class GameObjectPuzzle;

// What the actions act on (the level board; tests give their own).
class TimedActionTarget {
 public:
  virtual ~TimedActionTarget() = default;

  // live: every named particle system of that id switched on and started;
  // otherwise switched off.
  virtual void SwitchParticles(const std::string& id, bool live) = 0;
  virtual std::vector<GameObjectPuzzle*> ActionObjects() const = 0;
  // A placed animation's switch (its id names it).
  virtual void SwitchAnima(const ActionAnima& entry) = 0;
};

struct PendingAction {
  bool fired = false;
  std::string num;
  float remaining = 0.0f;  // seconds
};

class TimedActions {
 public:
  void Queue(const std::string& num, float delay) { pending.push_back({false, num, delay}); }
  bool IsPending(const std::string& num) const;
  // Every entry's time falls by seconds; those reaching 0 fire (the table
  // is the level's action list).
  void Update(float seconds, const std::vector<PuzzleAction>& table, TimedActionTarget& target);
  void Clear() { pending.clear(); }

  std::vector<PendingAction> pending;

 private:
  static void Run(const PuzzleAction& action, int index, TimedActionTarget& target);
  // The first fired entry that is done goes.
  void EraseOneDone(const std::vector<PuzzleAction>& table, const TimedActionTarget& target);
};
