// The run-time object of a hidden-object level: a thing to find, a container,
// a key object with its parts, an object that takes a belt-pack item, a
// character... Its kind is the description's type word.
//
// States: 0 hidden (fades in once its link sources are found), 1 active (may
// be found), 2 found (plays its found sounds and fades out), 3 finished (gone
// from the scene). Every state change resets the fade clock.
//
// Key objects gather their parts (Simple objects) in slots, revealed a few
// at a time; a part is carried to its key and dropped on it. A container
// holds its contents in slots, and each content keeps its container as its
// first slot. A key whose parts are all found finds itself; a container
// closes once its contents are gone.
//
// Field names of the flags other parts use: "marked" is selected, "contained"
// is inContainer, "visible-bound" is visibleWhileHidden.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_psys.h"
#include "game/app/game_objects_desc.h"
#include "game/play/game_linkable.h"
#include "game/play/game_object.h"

class GameObjectNormal : public GameObject, public Sow::GameLinkable {
 public:
  enum State : int { kHidden = 0, kActive = 1, kFound = 2, kFinished = 3 };
  // indexInParent until the object is placed in a parent.
  static constexpr int kNoIndex = -10;

  // A part of a key object or a content of a container.
  struct ChildSlot {
    GameObjectNormal* child = nullptr;
    bool accessible = false;  // revealed, may be found
    float flight = 0.0f;      // seconds into the part's flight around the circle
  };

  GameObjectNormal() = default;
  ~GameObjectNormal() override = default;

  // State 1, the description kept (it must outlive the object), the anima and
  // board stored, the sound cues loaded, selected from "Sticked".
  void Init(GameObjectDesc* desc, BoardAnima* objectAnima, ObjectBoard* board);

  // Nothing when s is the state already; otherwise the clock restarts and the
  // entry of s runs (found: the "until_solved" loop stops and "solved" and
  // "solved2" sound, a key's next hidden part is revealed, a container finds
  // its children).
  void SetState(int s);
  // The found path, only from the states before found: a key object returns
  // the view to its home, the effect stops, the description's belt-pack item
  // is given at the object's position, state 2, then the application event
  // "animation finished" with the object's name.
  void OnFound();

  void Update(ObjectBoard* board, float dt) override;
  // The base hit test; a key object is also hit at its centre and on the
  // slots of its revealed parts.
  bool HitTest(const Stage::TPoint<int>& point) override;
  // Key objects only: i outside the parts tests the key's centre (plus its
  // offset, radius 60); a revealed part's slot tests the slot's images.
  bool HitKeySlot(int i, const Stage::TPoint<int>& point);
  // Key objects: where part i's slot sits on the circle as it is open now.
  Vector2 KeySlotPoint(int i);
  // Whether other, released at the pointer, belongs here: a part on its own
  // key's centre or slot; an applicable object named by a quest or
  // character object (or naming it).
  bool Matches(const GameObjectNormal& other, const Stage::TPoint<int>& pointer);
  // The glow pulse 0..255 at the board's clock: once every 10 seconds for
  // about 2, objects one second apart by their index.
  int Illumination(uint32_t boardMs, const GameObjectNormal* carried) const;
  // The container of an object that lies in one (its first slot), or null.
  GameObjectNormal* Container() const;
  // Every part of a key is found or finished (false without parts).
  bool AllPartsFound() const;
  // A container's frame on the board: its frame node's cel centred on the
  // node, or the container's own picture when it has no frame.
  Stage::TRect<int> ContainerFrameRect();
  // Whether the point lies on the frame's image (in the rectangle when the
  // frame has no image).
  bool IsOnContainerFrame(int x, int y);
  // The popup text; simple objects (key parts) have none. A key whose
  // circle shows gives the text (else the name) of the part whose slot is
  // under the board's pointer.
  const std::string& GetTooltipText() override;
  // "until_solved" only while active.
  void PlaySoundKind(int kind) override;
  // An "until_solved" cue is not restarted while it has an instance, a
  // "mouse_over" cue not while it still plays.
  void StartSoundCue(int index) override;

