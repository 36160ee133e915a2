/*
 * Turns presses, releases and frames into changes on the puzzle host's objects, then closes the
 * level once they are solved. A press that lifts a piece sets skipNextRelease, so the release of
 * that press leaves it on the pointer and a later release lays it down. MouseUp raises
 * penaltyArmed, helpers that take effect lower it, and the mark shows if it is still up at the
 * end. What is carried is known only from the objects' own flags. Init has to run before input,
 * because it finds the magnet and sets the level flags that the other methods branch on.
 */
#include "game/play/board_puzzle_fx.h"

#include <cmath>
#include <limits>

#include "game/app/game_trace.h"
#include "game/app/puzzle_desc.h"
#include "game/app/screen_size.h"
#include "game/play/board_normal_fx.h"
#include "game/play/game_object_puzzle.h"
#include "game/play/object_board.h"
#include "game/play/puzzle_host.h"
#include "framework/widget_manager.h"

namespace {

constexpr char kMagnetName[] = "cursor_magnet";
constexpr char kClosingDialog[] = "Dialogs/dialog_end.xml";
// Share of the magnet's height taken off its y to get the test point: with a height of 100 the
// point lies 70 units from the position.
constexpr float kMagnetRaise = 0.7f;
// Pick-up prefers the smaller depth, so a placed piece goes just below its place's depth: a place
// at 10 puts the piece at 9.5.
constexpr float kPlacedDepthOffset = 0.5f;

// Null when the board is not a puzzle host; callers test for it before using the result.
PuzzleHost* AsPuzzleHost(BoardFXHost& board) {
  return dynamic_cast<PuzzleHost*>(&board);
}

// Both switches must agree. A click place set to kWaiting by MouseDown fails here just as a
// disabled one does.
bool Usable(const GameObjectPuzzle& object) {
  return object.enabled == GameObjectPuzzle::kEnabled && !object.disabled;
}

bool Hits(GameObjectPuzzle& object, int x, int y) {
  return object.HitTest(Stage::TPoint<int>(x, y));
}

// Halves in float so odd sizes keep their half: x 10 with width 5 gives 12.5.
Vector2 BoundsCentre(GameObjectPuzzle& object) {
  const Stage::TRect<int> bounds = object.GetBounds();
  return {static_cast<float>(bounds.x) + static_cast<float>(bounds.width) / 2.0f,
          static_cast<float>(bounds.y) + static_cast<float>(bounds.height) / 2.0f};
}

float DistanceTo(const Vector2& a, float x, float y) {
  return std::hypot(a.x - x, a.y - y);
}

// The first match is enough, because MouseDown and MouseUp lift a piece only while no other piece
// is carried.
GameObjectPuzzle* CarriedPiece(const PuzzleHost& host) {
  for (GameObjectPuzzle* object : host.PuzzleObjects()) {
    if (object->IsPiece() && object->carried) return object;
  }
  return nullptr;
}

// One queued action is enough to block the whole place; MouseUp then drops the release.
bool AnyActionPending(const PuzzleHost& host, const GameObjectPuzzle& place) {
  for (const std::string& num : place.ActionNames()) {
    if (host.IsActionPending(num)) return true;
  }
  return false;
}

// The first platform that lists the piece wins; with null, PickUpAt has no lock to check.
const PlatformInfo* PlatformOf(const PuzzleHost& host, const std::string& piece) {
  for (const PlatformInfo& platform : host.Platforms()) {
    for (const PooledString& element : platform.elementPaths) {
      if (element.str() == piece) return &platform;
    }
  }
  return nullptr;
}

}  // namespace

void BoardPuzzleFX::TracePiece(const GameObjectPuzzle& piece, const std::string& what) const {
  if (!GameTraceOn()) return;
  const std::string level = board != nullptr ? board->BoardName() : std::string();
  GameTrace("piece: %s.%s %s", level.c_str(), piece.GetName().c_str(), what.c_str());
}

