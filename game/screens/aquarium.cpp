/*
 * Loads, spawns, moves and draws the fish of an aquarium. LoadDefinitions has to run before
 * SpawnFish, which skips fish whose id has no definition. Each update then goes through
 * Fish::Advance to the fish's current behaviour, which steps the frame, moves the fish where its
 * kind does so, and replaces itself when its step ends or the fish leaves its area. All random
 * draws share one sequence, so adding or reordering a draw changes every later one for the same
 * seed.
 */
#include "game/screens/aquarium.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/sgx/render.h"
#include "engine/sgx/sgx_context.h"
#include "framework/app_base.h"
#include "framework/cel_grid.h"
#include "game/app/content_errors.h"

namespace {

constexpr float kSpeedPerFps = 5.0f;
constexpr float kFpsChangePerSecond = 20.0f;

// A sheet's cells along one side, as the image keeps them (16 bits).
uint16_t CellsAlong(float count) {
  constexpr float kMost = std::numeric_limits<uint16_t>::max();
  // The negated test sends NaN to 1 as well, and the cap keeps the cast in range: 2.9 gives 2,
  // 70000 gives 65535.
  if (!(count >= 1.0f)) return 1;
  return static_cast<uint16_t>(std::min(count, kMost));
}

}  // namespace

uint32_t AquariumRandom::Next() {
  return (Advance() >> 16) & 0x7fffu;
}

bool AquariumRandom::NextBit17() {
  return ((Advance() >> 17) & 1u) != 0;
}

float AquariumRandom::Range(float lo, float hi) {
  // A draw of 16384 is one half, so Range(1.0, 1.5) then gives 1.25.
  return lo + (static_cast<float>(Next()) / 32768.0f) * (hi - lo);
}

int FishUpdater::ChooseNext() {
  float total = 0.0f;
  for (float w : weights) total += w;
  if (!(total > 0.0f)) return kSail;
  // Picks a point along the summed weights and subtracts them in turn until it falls below 0. With
  // the default weights (sum 4.3) a point of 2.0 becomes 1.2, 0.2 and then -1.3 at kSail. A kind
  // of weight 0 cannot be picked, since subtracting 0 never makes r negative.
  float r = AquariumRandom::Range(0.0f, total);
  for (int kind = 0; kind < kKindCount; ++kind) {
    r -= weights[kind];
    if (r < 0.0f) return kind;
  }
  return kSail;  // only when rounding left r at exactly 0
}

void FishUpdater::ResetWeights() {
  weights[kStay] = 0.8f;
  weights[kIdle] = 1.0f;
  weights[kSail] = 1.5f;
  weights[kTurn] = 1.0f;
}

void FishUpdater::SwitchTo(Fish& fish, int kind) {
  switch (kind) {
    case kStay: StartStay(fish); break;
    case kIdle: StartIdle(fish); break;
    case kTurn: StartTurn(fish); break;
    default: StartSail(fish); break;
  }
}

namespace {

// The step timer, and a new behaviour when the fish runs another kind.
template <class T>
void Start(Fish& fish, int kind, float minSeconds, float maxSeconds) {
  fish.stepDuration = AquariumRandom::Range(minSeconds, maxSeconds);
  fish.stepElapsed = 0.0f;
  // Choosing the running kind again only restarts the timer set above; the behaviour object and
  // the frame carry on without a jump.
  if (fish.behaviour && fish.behaviour->GetKind() == kind) return;
  // The constructor changes currentSheet, so the frame is wrapped after it, against the new
  // sheet's cell count.
  fish.behaviour = new T(fish);
  fish.WrapFrame();
}

}  // namespace

void FishUpdater::StartSail(Fish& fish) {
  Start<FishUpdaterSail>(fish, kSail, 1.0f, 1.5f);
}

void FishUpdater::StartStay(Fish& fish) {
  Start<FishUpdaterStay>(fish, kStay, 2.0f, 4.0f);
}

void FishUpdater::StartIdle(Fish& fish) {
  Start<FishUpdaterIdle>(fish, kIdle, 5.0f, 7.0f);
}

void FishUpdater::StartTurn(Fish& fish) {
  // The timer does not end a turn: FishUpdaterTurn::Update watches the frame instead.
  fish.stepDuration = std::numeric_limits<float>::epsilon();
  fish.stepElapsed = 0.0f;
  if (fish.behaviour && fish.behaviour->GetKind() == kTurn) return;
  fish.behaviour = new FishUpdaterTurn(fish);
  fish.frame = 0.0f;
}

bool FishUpdaterFrame::Update(Fish& fish, float seconds) {
  fish.frame += seconds * fish.fps;
  return false;
}

