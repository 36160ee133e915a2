// The base of a level's run-time objects (hidden objects, puzzle objects):
// the owner board, the board anima every position and size query goes
// through, the extra scene nodes keyed by number, the sound cues of the
// description's event sounds, the object's own music, the hit test and the
// node-building operations the level board uses to build an object's look.
//
// Objects are held by pointer and never copied: a copy would share the sound
// instances its cues are playing.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/vector.h"
#include "framework/color.h"
#include "framework/stage_rect.h"
#include "game/screens/board_anima.h"
#include "game/screens/music_manager.h"

namespace Stage {
class SoundInstance;
struct Image;
}  // namespace Stage

struct GameObjectDesc;
struct SoundDesc;
struct TextDesc;
class ObjectBoard;

// One event sound of an object: asked to play, it waits for its delay, then
// sounds through the application.
struct SoundCue {
  int kind = 0;      // the SoundDesc event number (puzzle objects: a state index)
  int soundId = -1;  // in the application's sound manager; -1 none
  float delay = 0.0f;
  bool pending = false;
  Stage::SoundInstance* instance = nullptr;  // the playing instance, or none
  SoundDesc* record = nullptr;               // looped flag and pan
};

// The shared empty text that the objects' text queries answer with.
const std::string& EmptyObjectText();

// An extra scene node of an object, with its number.
struct ObjectNode {
  int id = 0;
  boost::intrusive_ptr<Orix::SGxSprite> node;
};

class GameObject {
 public:
  // Side of the square around a tested point of IsPieceAtHome.
  static constexpr int kHomeSquare = 6;
  // The depth SetPos places an object at.
  static constexpr float kDefaultDepth = 15.0f;

  GameObject();
  virtual ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  virtual void Update(ObjectBoard* board, float dt) = 0;
  // The anima's rectangle must meet the square of the touch slop around the
  // point; then a dummy size pair of the anima decides alone, else the mask
  // bit under the point (when the anima has a mask), else the fade clock
  // (never hit while negative).
  virtual bool HitTest(const Stage::TPoint<int>& point);
  virtual const std::string& GetTooltipText();
  // Starts the first cue of the kind; nothing without one.
  virtual void PlaySoundKind(int kind);
  // A cue with a delay left becomes pending (UpdateSoundCues starts it);
  // otherwise it plays now, replacing its instance.
  virtual void StartSoundCue(int index);

  // Stores anima and owner and gives the anima's sprite the colour parameter
  // (255, 255, 255, 0) that the kinds animate.
  void Init(BoardAnima* anima, ObjectBoard* board);
  // One cue per event sound of the description with a path, in order; the
  // description's records get the cue's pan (from the object's current x)
  // and "until_solved" forces their looped flag. Also the "music_solved"
  // track. Call after Init.
  void LoadSounds(GameObjectDesc& description);
  // Once a frame before anything else of the object: stopped instances are
  // released, and at most one pending cue whose delay ran out starts.
  void UpdateSoundCues(float dt);
  void StopSoundKind(int kind);
  void StopAllSounds();
  // StopAllSounds, then the cues' sounds leave the sound manager.
  void ReleaseSounds();
  void StopMusic();

  // Positions and sizes, all through the anima (board pixels).
  Stage::TRect<int> GetBounds();
  Vector3 GetGlobalPos();
  Vector2 GetPos();
  float GetDepth();
  void SetGlobalPos(float x, float y, float z);
  void SetPos(float x, float y);
  void SetPos3(float x, float y, float z);
  void SetDepth(float z);
  // The first node of that number, or null.
  Orix::SGxSprite* FindNode(int id);
  // A 6 x 6 square centred on point meets the image's cel rectangle centred
  // on the origin; false without an image.
  static bool IsPieceAtHome(Stage::Image* image, const Vector2& point);

  // The node-building operations of the level board. Each node gets a
  // colour parameter, joins the node list under its number and is added to
  // the object's group.
  // The text label (a GameDialog::CTextNode) at (x, y, z), white with alpha 0.
  void AddTextNode(int id, const TextDesc& text, float x, float y, float z);
  // A sprite of the image (a reference is taken) at (x, y, z) with colour
  // (255, 255, 255, alpha), scaled when the scale is not about 1.
  void AddSprite(int id, Stage::Image* image, float x, float y, float z, int alpha, float scaleX,
                 float scaleY);
  // The frame around an opened container: the image gives its size, the
  // eight "IMAGE_GUI_CONTAINER_BORDER_*" images draw it; white with alpha 0.
  void AddContainerFrame(int id, Stage::Image* image, float x, float y, float z);

  BoardAnima* GetAnima() const { return anima.get(); }
  Orix::SGxVecGroup* GetGroup() const { return group.get(); }
  const std::vector<SoundCue>& GetSoundCues() const { return soundCues; }

  bool carried = false;
  MusicTrackPtr musicTrack;
  ObjectBoard* owner = nullptr;
  std::vector<SoundCue> soundCues;
  float clock = 0.0f;  // seconds since the last state change
  BoardAnimaPtr anima;
  Orix::SGxNodePtr effect;
  boost::intrusive_ptr<Orix::SGxVecGroup> group;
  std::vector<ObjectNode> nodes;
  // The animation the object plays while hovered (its description's
  // "AnimaMouseOver" placed animation), bound by the level; none without one.
  // A closing level stops it.
  boost::intrusive_ptr<Orix::AnimaControl> animaControl;

 protected:
  // Plays the cue now through the application, replacing its instance.
  void PlayCue(SoundCue& cue);

 private:
  void AddNode(int id, Orix::SGxSprite* node, const Color& color);
};