void BoardPuzzleFX::Init(BoardFXHost& board) {
  PuzzleHost* host = AsPuzzleHost(board);
  if (host == nullptr) return;
  // Stays null in a level without this object, and that null is what switches the magnet rules off
  // everywhere else.
  magnet = FindPuzzleObject(*host, kMagnetName);
  const std::string& name = board.BoardName();
  isWidowmere = name == "WidowmerePuzzle";
  isRings = name == "rings";
  isMuseum = name == "Museum_puzzle";
  isKobrasek = name == "KobrasekPuzzle";
  // waterPhase starts false, so this first flip makes it true and queues the numOn actions.
  if (isMuseum) FlipWater(*host);
  if (!isMuseum && !isKobrasek) return;
  for (const PuzzleAction& action : host->Actions()) {
    const std::string& num = action.num.str();
    const bool water = num.find("anim_water_") != std::string::npos;
    // Only actions with one of the two name parts are started here, each with its own delay; the
    // rest wait for events.
    if (!water && num.find("ventil_open") == std::string::npos) continue;
    host->QueueAction(num, action.delay);
    // The empty test must come before front(), which is undefined on an empty list.
    if (water && !action.images.empty()) {
      if (GameObjectPuzzle* object = FindPuzzleObject(*host, action.images.front().path.str()))
        object->ColorTo(Color(255, 255, 255, 0), 0.0f);
    }
  }
}

// Toggles the phase, restarts its timer and queues the matching side of every pointer-over entry.
// Update calls it again when the phase has run out, so 0.3 seconds on alternate with 15 seconds
// off.
void BoardPuzzleFX::FlipWater(PuzzleHost& host) {
  waterPhase = !waterPhase;
  waterTimer = 0.0f;
  for (const MouseOnAction& entry : host.MouseOnActions()) {
    host.QueueAction(waterPhase ? entry.numOn.str() : entry.numOff.str(), kOverActionDelay);
  }
}

// The direction is the sign of the speed, so a second call restores the first direction; the alpha
// restarts from zero each time.
void BoardPuzzleFX::Reverse() {
  if (magnet == nullptr) return;
  magnet->magnetAlpha = 0.0f;
  magnet->magnetSpeed = -magnet->magnetSpeed;
}

void BoardPuzzleFX::MouseMove(BoardFXHost& board) {
  if (PuzzleHost* host = AsPuzzleHost(board)) RunPointerOverActions(board, *host, magnet);
}

// Works on changes, not on states: an action is queued only in the call where the object's
// underPointer flag flips. The flag therefore has to survive between calls, and resting on an
// object queues nothing more.
void RunPointerOverActions(BoardFXHost& board, PuzzleHost& host, GameObjectPuzzle* magnet) {
  int px = 0, py = 0;
  if (!board.PointerOnBoard(&px, &py)) return;
  Vector2 test(static_cast<float>(px), static_cast<float>(py));
  if (magnet != nullptr) {
    // A magnet lying still changes no flags, so objects keep the state they had when it was put
    // down.
    if (!magnet->carried) return;
    const Vector2 at = magnet->GetPos();
    test = Vector2(at.x, at.y - kMagnetRaise * static_cast<float>(magnet->GetBounds().height));
  }
  // Scales with the screen in whole numbers: a width of 1024 gives 45, and 1280 gives 56 (57600 /
  // 1024, rounded down).
  const float reach = static_cast<float>(ScreenSize::width * 45 / 1024);
  for (GameObjectPuzzle* object : host.PuzzleObjects()) {
    if (!Usable(*object) || object->carried) continue;
    for (const MouseOnAction& entry : host.MouseOnActions()) {
      if (entry.path.str() != object->GetName()) continue;
      const bool over = magnet == nullptr ? Hits(*object, px, py) : DistanceTo(object->GetPos(), test.x, test.y) < reach;
      // The flag belongs to the object, not to the entry. If two entries name the same object, the
      // first flips the flag and the second finds nothing changed.
      if (over == object->underPointer) continue;
      object->underPointer = over;
      const std::string& num = over ? entry.numOn.str() : entry.numOff.str();
      if (host.FindAction(num) != nullptr) host.QueueAction(num, BoardPuzzleFX::kOverActionDelay);
      if (magnet == nullptr) continue;
      // "unhide" contains "hide", so it has to be tested first; the other way round a reveal would
      // hide the object. MouseDown reads revealed to decide which click places the magnet level
      // may use.
      if (num.find("unhide") != std::string::npos) {
        object->revealed = true;
      } else if (num.find("hide") != std::string::npos) {
        object->revealed = false;
      }
    }
  }
}

