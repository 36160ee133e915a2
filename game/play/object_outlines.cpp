/*
 * Reduces a level's objects to plain outline records and paints those records. The two builders
 * read each object's bounds and state, while the drawing code sees only the list. A record is
 * therefore a snapshot, and the list has to be built again once an object moves or changes.
 */
#include "game/play/object_outlines.h"

#include "engine/resource_manager.h"
#include "framework/graphics.h"
#include "game/app/game_app.h"
#include "game/play/game_object_normal.h"
#include "game/play/game_object_puzzle.h"

namespace {

// The fallback colour for both modes: kinds without a case of their own, and puzzle objects that
// are neither right, enabled nor waiting.
const Color kOtherKinds{192, 192, 192, 230};
constexpr int kFillAlpha = 70;

Color KindColour(int kind) {
  switch (kind) {
    case kJumpObj:
      return Color(80, 160, 255, 230);
    case kAppObj:
      return Color(255, 220, 60, 230);
    case kApplicableObj:
      return Color(255, 140, 0, 230);
    case kQuestObj:
      return Color(220, 80, 220, 230);
    case kCharacterObj:
      return Color(60, 220, 120, 230);
    default:
      return kOtherKinds;
  }
}

Color PuzzleColour(const GameObjectPuzzle& object) {
  // Tested before the enabled state, so an object in its right place gets this colour whatever
  // that state says.
  if (object.IsRight()) return Color(80, 160, 255, 230);
  switch (object.enabled) {
    case GameObjectPuzzle::kEnabled:
      return Color(60, 220, 120, 230);
    case GameObjectPuzzle::kWaiting:
      return Color(255, 140, 0, 230);
    default:
      return kOtherKinds;
  }
}

}  // namespace

std::vector<ObjectOutline> HiddenObjectOutlines(const std::vector<GameObjectNormal*>& objects,
                                                const GameObjectNormal* tapTarget) {
  std::vector<ObjectOutline> outlines;
  for (GameObjectNormal* object : objects) {
    // A finished object gives no record even when it is the tap target, so nothing is filled then.
    if (object == nullptr || object->GetState() == GameObjectNormal::kFinished) continue;
    ObjectOutline outline;
    outline.rect = object->GetBounds();
    outline.colour = KindColour(object->GetKind());
    // Compares addresses; a null target matches nothing, because null objects were skipped above.
    outline.filled = object == tapTarget;
    outlines.push_back(outline);
  }
  return outlines;
}

std::vector<ObjectOutline> PuzzleObjectOutlines(const std::vector<GameObjectPuzzle*>& objects) {
  std::vector<ObjectOutline> outlines;
  for (GameObjectPuzzle* object : objects) {
    if (object == nullptr) continue;
    ObjectOutline outline;
    outline.rect = object->GetBounds();
    outline.colour = PuzzleColour(*object);
    // Letters are appended in a fixed order, so an uncovered, enabled piece reads "MEP"; with none
    // the label stays empty and no text is drawn.
    if (object->revealed) outline.label += "M";
    if (object->IsPiece()) outline.label += "E";
    if (object->enabled == GameObjectPuzzle::kEnabled) outline.label += "P";
    if (object->carried) outline.label += "C";
    outlines.push_back(outline);
  }
  return outlines;
}

void DrawObjectOutlines(Stage::Graphics& g, const std::vector<ObjectOutline>& outlines) {
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
  // Without the app, its resources or the font, the rectangles are still drawn and only the labels
  // drop out.
  Stage::Font* font = resources != nullptr ? resources->GetFont("FONT_DEVELOP_TEXT") : nullptr;
  g.PushState();
  g.SetDrawMode(0);  // normal
  if (font != nullptr) g.SetFont(font);
  for (const ObjectOutline& outline : outlines) {
    const Stage::TRect<int>& r = outline.rect;
    if (outline.filled) {
      // The fill takes the outline's colour at a lower alpha, so the object stays visible beneath
      // it.
      g.SetColor(Color(outline.colour.r, outline.colour.g, outline.colour.b, kFillAlpha));
      g.FillRect(r.x, r.y, r.width, r.height);
    }
    g.SetColor(outline.colour);
    g.DrawRect(r.x, r.y, r.width, r.height);
    if (!outline.label.empty() && font != nullptr) g.DrawString(outline.label, r.x + 2, r.y + r.height - 2);
  }
  g.PopState();
}
