// A view mode of a level: the whole 1024 x 768 board is covered by an
// overlay (an image, or a flat colour) except for a window around a point,
// where the window image is drawn. It carries a decoration scene of its own
// (the animations and particle systems of a level board file) and an
// optional sound. The level board moves the window and shows it.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/color.h"
#include "framework/stage_rect.h"
#include "game/app/level_board_file.h"
#include "game/screens/board_anima.h"
#include "game/screens/board_anima_find.h"

namespace Stage {
struct Image;
}

class VisualMode : public Orix::SGxUserNode, public Sow::BoardAnimaFind, private boost::noncopyable {
 public:
  static constexpr float kSceneDepth = -1000.0f;

  // Image mode: the overlay image covers the board outside the window.
  VisualMode(const std::string& overlayImageId, const std::string& windowImageId, float depth,
             const std::string& boardDirectory, const std::string& soundName);
  // Colour mode: the colour covers the board outside the window.
  VisualMode(int r, int g, int b, int a, const std::string& windowImageId, float depth,
             const std::string& boardDirectory, const std::string& soundName);
  ~VisualMode() override;

  // The decoration of the level board file in the directory (none for "").
  void Load(const std::string& boardDirectory);
  // The sound "sounds/" + name of the sound manager; -1 for "" or a failure.
  void LoadSounds(const std::string& soundName);
  BoardAnima* FindAnima(const std::string& name) override;

  void Draw(Orix::Render& render, const Orix::SGxContext& context) override;
  // Sorted by its depth; it draws in the board's own coordinates.
  Vector3 GetOffset() override { return {0.0f, 0.0f, depth_}; }
  // The window's centre at the node's depth.
  Vector3 GetPosition() const { return {x, y, depth_}; }

  // The window's rectangle on the board as the drawing lays it out.
  Stage::TRect<int> WindowRect() const;
  // The parts of the board outside the window: left, above, right, below.
  std::vector<Stage::TRect<int>> Bands() const;

  Orix::SGxPosition* GetScene() const { return scene_.get(); }
  Orix::SGxVecGroup* GetGroup() const { return group_.get(); }
  size_t GetAnimaCount() const { return animas_.size(); }
  size_t GetParticleSystemCount() const { return particleSystems_.size(); }
  bool IsColourMode() const { return colourMode_; }
  int GetSound() const { return sound_; }

  float x;
  float y;
  bool windowShown = false;

 private:
  VisualMode(float depth, const std::string& windowImageId);

  boost::intrusive_ptr<Orix::SGxPosition> scene_;
  boost::intrusive_ptr<Stage::Image> overlay_;
  boost::intrusive_ptr<Stage::Image> window_;
  float depth_;
  LevelBoardInfo board_;  // the animations point into it
  std::vector<BoardAnimaPtr> animas_;
  std::vector<boost::intrusive_ptr<Orix::SGxPSys>> particleSystems_;
  boost::intrusive_ptr<Orix::SGxVecGroup> group_;
  bool colourMode_ = false;
  Color colour_{0, 0, 0, 255};
  int sound_ = -1;
};