void BoardPuzzleFX::MouseDown(BoardFXHost& board, int x, int y) {
  dragging = false;
  PuzzleHost* host = AsPuzzleHost(board);
  if (host == nullptr) return;
  if (magnet != nullptr) {
    penaltyArmed = true;
    // With a magnet, click places act on the press instead of the release, and only once they are
    // revealed.
    for (GameObjectPuzzle* place : host->PuzzleObjects()) {
      if (!place->IsPlace() || place->PlaceType() != PuzzleObjectDesc::kClick) continue;
      if (place->enabled != GameObjectPuzzle::kEnabled || !place->revealed || !Hits(*place, x, y)) continue;
      place->OnEvent("click", *host);
      penaltyArmed = false;
      // No longer kEnabled, so another press cannot click the place again until something enables
      // it.
      place->enabled = GameObjectPuzzle::kWaiting;
      return;
    }
    if (magnet->HitTestLowerHalf(Stage::TPoint<int>(x, y))) {
      magnet->carried = true;
      host->ConsumeRelease();
      const Vector2 centre = BoundsCentre(*magnet);
      // Distance from the magnet's centre to the grab point: a press at (110, 95) on a centre of
      // (100, 100) gives (10, -5).
      magnet->grabOffset = Vector2(static_cast<float>(x) - centre.x, static_cast<float>(y) - centre.y);
      penaltyArmed = false;
      return;
    }
    // A press that misses both the click places and the magnet's lower half puts the magnet down,
    // then goes on as an ordinary press.
    magnet->carried = false;
  }
  // Anything already carried ends the press here; laying it down is left to the release.
  for (GameObjectPuzzle* object : host->PuzzleObjects()) {
    if (object->carried) return;
  }
  GameObjectPuzzle* candidate = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (GameObjectPuzzle* piece : host->PuzzleObjects()) {
    if (!piece->IsPiece() || !Usable(*piece) || !Hits(*piece, x, y)) continue;
    // A placed piece is taken at the first hit, without comparing depths, even if a loose piece
    // was found earlier in the loop.
    if (piece->placed) {
      TakeOffPlace(*host, piece);
      skipNextRelease = true;
      host->ConsumeRelease();
      return;
    }
    if (isWidowmere) {
      const Vector2 centre = BoundsCentre(*piece);
      piece->grabOffset = Vector2(static_cast<float>(x) - centre.x, static_cast<float>(y) - centre.y);
    }
    const float depth = piece->GetDepth();
    // The smallest depth wins, so 4 beats 7; the strict comparison keeps the earlier piece on a
    // tie.
    if (depth < nearest) {
      nearest = depth;
      candidate = piece;
    }
  }
  if (candidate == nullptr) return;
  Carry(*host, candidate);
  skipNextRelease = true;
  host->ConsumeRelease();
}

// Sets the flag before sending the event, so whatever the event runs finds the piece already
// carried. Lowering penaltyArmed tells MouseUp that the tap had an effect.
void BoardPuzzleFX::Carry(PuzzleHost& host, GameObjectPuzzle* piece) {
  piece->carried = true;
  TracePiece(*piece, "carried");
  piece->OnEvent(std::string(), host);
  penaltyArmed = false;
}

// Clears placed on both sides before either event goes out; a mount whose flag stayed set would
// refuse the next piece. mountedOn keeps its old value, so placed alone tells whether a piece is
// mounted.
void BoardPuzzleFX::TakeOffPlace(PuzzleHost& host, GameObjectPuzzle* piece) {
  GameObjectPuzzle* place = piece->mountedOn;
  piece->placed = false;
  if (place != nullptr) place->placed = false;
  piece->carried = true;
  TracePiece(*piece, "carried");
  piece->OnEvent(std::string(), host);
  if (place != nullptr) place->OnEvent(std::string(), host);
  penaltyArmed = false;
}

