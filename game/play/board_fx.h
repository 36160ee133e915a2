// The effects object of a level board: it scripts the board's current mode
// (started, hidden-object play, puzzle, special puzzle, completed). The board
// hands it pointer events and the per-frame update, and the object may put
// another in its place through the board's counted reference.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gc_refable.h"
#include "game/play/hidden_object_play.h"
#include "game/play/hint_track.h"

namespace Orix {
class SGxVecGroup;
}
namespace Stage {
class Graphics;
}

namespace Orix {
class SGxVecGroup;
}

class BoardFX;
class GameObject;
class GameObjectNormal;
using BoardFXPtr = boost::intrusive_ptr<BoardFX>;

// What an effects object needs of the level board that holds it (the level
// board implements it; tests give a small fake).
class BoardFXHost {
 public:
  virtual ~BoardFXHost() = default;

  virtual int BoardKind() const = 0;
  virtual const std::string& BoardName() const = 0;
  virtual const std::string& BoardLocationName() const = 0;
  // The level folder, ending in "/".
  virtual const std::string& BoardDirectory() const = 0;
  // Replaces the board's effects object (counted: the new one is held first).
  virtual void SetEffects(const BoardFXPtr& effects) = 0;
  // The per-frame update of the board's objects and named particle systems.
  virtual void UpdateObjects(float seconds) = 0;
  virtual bool IsBeginDialogPending() const = 0;
  virtual void ClearBeginDialogPending() = 0;
  // Solved flag of a puzzle board.
  virtual bool IsSolved() const = 0;
  // The owning location's services.
  virtual bool StartDialog(const std::string& path, bool modal) = 0;
  // The same for a dialog the content may leave out (a level's begin or end
  // dialog): an absent file starts nothing and is not reported.
  virtual bool StartOptionalDialog(const std::string& path, bool modal) { return StartDialog(path, modal); }
  virtual bool IsModalDialogRunning() const = 0;
  // A dialog shows: running, or its last words fading out.
  virtual bool IsDialogShowing() const { return false; }
  virtual bool IsFirstLocation() const = 0;
  // The location's 0-based place among the game's locations (-1 unknown)
  // and the seconds spent in it.
  virtual int LocationIndex() const { return -1; }
  virtual float SecondsInLocation() const { return 0.0f; }
  virtual void ShowGoalAsMinigameHint() = 0;
  // The tutorial hand-off of the first location: finds the named object and
  // completes its found effects at once; false without such an object.
  virtual bool FinishObjectAtOnce(const std::string& qualifiedName) = 0;
  virtual void ShowTutorialCloseDialog() = 0;
  virtual void SetHintButtonDisabled(bool disabled) = 0;
  // Stops the level's ambient track, its objects' sounds and their music.
  virtual void StopLevel() = 0;
  virtual int BoardWidth() const = 0;
  // The closing of the game board: to the main menu, or the next scene.
  virtual void CloseGameBoard(bool toMainMenu) = 0;
  // A sound of the game's interface by its resource id ("SOUND_..."),
  // centred, once.
  virtual void PlayBoardSound(const std::string& id);

  // What the hidden-object rules see of a board; other boards have none of it.
  virtual std::vector<GameObjectNormal*> HiddenObjects() const { return {}; }
  // The names that must all be finished, and the seconds to wait after.
  virtual const std::vector<std::string>& WinList() const {
    static const std::vector<std::string> none;
    return none;
  }
  virtual float WinDelay() const { return 0.0f; }
  virtual bool IsBoardComplete() const { return false; }
  virtual void SetBoardComplete() {}
  // The pointer's scene point while it is over the board; false otherwise.
  virtual bool PointerOnBoard(int* /*x*/, int* /*y*/) const { return false; }
  // A penalty mark at a board point (the location keeps the marks).
  virtual void ShowPenaltyMark(float /*x*/, float /*y*/) {}
  // The location is done: its completion effect takes over.
  virtual void CompleteLocation() {}
  // The carried object and the open container (the same record the
  // board's objects see).
  virtual HiddenObjectPlay* PlayState() { return nullptr; }
  virtual Orix::SGxVecGroup* GetSceneGroup() const { return nullptr; }
  virtual uint32_t BoardTimeMs() const { return 0; }
  // The belt-pack item held on the pointer: its id ("" for none). Returning
  // it with n >= 0 puts it back in the belt pack, with n < 0 uses it up.
  virtual const std::string& HeldItemId() const { return NoHeldItem(); }
  virtual void ReturnHeldItem(int /*n*/) {}
  // Whether the pointer's last release lay over the belt pack.
  virtual bool IsOverBeltPack() const { return false; }
  // The location shows the named level or opens the named popup.
  virtual void GoToBoardByName(const std::string& /*name*/) {}
  // The running dialog is stepped on (skip with the flag).
  virtual void SkipDialog(bool /*flag*/) {}
  // The label shown for what lies under the pointer goes, and stays away
  // until the pointer moves or presses again (a carried object was used or
  // let go: what it named is gone).
  virtual void DismissLabel() {}
  // A tapped object in the level's tutorial entries.
  virtual void ObjectTapped(GameObjectNormal* /*object*/) {}
  // The navigation tutorial: pending, its step (0 off, 1 zoom in, 2 pan,
  // 3 zoom out); finishing it clears pending and marks it seen.
  virtual bool IsNavTutorialPending() const { return false; }
  virtual int NavStep() const { return 0; }
  virtual void SetNavStep(int /*step*/) {}
  virtual void FinishNavTutorial() {}


