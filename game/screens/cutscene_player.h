// The cut-scene player: reads a cut-scene's description, turns its steps
// into timeline steps, puts the scene texts through the cut-scene string
// table and runs the steps batch by batch (a Wait is the barrier between
// batches, a Clear takes away what is shown) under a parent node its owner
// gives it. A tap fades the current text out early, or, as a skip to the
// end, fades the whole cut-scene to black in a second and ends it.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <deque>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "framework/gc_refable.h"
#include "framework/more_games.h"
#include "game/screens/cutscene_description.h"
#include "game/screens/cutscene_steps.h"

namespace Orix {
class SGxPSys;
struct particle_system_definition;
}  // namespace Orix

class AnimaInfo;

// What the player needs of the application; the default one is the running
// GameApp (tests give their own).
class CutSceneHost {
 public:
  virtual ~CutSceneHost() = default;
  virtual const Orix::particle_system_definition* ParticleSystem(const std::string& id) = 0;
  // The scene node of a scene's layer, which stands still while *pauseCounter
  // is above 0; null when it cannot be shown.
  virtual Orix::SGxNode* AnimaNode(const AnimaInfo& anima, int* pauseCounter) = 0;
};

CutSceneHost& DefaultCutSceneHost();

class ME : public GCRefable {
 public:
  enum State : int { kPlaying = 0, kSkipRequested = 1, kClosing = 2 };
  static constexpr const char* kStringTableFile = "res/strings/Paralaxes.str.xml";
  static constexpr float kSkipFadeTime = 1.0f;

  struct MovingPart {
    float speedX;
    float speedY;
    boost::intrusive_ptr<Orix::SGxPSys> node;
  };
  struct QueuedStep {
    FXPtr step;
    int kind;
  };

  // Reads the description of the directory and builds the queue; a
  // directory without a description leaves the player empty.
  explicit ME(const std::string& path, CutSceneHost& host = DefaultCutSceneHost());
  ~ME() override;
  ME(const ME&) = delete;
  ME& operator=(const ME&) = delete;

  virtual void Clear();
  // dt in seconds; true when the cut-scene has ended.
  virtual bool Update(float dt);
  virtual void Load(MoveInfo& description);

  // Hangs the scene group under the parent as its only child; with
  // hideOthers the parent's children come back on Detach.
  void Attach(Orix::SGxVecGroup* parent, bool hideOthers);
  void Detach();
  bool IsAttached() const { return parent_ != nullptr; }
  // A tap: with toEnd a skip of the whole cut-scene (true when accepted),
  // otherwise the running scene fades its current text out.
  bool Skip(bool toEnd);
  bool IsLastScene();
  bool IsLastText();
  void Pause(bool paused);

  const std::string& GetMusicFile() const { return musicFile_; }
  const MoveInfo& GetDescription() const { return description_; }
  // The directory held a description that was read.
  bool IsDescribed() const { return described_; }
  int GetState() const { return state_; }
  int GetPauseCount() const { return pauseCounter_; }
  Orix::SGxVecGroup* GetSceneGroup() const { return sceneGroup_.get(); }
  const std::vector<FXPtr>& GetRunningSteps() const { return running_; }
  const std::deque<QueuedStep>& GetQueue() const { return queue_; }
  const std::vector<MovingPart>& GetMovingParts() const { return movingParts_; }

 private:
  static FXPtr BuildStep(const PartInfo& part, const MoveInfo& description);
  void FillScene(SceneFX& scene, const PartInfo& part);
  void ReleaseRunning();
  void StartStep(const FXPtr& step);

  CutSceneHost& host_;
  int state_ = kPlaying;
  std::string musicFile_;
  MoreGamesCloseWatch panelWatch_;
  bool lastScene_ = false;
  std::vector<MovingPart> movingParts_;
  boost::intrusive_ptr<Orix::SGxVecGroup> sceneGroup_;
  boost::intrusive_ptr<Orix::SGxVecGroup> parent_;
  std::vector<Orix::SGxNodePtr> savedChildren_;
  std::vector<FXPtr> running_;
  std::deque<QueuedStep> queue_;
  int pauseCounter_ = 0;
  MoveInfo description_;
  bool described_ = false;
};

using MEPtr = boost::intrusive_ptr<ME>;