// Leaves the carried flag alone: callers clear it first.
void BoardPuzzleFX::ReturnHome(PuzzleHost& host, GameObjectPuzzle* piece) {
  piece->SetGlobalPos(piece->startPos.x, piece->startPos.y, piece->startPos.z);
  piece->OnEvent(std::string(), host);
  TracePiece(*piece, "back at its start");
}

// Handles the magnet and a piece independently and returns true if either was let go. The magnet
// stays where it is, while a piece goes back to its start.
bool BoardPuzzleFX::LetGoOfCarried(BoardFXHost& board, bool /*withSound*/) {
  PuzzleHost* host = AsPuzzleHost(board);
  if (host == nullptr) return false;
  // Whatever else a let-go does, the release of the press that lifted it is
  // no longer the carried piece's to skip: the next tap counts.
  skipNextRelease = false;
  bool letGo = false;
  if (magnet != nullptr && magnet->carried) {
    magnet->carried = false;
    TracePiece(*magnet, "let go");
    letGo = true;
  }
  if (GameObjectPuzzle* carried = CarriedPiece(*host)) {
    carried->carried = false;
    ReturnHome(*host, carried);
    letGo = true;
  }
  return letGo;
}


GameObjectPuzzle* BoardPuzzleFX::ChoosePlace(PuzzleHost& host, GameObjectPuzzle* carried, int x, int y) {
  // Here the first click place wins whose centre is nearer than half its height: with a height of
  // 80, a tap less than 40 away.
  if (isRings) {
    for (GameObjectPuzzle* place : host.PuzzleObjects()) {
      if (!place->IsPlace() || place->PlaceType() != PuzzleObjectDesc::kClick || !Usable(*place)) continue;
      const float half = static_cast<float>(place->GetBounds().height) / 2.0f;
      if (DistanceTo(BoundsCentre(*place), static_cast<float>(x), static_cast<float>(y)) < half) return place;
    }
    return nullptr;
  }
  GameObjectPuzzle* chosen = nullptr;
  float nearest = std::numeric_limits<float>::max();
  for (GameObjectPuzzle* place : host.PuzzleObjects()) {
    if (!place->IsPlace() || !Usable(*place) || !Hits(*place, x, y)) continue;
    // A click place qualifies even while a piece is carried. ReleaseOnPlace then answers false and
    // MouseUp goes on to the platforms.
    if (place->PlaceType() != PuzzleObjectDesc::kClick && (carried == nullptr || !place->Accepts(carried->GetName())))
      continue;
    const float distance = DistanceTo(BoundsCentre(*place), static_cast<float>(x), static_cast<float>(y));
    // Accepts equality, so the later of two equally near places is chosen.
    if (distance <= nearest) {
      nearest = distance;
      chosen = place;
    }
  }
  return chosen;
}