  void LinkTo(const ObjectLink& link, Sow::GameLinkable* target) override;
  // A link into this object: the largest delay is kept, the object waits
  // hidden for the source (active at once with "invertlink", here or in the
  // description) and "visible" draws it while hidden.
  void AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) override;
  // After a restore: an object whose link sources are all finished stops
  // waiting; active it is finished, hidden it is born, and its die or born
  // dialog is queued on the board (unless the player saw it before).
  void ApplyRestoredLinks(ObjectBoard* board);

  const std::string& GetName() const;
  // The name after its first "." (the whole name without one).
  std::string GetShortName() const;
  const GameObjectDesc* GetDescription() const { return description; }
  int GetKind() const { return description != nullptr ? description->kind : kObjectNone; }
  int GetState() const { return state; }
  // Active, no AnimaObj, a part only while its key can be found and its slot
  // is revealed, a contained object only through its container (viaParent)
  // or its first child, a container asked directly only with a findable
  // child. (The board's visible rectangle is not asked yet.)
  bool CanBeFound(bool viaParent) const;
  // For a simple object with a parent: its slot's accessible flag.
  bool IsAccessibleInParent() const;

  float FadeInFraction() const;
  float FadeOutFraction() const;
  // clock = clamp(clock + dt, 0, the period of the direction); true when the
  // fade-out is complete.
  bool AdvanceFade(float dt, bool fadingIn);

  GameObjectDesc* description = nullptr;
  std::vector<ChildSlot> children;
  GameObjectNormal* parent = nullptr;
  std::vector<GameObjectNormal*> waitList;
  float linkDelay = 0.0f;
  bool startsActive = false;
  int indexInParent = kNoIndex;
  bool selected = false;
  bool touched = false;
  bool hovered = false;
  bool underPointer = false;  // hit by the pointer at the last hover evaluation
  bool open = false;
  bool inContainer = false;
  bool visibleWhileHidden = false;
  bool lit = false;
  bool near = false;
  bool pinGlow = false;
  float circleHold = 0.0f;
  float openProgress = 0.0f;
  float glowDelayClock = 0.0f;
  float glowAlpha = 0.0f;
  int carriedAlpha = 255;
  bool foundEventSent = false;
  int state = kActive;
  Orix::SGxNodePtr trail;
  // Keys and characters under the pointer sparkle ("PS_KEY_OBJ_HINT").
  boost::intrusive_ptr<Orix::SGxPSys> pointerHint;

 private:
  // Every link source is found (state 2 or 3); true for an empty list.
  bool AreSourcesFound() const;
  // The board folder's "Dialogs/dialog_<short name><suffix>" (born or die).
  std::string DialogPath(const ObjectBoard& board, const char* suffix) const;
  void StartDialog(ObjectBoard* board, const char* suffix);
  // The picture's alpha (and the label's) from the visibility factor.
  void ShowWithFactor(float factor);
  // Entering active: a part born in the open container leaves it carried.
  void EnterActive();
  void UpdateGlow(float dt);
  // The sparkle of an object leaving the scene, half its size.
  void StartFinishEffect(ObjectBoard* board);
  // The key's circle, pin and part pictures follow the glow; revealed parts
  // fly onto their slots with a trail (game_object_key.cpp).
  void UpdateKeyLook(float dt);
  Orix::SGxSprite* PartNode(size_t part, int node);
  // A finished part goes to its picture's slot on its key's circle, where
  // its sparkle then shows.
  void MoveToSlotOnKey();
  static void PlacePartNode(Orix::SGxSprite* node, const Vector2& at, const Vector2& scale, float turn);
  void FollowWithTrail(const Vector2& at);
  void ReleaseTrail();
  // A container's glow pulses while it can be found; its frame and close
  // button show as far as it is open.
  void UpdateContainerLook();
  // A container that loses its last content closes and the view goes home.
  void CloseEmptyContainer();
};
