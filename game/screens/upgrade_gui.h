// The game board's decoration panel: a frame of four border images around the
// screen, from the skins of "res/guis/Skins.xml", with diamond slots on it.
// Diamonds found in the levels are collected into the slots of the skin being
// collected; the collection is kept in the player profile.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/gc_refable.h"
#include "framework/image.h"
#include "framework/stage_rect.h"
#include "game/screens/pauseable.h"

class CUpgradeGUI : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>, public GCRefable, public Pauseable {
 public:
  enum DiamondState : int {
    kNotCollected = 0,
    kCollectedShown = 1,  // collected while its skin is shown: starts at the pick point
    kInPlace = 3,
    kRemoved = 7,
    kOfCompleteSkin = 8,
    kRestoredSet = 9,
  };
  static constexpr const char* kSkinsFile = "res/guis/Skins.xml";
  static constexpr const char* kDiamondScene = "res/objs/UpgradeGUI/Diamonds.obj.xml";
  static constexpr float kRestoreTimer = 3.0f;
  static constexpr float kFlySpeed = 200.0f;

  struct Diamond {
    int slotX = 0;
    int slotY = 0;
    Orix::SGxNodePtr scene;
    float x = 0.0f;
    float y = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    float dirX = 0.0f;  // toward the centre, for a restored complete set
    float dirY = 0.0f;
    int state = kNotCollected;
    bool placed = false;
  };
  struct Skin {
    std::string name;
    boost::intrusive_ptr<Stage::Image> diamond;
    boost::intrusive_ptr<Stage::Image> borders[4];  // left, right, top, bottom
    std::vector<Diamond> diamonds;
  };
  struct BorderSprite {
    int kind = 0;  // 0 left, 1 top, 2 right, 3 bottom
    Stage::Image* image = nullptr;
    int x = 0;
    int y = 0;
    Stage::TRect<int> source;
  };

  CUpgradeGUI();
  ~CUpgradeGUI() override;

  // Reads the skins file, then restores the collection from the current profile.
  void LoadSkins(const std::string& file = kSkinsFile);
  // A diamond found at a board point.
  void PickDiamond(float x, float y);
  void CompleteSet();
  void RemoveDiamonds();
  void SaveToProfile() const;

  bool IsPointVisible(int, int) override { return false; }
  // A diamond picked while its skin shows flies from where it was found to
  // its slot at kFlySpeed and is in place once there.
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;

  const std::vector<Skin>& GetSkins() const { return skins_; }
  int GetShownSkin() const { return shown_; }
  int GetSelectedSkin() const { return selected_; }
  int GetCollected() const { return collected_; }
  int GetDisplayed() const { return displayed_; }
  bool IsComplete() const { return complete_; }
  float GetTimer() const { return timer_; }
  const std::vector<BorderSprite>& GetBorders() const { return borders_; }

 private:
  bool ValidSkin(int index) const { return index >= 0 && index < static_cast<int>(skins_.size()); }
  void ReadSkins(const std::string& file);
  void Restore();
  void BuildFrame();
  void SetUpScene(Diamond& diamond, bool hideSecond);
  // The diamond's look by its state: "Diamond1" marks the slot, "Diamond2"
  // is the collected stone, shown where the diamond is.
  static void ShowDiamond(Diamond& diamond);
  void PickAt(float screenX, float screenY);

  std::vector<Skin> skins_;
  int shown_ = -1;
  int selected_ = -1;
  int savedSkinOverride_ = -1;  // never changed
  int collected_ = 0;
  int displayed_ = 0;
  float timer_ = 0.0f;
  bool complete_ = false;
  std::vector<BorderSprite> borders_;
  boost::intrusive_ptr<Orix::SGxVecGroup> scene_;
};