// Each kind of place has its own conditions, and false lets MouseUp try the platforms or a
// pick-up. True ends the search but does not by itself spare the player the mark: that depends on
// penaltyArmed.
bool BoardPuzzleFX::ReleaseOnPlace(PuzzleHost& host, GameObjectPuzzle* place, GameObjectPuzzle* carried) {
  switch (place->PlaceType()) {
    case PuzzleObjectDesc::kMount: {
      if (carried == nullptr || !place->Accepts(carried->GetName()) || place->placed) return false;
      // Runs while carried is still set, so the piece gets one last update as a carried one, with
      // no time passing.
      carried->Update(dynamic_cast<ObjectBoard*>(&host), 0.0f);
      carried->carried = false;
      place->OnEvent(carried->GetName(), host);
      // A piece the event did not solve stays where it was let go. True keeps MouseUp from trying
      // the platforms, and penaltyArmed stays set, so the mark shows.
      if (isWidowmere && carried->state != PuzzleObjectDesc::kSolved) return true;
      const Vector3 at = place->GetGlobalPos();
      carried->SetGlobalPos(at.x, at.y, at.z - kPlacedDepthOffset);
      place->placed = true;
      carried->placed = true;
      // TakeOffPlace follows this link back to free the place.
      carried->mountedOn = place;
      TracePiece(*carried, "mounted on " + place->GetName());
      penaltyArmed = false;
      return true;
    }
    case PuzzleObjectDesc::kApply:
      if (carried == nullptr || !place->Accepts(carried->GetName())) return false;
      // The carried flag is not cleared here, unlike for a mount or a tangram.
      place->OnEvent(carried->GetName(), host);
      penaltyArmed = false;
      return true;
    case PuzzleObjectDesc::kClick:
      if (carried != nullptr) return false;
      place->OnEvent("click", host);
      penaltyArmed = false;
      return true;
    case PuzzleObjectDesc::kTangram: {
      if (carried == nullptr) return false;
      const Vector2 home = place->GetPos();
      // Judges the piece by its offset from the place: a piece at (105, 98) on a place at (100,
      // 100) is tested with (5, -2).
      const auto atHome = [&](GameObjectPuzzle& piece) {
        BoardAnima* anima = piece.GetAnima();
        Orix::SGxSprite* sprite = anima ? anima->GetSprite() : nullptr;
        const Vector2 at = piece.GetPos();
        return GameObject::IsPieceAtHome(sprite ? sprite->image : nullptr, {at.x - home.x, at.y - home.y});
      };
      if (!atHome(*carried)) return false;
      // Refuses when another piece the place accepts already lies at home, so one spot is not
      // filled twice.
      for (GameObjectPuzzle* other : host.PuzzleObjects()) {
        if (other != carried && other->IsPiece() && place->Accepts(other->GetName()) && atHome(*other)) return false;
      }
      carried->carried = false;
      // Only the depth changes; the piece keeps the x and y at which it was let go.
      carried->SetDepth(place->GetDepth() - kPlacedDepthOffset);
      place->OnEvent("tangram", host);
      penaltyArmed = false;
      return true;
    }
    default:
      return false;
  }
}

// Uses the first platform that both contains the point and lists the piece. It returns nothing:
// success shows only in penaltyArmed being lowered.
void BoardPuzzleFX::ReleaseOnPlatform(PuzzleHost& host, GameObjectPuzzle* carried, int x, int y) {
  for (const PlatformInfo& platform : host.Platforms()) {
    const Stage::TRect<int> rect{platform.rect[0], platform.rect[1], platform.rect[2], platform.rect[3]};
    if (!rect.Contains(x, y)) continue;
    bool lists = false;
    for (const PooledString& element : platform.elementPaths) lists = lists || element.str() == carried->GetName();
    if (!lists) continue;
    carried->Update(dynamic_cast<ObjectBoard*>(&host), 0.0f);
    carried->carried = false;
    if (!isWidowmere) carried->SetGlobalPos(carried->startPos.x, carried->startPos.y, carried->startPos.z);
    carried->OnEvent(std::string(), host);
    TracePiece(*carried, isWidowmere ? "laid on its platform" : "back at its start");
    penaltyArmed = false;
    return;
  }
}