bool FishUpdaterChangePos::Update(Fish& fish, float seconds) {
  FishUpdaterFrame::Update(fish, seconds);
  fish.x += seconds * fish.vx;
  fish.y += seconds * fish.vy;
  const float left = static_cast<float>(fish.area.rect[0]);
  const float right = left + static_cast<float>(fish.area.rect[2]);
  // The direction counts as well as the side, so a fish that has just turned outside the edge can
  // swim back in without being turned again. Only left and right are tested.
  if ((fish.vx < 0.0f && fish.x < left) || (fish.vx > 0.0f && fish.x > right)) {
    SwitchTo(fish, kTurn);
    return true;
  }
  return false;
}

bool FishUpdaterChangeFps::Update(Fish& fish, float seconds) {
  const float target = TargetFps(fish);
  const float step = seconds * kFpsChangePerSecond;
  float fps = fish.fps;
  // The difference is truncated first, so less than one whole frame per second from the target
  // snaps to it: 3.9 towards 3 truncates to 0, which any positive step exceeds. Otherwise fps
  // moves by step without passing the target.
  if (step > std::fabs(std::trunc(fps - target))) {
    fps = target;
  } else if (fps < target) {
    fps = std::min(fps + step, target);
  } else {
    fps = std::max(std::max(fps - step, target), 0.0f);
  }
  // The speed follows fps, so this comes before the move below.
  fish.SetFps(fps);
  // Nothing more may run once a turn has begun: its tiny stepDuration would count as elapsed and
  // ChooseNext would replace the turn at once.
  if (FishUpdaterChangePos::Update(fish, seconds)) return true;
  fish.WrapFrame();
  fish.stepElapsed = std::min(fish.stepElapsed + seconds, fish.stepDuration);
  if (fish.stepElapsed >= fish.stepDuration) {
    SwitchTo(fish, ChooseNext());
    return true;
  }
  return false;
}

FishUpdaterStay::FishUpdaterStay(Fish& fish) {
  // A virtual call in the base constructor does not reach this override, so it is called again
  // here. With its own weight at 0, a stay is never followed directly by another.
  FishUpdaterStay::ResetWeights();
  fish.currentSheet = fish.definition.swimSheet.get();
}

void FishUpdaterStay::ResetWeights() {
  FishUpdater::ResetWeights();
  weights[kStay] = 0.0f;
}

FishUpdaterIdle::FishUpdaterIdle(Fish& fish) {
  fish.currentSheet = fish.definition.swimSheet.get();
}

float FishUpdaterIdle::TargetFps(const Fish& fish) const {
  // A definition of 12 fps idles at 3, and SetFps slows the swimming by the same factor.
  return fish.definition.fps * 0.25f;
}

FishUpdaterSail::FishUpdaterSail(Fish& fish) {
  fish.currentSheet = fish.definition.swimSheet.get();
}

float FishUpdaterSail::TargetFps(const Fish& fish) const {
  return fish.definition.fps;
}

FishUpdaterTurn::FishUpdaterTurn(Fish& fish) {
  FishUpdaterTurn::ResetWeights();
  fish.currentSheet = fish.definition.turnSheet.get();
  fish.frame = 0.0f;
  fish.SetFps(fish.definition.fps);
}

void FishUpdaterTurn::ResetWeights() {
  // Idle is the only kind with a weight, so every turn ends in idling.
  weights[kStay] = 0.0f;
  weights[kIdle] = 1.0f;
  weights[kSail] = 0.0f;
  weights[kTurn] = 0.0f;
}

bool FishUpdaterTurn::Update(Fish& fish, float seconds) {
  FishUpdaterFrame::Update(fish, seconds);
  // The frame is not wrapped during a turn, so it can reach the cell count and the sheet plays
  // once through. The fish does not move meanwhile, as this class steps only the frame.
  if (fish.frame < static_cast<float>(fish.CellCount(fish.definition.turnSheet.get()))) return false;
  // Facing and velocity flip together, because SetFps takes the sign of vx from facingRight.
  fish.facingRight = !fish.facingRight;
  fish.vx = -fish.vx;
  SwitchTo(fish, ChooseNext());
  return true;
}

Fish::Fish(const FishDefinition& fishDefinition, const AquariumArea& fishArea, const AquariumInfo* aquarium)
    : area(fishArea), definition(fishDefinition) {
  // The raw pointer stays valid because the fish keeps its own copy of the definition, which holds
  // references to both sheets.
  currentSheet = definition.swimSheet.get();
  x = static_cast<float>(area.rect[0]) + AquariumRandom::Range(0.0f, static_cast<float>(area.rect[2]));
  y = static_cast<float>(area.rect[1]) + AquariumRandom::Range(0.0f, static_cast<float>(area.rect[3]));
  z = AquariumRandom::Range(area.zMin, area.zMax);
  // Size falls with depth when fov is above 1: fov 2, z1 0 and z 1 give 0.5. With 0 as its first
  // argument, std::max also turns a NaN from pow into 0.
  scale = aquarium != nullptr ? std::max(0.0f, std::pow(aquarium->fov, -z - aquarium->z1)) : 1.0f;
  facingRight = !AquariumRandom::NextBit17();
  behaviour = new FishUpdaterSail(*this);
  // The first step lasts 0 to 2 seconds instead of the usual sailing time, which spreads out the
  // first changes of fish spawned together.
  stepDuration = AquariumRandom::Range(0.0f, 2.0f);
  stepElapsed = 0.0f;
}

