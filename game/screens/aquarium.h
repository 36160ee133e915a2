// The aquarium of a level board: fish drawn as cells of sprite sheets that
// swim left and right inside rectangular areas of the painted scene, idle,
// stay, turn back and choose their next behaviour at random. The behaviours
// are small objects the fish switch between; all randomness comes from one
// generator private to the aquarium.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <cstdint>
#include <map>

#include "engine/sgx/sgx_node.h"
#include "framework/gc_refable.h"
#include "framework/image.h"
#include "game/app/level_board_file.h"

// A 32-bit linear congruential generator, seeded with 7 when the program
// starts and never again by the game (tests seed it to replay spawns).
class AquariumRandom {
 public:
  static constexpr uint32_t kStartSeed = 7;
  static void Seed(uint32_t seed) { state_ = seed; }
  // Bits 16 to 30 of the next state.
  static uint32_t Next();
  // Whether bit 17 of the next state is set.
  static bool NextBit17();
  // lo + (r / 32768) x (hi - lo).
  static float Range(float lo, float hi);

 private:
  static uint32_t Advance() { return state_ = state_ * 214013u + 2531011u; }
  inline static uint32_t state_ = kStartSeed;
};

struct FishDefinition {
  boost::intrusive_ptr<Stage::Image> swimSheet;
  boost::intrusive_ptr<Stage::Image> turnSheet;
  float fps = 0.0f;
};

class Fish;

class FishUpdater : public GCRefable {
 public:
  enum Kind : int { kNone = -1, kStay = 0, kIdle = 1, kSail = 2, kTurn = 3, kKindCount = 4 };

  FishUpdater() { FishUpdater::ResetWeights(); }
  // True when the fish changed behaviour.
  virtual bool Update(Fish& fish, float seconds) = 0;
  virtual int GetKind() const { return kNone; }
  // A kind drawn by the weights; Sail when they add up to nothing.
  virtual int ChooseNext();
  virtual void ResetWeights();
  virtual void SwitchTo(Fish& fish, int kind);
  virtual void StartSail(Fish& fish);
  virtual void StartStay(Fish& fish);
  virtual void StartTurn(Fish& fish);
  virtual void StartIdle(Fish& fish);

  float weights[kKindCount];
};

class FishUpdaterFrame : public FishUpdater {
 public:
  bool Update(Fish& fish, float seconds) override;
};

class FishUpdaterChangePos : public FishUpdaterFrame {
 public:
  // Frame, then move; true when the fish left its area and turns.
  bool Update(Fish& fish, float seconds) override;
};

class FishUpdaterChangeFps : public FishUpdaterChangePos {
 public:
  bool Update(Fish& fish, float seconds) override;
  virtual float TargetFps(const Fish& fish) const = 0;
};

class FishUpdaterStay : public FishUpdaterChangeFps {
 public:
  explicit FishUpdaterStay(Fish& fish);
  int GetKind() const override { return kStay; }
  void ResetWeights() override;
  float TargetFps(const Fish&) const override { return 1.0f; }
};

class FishUpdaterIdle : public FishUpdaterChangeFps {
 public:
  explicit FishUpdaterIdle(Fish& fish);
  int GetKind() const override { return kIdle; }
  float TargetFps(const Fish& fish) const override;
};

class FishUpdaterSail : public FishUpdaterChangeFps {
 public:
  explicit FishUpdaterSail(Fish& fish);
  int GetKind() const override { return kSail; }
  float TargetFps(const Fish& fish) const override;
};

class FishUpdaterTurn : public FishUpdaterFrame {
 public:
  explicit FishUpdaterTurn(Fish& fish);
  int GetKind() const override { return kTurn; }
  void ResetWeights() override;
  bool Update(Fish& fish, float seconds) override;
};

class Fish : public Orix::SGxUserNode {
 public:
  // A new fish somewhere in the area, sailing.
  Fish(const FishDefinition& definition, const AquariumArea& area, const AquariumInfo* aquarium);

  void Draw(Orix::Render& render, const Orix::SGxContext& context) override;
  // The manager moves the fish; the draw pass's own update leaves it be.
  void Update(float) override {}
  // The behaviour's step.
  void Advance(float seconds);
  Vector3 GetOffset() override { return {x, y, z}; }
  float GetDepth() const { return z; }

  // fps and the matching speed along the facing.
  void SetFps(float value);
  // The frame into [0, cells of the current sheet).
  void WrapFrame();
  int CellCount(const Stage::Image* sheet) const;

  boost::intrusive_ptr<FishUpdater> behaviour;
  float stepDuration = 0.0f;
  float stepElapsed = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float scale = 1.0f;
  float fps = 0.0f;
  Stage::Image* currentSheet = nullptr;  // one of the definition's
  float frame = 0.0f;
  bool facingRight = false;
  float vx = 0.0f;
  float vy = 0.0f;
  AquariumArea area;
  FishDefinition definition;
};

class FishManager : public Orix::SGxVecGroup, private boost::noncopyable {
 public:
  // Fish one aquarium may hold, whatever counts its board file asks for: a
  // tank holds a handful, and each fish is a node updated and drawn every frame.
  static constexpr int32_t kMaxFish = 256;

  FishManager() = default;

  // Clears the fish and definitions and loads the sheets of the description
  // (null: no aquarium), relative to its folder.
  void LoadDefinitions(const AquariumInfo* description);
  // Places the fish of every area, at most kMaxFish in all (a content error
  // says so when the areas ask for more).
  void SpawnFish();
  void Update(float seconds);

  const std::map<int32_t, FishDefinition>& GetDefinitions() const { return definitions_; }

 private:
  const AquariumInfo* description_ = nullptr;
  std::map<int32_t, FishDefinition> definitions_;
};