void BoardPuzzleFX::PickUpAt(PuzzleHost& host, int x, int y) {
  GameObjectPuzzle* candidate = nullptr;
  float nearest = std::numeric_limits<float>::max();
  const int slop = Stage::WidgetManager::GetTouchSlop();
  for (GameObjectPuzzle* piece : host.PuzzleObjects()) {
    if (!piece->IsPiece() || !Usable(*piece)) continue;
    if (const PlatformInfo* platform = PlatformOf(host, piece->GetName())) {
      bool locked = false;
      // One pending disabling action locks every piece of the platform against being picked up.
      for (const PooledString& action : platform->disablingActions) locked = locked || host.IsActionPending(action.str());
      if (locked) continue;
    }
    if (piece->placed) {
      // A placed piece is hit by a box centred on its node's position, not by its own hit test.
      Orix::SGxSprite* node = piece->FindNode(1);
      if (node == nullptr) node = piece->FindNode(0);
      bool hit = false;
      if (node != nullptr) {
        const Stage::TRect<int> rect{static_cast<int>(node->pos.x) - node->GetWidth() / 2,
                                     static_cast<int>(node->pos.y) - node->GetHeight() / 2, node->GetWidth(),
                                     node->GetHeight()};
        // Widens the tap by the touch slop: a slop of 8 at (100, 50) tests the square from (92,
        // 42) to (108, 58).
        hit = rect.Intersects({x - slop, y - slop, 2 * slop, 2 * slop});
      } else {
        hit = Hits(*piece, x, y);
      }
      if (!hit) continue;
      TakeOffPlace(host, piece);
      return;
    }
    if (!Hits(*piece, x, y)) continue;
    const float depth = piece->GetDepth();
    if (depth < nearest) {
      nearest = depth;
      candidate = piece;
    }
  }
  // Needs no skipNextRelease: this pick-up happens on a release, so the next release already
  // belongs to a new press. Finding nothing leaves penaltyArmed set.
  if (candidate != nullptr) Carry(host, candidate);
}

void BoardPuzzleFX::MouseUp(BoardFXHost& board, int /*zero*/, int x, int y, int button) {
  PuzzleHost* host = AsPuzzleHost(board);
  if (host == nullptr) return;
  // The skip belongs to the release of the press that picked a piece up; a
  // drag's release uses it up too, so the next tap is not lost.
  const bool skip = !dragging && skipNextRelease;
  skipNextRelease = false;
  if (skip) return;
  if (magnet != nullptr && magnet->carried) {
    magnet->carried = false;
    if (penaltyArmed) BoardNormalFX::ShowPenalty(board, x, y);
    return;
  }
  penaltyArmed = true;
  GameObjectPuzzle* carried = CarriedPiece(*host);
  if (host->ReturnHeldItem()) {
    if (button == 0) BoardNormalFX::ShowPenalty(board, x, y);
    return;
  }
  // Another button sends the piece home without a mark.
  if (button != 0) {
    if (carried != nullptr) {
      carried->carried = false;
      ReturnHome(*host, carried);
    }
    return;
  }
  GameObjectPuzzle* place = ChoosePlace(*host, carried, x, y);
  // Ends without a mark and leaves a carried piece on the pointer, so the player can try again
  // once the actions have run.
  if (place != nullptr && AnyActionPending(*host, *place)) return;
  bool applied = place != nullptr && ReleaseOnPlace(*host, place, carried);
  if (!applied && carried != nullptr) {
    ReleaseOnPlatform(*host, carried, x, y);
    applied = !penaltyArmed;
  }
  // carried still holds the value from before the release, so a piece laid down a moment ago is
  // not picked up again.
  if (!applied && carried == nullptr) PickUpAt(*host, x, y);
  if (penaltyArmed) BoardNormalFX::ShowPenalty(board, x, y);
}

void BoardPuzzleFX::Update(BoardFXHost& board, float seconds) {
  // Installing the completed mode releases the board's reference to this.
  const BoardFXPtr self(this);
  PuzzleHost* host = AsPuzzleHost(board);
  if (isMuseum && host != nullptr) {
    waterTimer += seconds;
    if (waterTimer > (waterPhase ? kWaterOnSeconds : kWaterOffSeconds)) FlipWater(*host);
  }
  float x = 0.0f;
  float y = 0.0f;
  // Only a carried magnet scrolls the view, one step per frame while the pointer stays near an
  // edge.
  if (magnet != nullptr && magnet->carried && host != nullptr && host->PointerOnScreen(&x, &y))
    Stage::SetViewRect(MagnetScroll(Stage::GetViewRect(), x, y, ScreenSize::width, ScreenSize::height), true);
  track.Update(board, seconds);
  board.UpdateObjects(seconds);
  // Once the completed mode is installed, the closing steps must not run a second time.
  if (host == nullptr || solvedHandled_) return;
  const PuzzleCompletion style{board.BoardDirectory() + kClosingDialog, kEndCountdown, true};
  solvedHandled_ = RunPuzzleCompletion(board, *host, *this, style, seconds, winElapsed);
}