void Fish::SetFps(float value) {
  fps = value;
  // At scale 0.5 and 12 fps the speed is 30 units per second.
  const float speed = scale * value * kSpeedPerFps;
  vx = facingRight ? speed : -speed;
}

int Fish::CellCount(const Stage::Image* sheet) const {
  if (sheet == nullptr) return 1;
  const int64_t cells = int64_t{sheet->rows} * sheet->columns;
  // The lower bound of 1 keeps WrapFrame from dividing by 0; the upper one matters because two
  // 16-bit sides can multiply past int.
  return static_cast<int>(std::clamp<int64_t>(cells, 1, std::numeric_limits<int>::max()));
}

void Fish::WrapFrame() {
  const float cells = static_cast<float>(CellCount(currentSheet));
  frame = std::fmod(frame, cells);
  // fmod keeps the sign of the frame, so a negative remainder is moved up by one round: -1 of 8
  // cells becomes 7.
  if (frame < 0.0f) frame += cells;
}

void Fish::Advance(float seconds) {
  // The behaviour may replace itself while it runs.
  boost::intrusive_ptr<FishUpdater> running = behaviour;
  if (running) running->Update(*this, seconds);
}

void Fish::Draw(Orix::Render& render, const Orix::SGxContext& context) {
  if (currentSheet == nullptr) return;
  const int cell = static_cast<int>(frame);
  render.DrawImageTransform(currentSheet, Vector2(context.pos.x, context.pos.y), 0.0f,
                            Vector2(facingRight ? scale : -scale, scale),
                            Stage::Image::GetCelRect(currentSheet, cell));
}

void FishManager::LoadDefinitions(const AquariumInfo* description) {
  RemoveAll();
  definitions_.clear();
  // The description is kept by pointer and read again by SpawnFish, so it must live at least that
  // long.
  description_ = description;
  if (description == nullptr) return;
  Stage::AppBase* app = Stage::AppBase::Get();
  auto load = [&](const std::string& path, float cols, float rows) -> boost::intrusive_ptr<Stage::Image> {
    const std::string picture = description->directory + path;
    Stage::Image* image = app != nullptr && !path.empty() ? app->GetImage(picture) : nullptr;
    std::string told;
    if (image != nullptr && !Stage::FitCelGrid(*image, CellsAlong(cols), CellsAlong(rows), &told)) {
      ReportContentError("%sboard.xml: the fish picture %s %s", description->directory.c_str(), picture.c_str(),
                         told.c_str());
    }
    return boost::intrusive_ptr<Stage::Image>(image, false);  // GetImage gave the reference
  };
  for (const auto& [id, info] : description->fishDefs) {
    FishDefinition& definition = definitions_[id];
    definition.swimSheet = load(info.path, info.cols, info.rows);
    definition.turnSheet = load(info.pathturn, info.colsturn, info.rowsturn);
    definition.fps = info.fps;
  }
}

void FishManager::SpawnFish() {
  if (description_ == nullptr) return;
  int32_t room = kMaxFish;
  bool told = false;
  for (const AquariumArea& area : description_->areas) {
    for (const auto& [id, count] : area.fish) {
      // A maximum below the minimum means the minimum.
      const int32_t min = count.min;
      const int32_t max = std::max(count.max, count.min);
      // The remainder runs from 0 to max - min - 1, so min 2 and max 5 give 2 to 4. Equal bounds
      // take the other branch, which avoids a remainder by 0.
      int32_t n = min == max ? min
                             : min + static_cast<int32_t>(AquariumRandom::Next() % static_cast<uint32_t>(max - min));
      auto it = definitions_.find(id);
      if (n <= 0 || it == definitions_.end()) continue;
      // The room is shared by all areas: if the first takes 200 fish and the next asks for 100, 56
      // are placed and later areas get none. The report is made once per spawn.
      if (n > room) {
        if (!told) {
          ReportContentError("%sboard.xml: the aquarium asks for more than %d fish; %d swim",
                             description_->directory.c_str(), kMaxFish, kMaxFish);
        }
        told = true;
        n = room;
      }
      room -= n;
      for (int32_t i = 0; i < n; ++i) Add(new Fish(it->second, area, description_));
    }
  }
}

void FishManager::Update(float seconds) {
  const std::vector<Orix::SGxNodePtr> fish = children;  // each held for its update
  for (const Orix::SGxNodePtr& node : fish)
    if (auto* one = dynamic_cast<Fish*>(node.get())) one->Advance(seconds);
}
