// The steps of a cut-scene's timeline. Each step owns a group of its own,
// hangs it under a parent node while it runs and advances with the frame
// time until it reports that it is done. A scene shows its layers with its
// texts; fades and letterbox bars drive an overlay; waits and clears are
// markers the player reads without starting them.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <string>

#include "engine/sgx/sgx_node.h"
#include "framework/gc_refable.h"
#include "game/screens/cutscene_texts.h"
#include "game/screens/screen_overlays.h"

class FX : public GCRefable {
 public:
  explicit FX(Orix::SGxNode* parent);
  ~FX() override;
  FX(const FX&) = delete;
  FX& operator=(const FX&) = delete;

  // Advances by dt seconds; true when done.
  virtual bool Update(float dt) = 0;
  // Adds the step's group to the parent's children (with a parent that is a group).
  virtual void Attach();
  // Removes every occurrence of the step's group from the parent's children.
  virtual void Detach();
  // A tap forwarded by the player.
  virtual void Skip() {}
  virtual bool HasNoMoreText() { return false; }

  // Detaches from the parent it had first.
  void SetParent(Orix::SGxNode* parent);
  Orix::SGxNode* GetParent() const { return parent_.get(); }
  Orix::SGxVecGroup* GetGroup() const { return group_.get(); }

 private:
  Orix::SGxVecGroup* ParentGroup() const;

  Orix::SGxNodePtr parent_;
  boost::intrusive_ptr<Orix::SGxVecGroup> group_;
};

using FXPtr = boost::intrusive_ptr<FX>;

class SceneFX : public FX {
 public:
  explicit SceneFX(Orix::SGxNode* parent);
  ~SceneFX() override;

  // The static text is updated (it never ends); the moving text's end is the scene's.
  bool Update(float dt) override;
  void Skip() override { moveText_->Skip(); }
  bool HasNoMoreText() override { return moveText_->IsQueueEmpty(); }

  Orix::SGxVecGroup* GetParticleSystems() const { return particleSystems_.get(); }
  Orix::SGxVecGroup* GetAnimas() const { return animas_.get(); }
  MoveText& GetMoveText() { return *moveText_; }
  StaticText& GetStaticText() { return *staticText_; }

 private:
  boost::intrusive_ptr<Orix::SGxVecGroup> particleSystems_;
  boost::intrusive_ptr<Orix::SGxVecGroup> animas_;
  std::unique_ptr<MoveText> moveText_;
  std::unique_ptr<StaticText> staticText_;
};

class WaitFX : public FX {
 public:
  using FX::FX;
  bool Update(float) override { return true; }
};

class ClearFX : public FX {
 public:
  using FX::FX;
  bool Update(float) override { return true; }
};

// A step that drives an overlay built in its own group, started forward or
// backward; done when the overlay's run has ended.
template <class Overlay>
class OverlayFX : public FX {
 public:
  OverlayFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent, bool forward)
      : FX(parent), overlay_(std::make_unique<Overlay>(GetGroup(), colourName, fadeTime)) {
    if (forward) {
      overlay_->StartForward();
    } else {
      overlay_->StartBackward();
    }
  }
  bool Update(float dt) override { return overlay_->Update(dt); }
  Overlay& GetOverlay() { return *overlay_; }

 private:
  std::unique_ptr<Overlay> overlay_;
};

// A full-board fade: "in" covers the board with the colour, "out" uncovers it.
using TransitionFX = OverlayFX<Transition>;

class TransitionInFX : public TransitionFX {
 public:
  static constexpr const char* kDefaultColour = "Black";
  TransitionInFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
      : TransitionFX(fadeTime, colourName, parent, true) {}
  TransitionInFX(float fadeTime, Orix::SGxNode* parent) : TransitionInFX(fadeTime, kDefaultColour, parent) {}
};

class TransitionOutFX : public TransitionFX {
 public:
  TransitionOutFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
      : TransitionFX(fadeTime, colourName, parent, false) {}
};

// Letterbox bars: "in" (StartFX) closes them in, "out" (EndFX) opens them.
using BorderFX = OverlayFX<Borders>;

class StartFX : public BorderFX {
 public:
  StartFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
      : BorderFX(fadeTime, colourName, parent, true) {}
};

class EndFX : public BorderFX {
 public:
  EndFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
      : BorderFX(fadeTime, colourName, parent, false) {}
};