// The margin comes from the width for both axes. On a 1024 x 768 screen it is 60: x 30 moves the
// view by -5, x 1000 by +5, and y 720 by +5 because it lies beyond 708. A pointer exactly on the
// margin moves nothing.
Stage::ViewRect MagnetScroll(const Stage::ViewRect& view, float pointerX, float pointerY, int screenWidth,
                             int screenHeight) {
  constexpr float kStep = 5.0f;
  const float margin = static_cast<float>(screenWidth * 60 / 1024);
  const auto towards = [&](float pointer, int extent) {
    if (pointer < margin) return -kStep;
    if (pointer > static_cast<float>(extent) - margin) return kStep;
    return 0.0f;
  };
  Stage::ViewRect moved = view;
  moved.x += towards(pointerX, screenWidth);
  moved.y += towards(pointerY, screenHeight);
  return moved;
}

// Called once a frame and resumes from saved state: the delay in winElapsed, the dialog and
// countdown in mode. False means not finished yet, so the caller has to keep calling until it gets
// true.
bool RunPuzzleCompletion(BoardFXHost& board, PuzzleHost& host, BoardFX& mode, const PuzzleCompletion& style,
                         float seconds, float& winElapsed) {
  const std::vector<GameObjectPuzzle*> objects = host.PuzzleObjects();
  bool anyEnabled = false;
  // kWaiting counts as enabled here; only kDisabled lets a level end without its win list.
  for (GameObjectPuzzle* object : objects) anyEnabled = anyEnabled || object->enabled != GameObjectPuzzle::kDisabled;
  const std::vector<std::string>& winList = board.WinList();
  // An empty win list is never right, so such a level can end only by having all its objects
  // disabled.
  bool allRight = !winList.empty();
  for (const std::string& name : winList) {
    GameObjectPuzzle* object = FindPuzzleObject(host, name);
    allRight = allRight && object != nullptr && object->IsRight();
  }
  if (allRight) {
    if (!board.IsBoardComplete()) {
      board.SetBoardComplete();
      if (style.fullEnd) {
        host.ResetView();
        host.SetPuzzleComplete();
      }
    }
  } else if (board.IsBoardComplete() && anyEnabled) {
    host.ClearBoardComplete();
  }
  const bool complete = board.IsBoardComplete();
  if (complete || !anyEnabled) host.KeepSolved();
  // Counts only while complete: a delay of 2 seconds at 0.5 a frame is reached on the fourth
  // frame. A level with no enabled objects skips the wait.
  if (complete && winElapsed < board.WinDelay()) winElapsed += seconds;
  const bool ready = !anyEnabled || (complete && winElapsed >= board.WinDelay());
  if (!ready || host.HoldsCompletionBack()) return false;

  if (!board.IsSolved()) {
    if (!mode.endDialogStarted) {
      if (board.IsModalDialogRunning()) return false;
      board.StartOptionalDialog(style.closingDialog, false);
      mode.endDialogStarted = true;
      mode.endCountdown = style.countdown;
    }
    // The end waits until the closing dialog has gone from the screen: a
    // tap the player gives while it shows lands on this puzzle's (switched
    // off) skip button, never on the level's hint button that comes back in
    // its place.
    if (board.IsModalDialogRunning() || host.IsDialogShowing()) return false;
    // Read before subtracting, so even a countdown of 0.01 needs a second pass: the first lowers
    // it to zero or less, the next finds it due.
    const bool due = mode.endCountdown <= 0.0f;
    mode.endCountdown -= seconds;
    // Exits still sparkling from a hint hold the end back until they are gone.
    if (!due || !mode.track.exitHints.empty()) return false;
    host.MarkPuzzleSolved();
  }
  if (!board.IsSolved()) return false;
  if (style.fullEnd) host.GiveLevelReward();
  // May drop the last board reference to mode, which also owns winElapsed; the caller must hold
  // its own reference across this call.
  board.SetEffects(new BoardCompletedFX(&board, false));
  return true;
}