  // What the hints use of a board and its location.
  // Plays the level's placed animation of that name (qualified by the level's
  // name); false without one.
  virtual bool PlayLevelAnima(const std::string& /*name*/) { return false; }
  // Whether a level of that name is one of the location's popups.
  virtual bool IsLocationPopup(const std::string& /*level*/) const { return false; }
  virtual void FillHintButton() {}
  // The hint button refills as soon as no modal dialog runs.
  virtual void RefillHintButtonLater() {}
  // The layer hint effects go in: the first (over the objects) or the second.
  virtual Orix::SGxVecGroup* HintEffectLayer(bool /*first*/) const { return nullptr; }
  // Screen position of the belt-pack slot holding the item; false when none does.
  virtual bool BeltPackItemPosition(const std::string& /*id*/, float* /*x*/, float* /*y*/) const { return false; }

 protected:
  static const std::string& NoHeldItem() {
    static const std::string none;
    return none;
  }
};

class BoardFX : public GCRefable {
 public:
  enum Kind : unsigned { kStarted = 0, kNormal = 1, kPuzzle = 2, kSpPuzzle = 3, kCompleted = 4 };

  explicit BoardFX(BoardFXHost* board, unsigned kind = kStarted) : kind(kind), board(board) {}

  virtual void SetActive(bool on) { active = on; }
  virtual void Update(BoardFXHost& /*board*/, float /*seconds*/) {}
  virtual void Draw(BoardFXHost& /*board*/, Stage::Graphics* /*g*/) {}
  virtual void OnObjectTouched(BoardFXHost& /*board*/, GameObject* /*object*/) {}
  virtual void MouseMove(BoardFXHost& /*board*/) {}
  virtual void MouseDrag(BoardFXHost& host, int /*x*/, int /*y*/) {
    dragging = true;
    MouseMove(host);
  }
  virtual void MouseDown(BoardFXHost& /*board*/, int /*x*/, int /*y*/) { dragging = false; }
  virtual void MouseUp(BoardFXHost& /*board*/, int /*zero*/, int /*x*/, int /*y*/, int /*button*/) {}
  virtual void Reverse() {}
  // What the pointer carries in this mode is let go as the mode's own drop
  // does (with its "dropped" sound when the player let it go): the menu
  // opens, the focus goes, a hint moves the view, or it is let go over a
  // button of the heads-up display. False when nothing was carried.
  virtual bool LetGoOfCarried(BoardFXHost& /*board*/, bool /*withSound*/) { return false; }
  virtual float GetElapsed() const { return 0.0f; }
  virtual float GetDuration() const { return 0.0f; }
  virtual void Init(BoardFXHost& /*board*/) {}

  // topHovered with top set, else hovered.
  GameObject* ObjectUnderPointer(bool top) const { return top ? topHovered : hovered; }
  // Puts the object under the pointer (null: none) in topHovered and in
  // hovered: each is replaced when its dirty flag is set, when force is set,
  // or when both objects exist and the new one lies in front; an anima
  // object never becomes hovered (null does). The objects' hovered flags
  // follow. True when either changed.
  bool SetHover(GameObject* object, bool force);

  unsigned kind;
  PSCTrack track;
  bool endDialogStarted = false;
  bool dragging = false;
  bool skipNextRelease = false;
  BoardFXHost* board;
  float endCountdown = 0.0f;
  bool active = false;
  GameObject* hovered = nullptr;
  GameObject* topHovered = nullptr;
  bool topHoverDirty = true;
  bool hoverDirty = true;
  bool penaltyArmed = false;
};

// The level opens: the begin sound, the begin dialog and the first
// location's tutorial hand-off, then the mode of the board's kind takes over.
// It takes no pointer operation: until the hand-over a tap does nothing.
class BoardStartedFX : public BoardFX {
 public:
  // The mode: hidden-object play for kind 1; for kind 2 the special puzzle
  // when the level is named exactly "Storm_puzzle_door", else the puzzle;
  // none for other kinds.
  explicit BoardStartedFX(BoardFXHost* board);

  void SetActive(bool on) override;
  void Update(BoardFXHost& board, float seconds) override;
  void Draw(BoardFXHost& board, Stage::Graphics* g) override;
  void Reverse() override;
  void Init(BoardFXHost& board) override;
  float GetElapsed() const override { return elapsed; }
  float GetDuration() const override { return duration; }

  float elapsed = 0.0f;
  float duration = 1.0f;
  BoardFXPtr next;
};

// A finished board darkens with its caption, then the game board closes:
// to the main menu or on to the next scene, asked on every frame until the
// board has gone.
class BoardCompletedFX : public BoardFX {
 public:
  BoardCompletedFX(BoardFXHost* board, bool toMainMenu);

  void Update(BoardFXHost& board, float seconds) override;
  void Draw(BoardFXHost& board, Stage::Graphics* g) override;
  float GetElapsed() const override { return elapsed; }
  float GetDuration() const override { return duration; }
  // The darkness over the board, 0..255: full at half the time.
  int FadeAlpha() const;

  float elapsed = 0.0f;
  float duration = 3.0f;
  bool toMainMenu;
};
