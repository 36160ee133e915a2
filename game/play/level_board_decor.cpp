// The pictures a hidden object's kind adds around it: its glow and carried
// image, a key's circles, pins and part pictures, a container's frame and its
// contents' glows; and a puzzle piece's looks and the magnet's glow. They
// start transparent; the objects show them as they play.
#include <boost/intrusive_ptr.hpp>

#include "framework/app_base.h"
#include "game/app/game_objects_desc.h"
#include "game/play/level_board.h"
#include "game/screens/menus_widgets.h"

namespace {

// Node numbers of the object's extra pictures, as its play rules know them.
constexpr int kGlowNode = 1;
constexpr int kCarriedNode = 2;
constexpr int kKeyCircleNode = 2;
constexpr int kKeyPinNode = 3;
constexpr int kContainerFrameNode = 2;
constexpr int kContainerCloseNode = 3;
constexpr int kFirstKeyPartNode = 4;
constexpr int kNodesPerKeyPart = 6;
constexpr float kCarriedDepth = -50.0f;
constexpr float kKeyPinDepth = -5.0f;
// Puzzle pictures: a piece's carried and placed looks, the magnet's glow.
constexpr int kPieceCarriedNode = 0;
constexpr int kPiecePlacedNode = 1;
constexpr int kMagnetGlowNode = 2;
constexpr float kPuzzlePictureDepth = -30.0f;  // over the board, where a carried piece goes
constexpr char kMagnetName[] = "cursor_magnet";

// The object's own picture with a suffix; null when the atlas has none.
boost::intrusive_ptr<Stage::Image> ObjectImage(const GameObjectNormal& object, const std::string& suffix) {
  Stage::AppBase* app = Stage::AppBase::Get();
  const BoardAnima* anima = object.GetAnima();
  if (!app || !anima || !anima->GetInfo()) return nullptr;
  return boost::intrusive_ptr<Stage::Image>(app->GetImage(anima->GetInfo()->path + suffix), false);
}

void AddPicture(GameObjectNormal& object, int id, Stage::Image* image, float dx, float dy, float dz) {
  if (!image) return;
  const Vector3 at = object.GetGlobalPos();
  object.AddSprite(id, image, at.x + dx, at.y + dy, at.z + dz, 0, 1.0f, 1.0f);
}

}  // namespace

void Level_Board::AttachPuzzleImages(GameObjectPuzzle& object) {
  Stage::AppBase* app = Stage::AppBase::Get();
  if (!app) return;
  const std::string base = info_.directory + object.GetName();
  const auto attach = [&](int id, const char* suffix) {
    const boost::intrusive_ptr<Stage::Image> image(app->GetImage(base + suffix), false);
    if (!image) return;
    const Vector3 at = object.GetGlobalPos();
    object.AddSprite(id, image.get(), at.x, at.y, kPuzzlePictureDepth, 0, 1.0f, 1.0f);
  };
  if (object.IsPiece()) {
    attach(kPieceCarriedNode, "_m");
    attach(kPiecePlacedNode, "_set");
  }
  if (object.GetName() == kMagnetName) attach(kMagnetGlowNode, "_g");
}

void Level_Board::AttachKindImages(GameObjectNormal& object) {
  const GameObjectDesc* description = object.description;
  if (!description) return;
  switch (description->kind) {
    case kSimple:
    case kApplicableObj:
      if (!object.inContainer) AddPicture(object, kGlowNode, ObjectImage(object, "_g").get(), 0.0f, 0.0f, 0.0f);
      AddPicture(object, kCarriedNode, ObjectImage(object, "_m").get(), 0.0f, 0.0f, kCarriedDepth);
      return;
    case kKeyObj: {
      AddPicture(object, kGlowNode, ObjectImage(object, "_g").get(), description->offset[0], description->offset[1],
                 0.0f);
      AddPicture(object, kKeyCircleNode, MenuImage("IMAGE_KEY_CIRCLE_BIG"), 0.0f, 0.0f, 0.0f);
      AddPicture(object, kKeyPinNode, MenuImage("IMAGE_KEY_PINUP"), 0.0f, 0.0f, kKeyPinDepth);
      int id = kFirstKeyPartNode;
      for (const GameObjectNormal::ChildSlot& slot : object.children) {
        if (!slot.child) {
          id += kNodesPerKeyPart;
          continue;
        }
        const boost::intrusive_ptr<Stage::Image> part = ObjectImage(*slot.child, "_b");
        const boost::intrusive_ptr<Stage::Image> partCircle = ObjectImage(*slot.child, "_bc");
        Stage::Image* pictures[kNodesPerKeyPart] = {MenuImage("IMAGE_KEY_FOUND"), MenuImage("IMAGE_KEY_CIRCLE_SMALL"),
                                                    part.get(), partCircle.get(), MenuImage("IMAGE_KEY_PIN_FIDING"),
                                                    MenuImage("IMAGE_KEY_PIN_FOUND")};
        for (Stage::Image* picture : pictures) AddPicture(object, id++, picture, 0.0f, 0.0f, 0.0f);
      }
      return;
    }
    case kContObj: {
      AddPicture(object, kGlowNode, ObjectImage(object, "_g").get(), 0.0f, 0.0f, 0.0f);
      Stage::AppBase* app = Stage::AppBase::Get();
      const boost::intrusive_ptr<Stage::Image> frame(
          app ? app->GetImage(info_.directory + "cont_" + object.GetShortName()) : nullptr, false);
      if (frame) {
        const Vector3 at = object.GetGlobalPos();
        object.AddContainerFrame(kContainerFrameNode, frame.get(), at.x, at.y, at.z);
      }
      for (const GameObjectNormal::ChildSlot& slot : object.children) {
        if (slot.child) AddPicture(*slot.child, kGlowNode, ObjectImage(*slot.child, "_g").get(), 0.0f, 0.0f, 0.0f);
      }
      AddPicture(object, kContainerCloseNode, MenuImage("IMAGE_BUTTON_CONT_CLOSE"), 0.0f, 0.0f, 0.0f);
      return;
    }
    default:
      return;
  }
}
