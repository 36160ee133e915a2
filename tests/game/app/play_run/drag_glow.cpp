// With AL_PLAY_HALL=drag, first of its drags, it carries the lantern's glass
// with the button held round the lantern's slots and, on a copy of the
// content with a second key, the lamp, by that key, reporting which key is
// lit at each place (StepGlow), then lets it go where it lay.
#include <cmath>
#include <iterator>
#include <string>

#include "framework/view_rect.h"
#include "tests/game/app/play_run/player_actions.h"
#include "tests/game/app/play_run/scripted_game.h"

namespace playrun {

// Where the lantern's glass is carried, one move of the mouse (a frame of
// its own) each: onto the lantern, out from one of its slots along the
// line from its centre, beside the lamp (the second key of the content's
// copy, left of the lantern) or between the two keys.
enum class GlowPlace { kOntoLantern, kOutFromSlot, kBesideLamp, kBetweenKeys };

struct GlowRow {
  GlowPlace place;
  int slot;   // kOutFromSlot: the lantern's slot
  float out;  // kOutFromSlot: this far out from it (board pixels)
  bool open;  // the lantern's circle let open all the way, so that its slots stand still
};

constexpr GlowRow kGlowRows[] = {
    {GlowPlace::kOntoLantern, 0, 0.0f, true},   {GlowPlace::kOutFromSlot, 0, 40.0f, false},
    {GlowPlace::kOutFromSlot, 1, 40.0f, false}, {GlowPlace::kOutFromSlot, 1, 56.0f, false},
    {GlowPlace::kOutFromSlot, 1, 40.0f, false}, {GlowPlace::kOntoLantern, 0, 0.0f, false},
    {GlowPlace::kOutFromSlot, 0, 56.0f, false}, {GlowPlace::kBesideLamp, 0, 0.0f, false},
    {GlowPlace::kBetweenKeys, 0, 0.0f, false},
};

Vector2 ScriptedGame::BoundsCentre(GameObjectNormal& object) {
  const Stage::TRect<int> b = object.GetBounds();
  return Vector2(static_cast<float>(b.x) + static_cast<float>(b.width) / 2.0f,
                 static_cast<float>(b.y) + static_cast<float>(b.height) / 2.0f);
}

// The board point of a row; false when a key is missing.
bool ScriptedGame::GlowPoint(const GlowRow& row, Vector2* at) {
  GameObjectNormal* lantern = ObjectNamed("Lantern");
  GameObjectNormal* lamp = ObjectNamed("Lamp");
  if (lantern == nullptr || (row.place >= GlowPlace::kBesideLamp && lamp == nullptr)) return false;
  const Vector2 centre = BoundsCentre(*lantern);
  switch (row.place) {
    case GlowPlace::kOntoLantern:
      *at = centre;
      return true;
    case GlowPlace::kOutFromSlot: {
      const Vector2 slot = lantern->KeySlotPoint(row.slot);
      const float dx = slot.x - centre.x, dy = slot.y - centre.y;
      const float length = std::hypot(dx, dy);
      if (length <= 0.0f) return false;
      *at = Vector2(slot.x + dx / length * row.out, slot.y + dy / length * row.out);
      return true;
    }
    case GlowPlace::kBesideLamp:
      // Inside the lamp's reach, far outside the lantern's.
      *at = Vector2(BoundsCentre(*lamp).x - 50.0f, BoundsCentre(*lamp).y);
      return true;
    case GlowPlace::kBetweenKeys:
      // Inside the reach of both.
      *at = Vector2((centre.x + BoundsCentre(*lamp).x) / 2.0f, (centre.y + BoundsCentre(*lamp).y) / 2.0f);
      return true;
  }
  return false;
}

std::string ScriptedGame::GlowPlaceText(const GlowRow& row) {
  switch (row.place) {
    case GlowPlace::kOntoLantern:
      return "onto the Lantern";
    case GlowPlace::kOutFromSlot:
      return std::to_string(static_cast<int>(row.out)) + " px out from the Lantern's slot " +
             std::to_string(row.slot);
    case GlowPlace::kBesideLamp:
      return "beside the Lamp";
    case GlowPlace::kBetweenKeys:
      return "between the Lantern and the Lamp";
  }
  return "";
}

// Each key's light as the last frame left it: "Lantern lit, Lamp dark".
std::string ScriptedGame::KeysLit() const {
  std::string text;
  for (const char* name : {"Lantern", "Lamp"}) {
    const GameObjectNormal* key = ObjectNamed(name);
    text += (text.empty() ? "" : ", ") + std::string(name) +
            (key == nullptr ? " missing"
             : key->lit     ? " lit"
                            : " dark");
  }
  return text;
}

// The lantern's glass pressed, carried with the button held through the
// rows, each reported once the frame after the move has judged it, and let
// go where it lay; true once done.
bool ScriptedGame::StepGlow() {
  if (mouse_.Busy()) return false;
  switch (glowStep_) {
    case kGlowPress:
      if (!Settled(20)) return false;
      if (!ObjectOnScreen("LanternGlass", &glowPressAt_)) {
        Say("no LanternGlass to carry");
        return true;
      }
      Say("press LanternGlass and carry it with the button held");
      mouse_.Press(static_cast<int>(glowPressAt_.x), static_cast<int>(glowPressAt_.y));
      glowStep_ = kGlowMove;
      return false;
    case kGlowMove: {
      if (glowRow_ >= std::size(kGlowRows)) {
        Say("let go LanternGlass where it lay");
        mouse_.Release(static_cast<int>(glowPressAt_.x), static_cast<int>(glowPressAt_.y));
        glowStep_ = kGlowLetGo;
        glowFrames_ = 0;
        return false;
      }
      if (!GlowPoint(kGlowRows[glowRow_], &glowAim_)) {
        Say("no keys to carry LanternGlass to");
        return true;
      }
      const Stage::Point2f screen = Stage::GetViewMatrix().MulPoint(Stage::Point2f{glowAim_.x, glowAim_.y});
      mouse_.Move(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
      glowStep_ = kGlowJudged;
      glowFrames_ = 0;
      return false;
    }
    case kGlowJudged: {
      // The move is pumped at the next frame and judged by its update.
      const GlowRow& row = kGlowRows[glowRow_];
      const GameObjectNormal* lantern = ObjectNamed("Lantern");
      if (++glowFrames_ < 3) return false;
      if (row.open && lantern->lit && lantern->glowAlpha < 255.0f && glowFrames_ < 900) return false;
      // Where the game took the pointer, against where it was aimed (a
      // pixel of the screen is two of the board).
      int x = 0, y = 0;
      Location()->CurrentLevel()->ScenePointer(&x, &y);
      const float off = std::hypot(static_cast<float>(x) - glowAim_.x, static_cast<float>(y) - glowAim_.y);
      Say("LanternGlass carried " + GlowPlaceText(row) + ": " + KeysLit() +
          (off > 3.0f ? " (the pointer " + std::to_string(static_cast<int>(off)) + " px off its aim)" : ""));
      ++glowRow_;
      glowStep_ = kGlowMove;
      return false;
    }
    case kGlowLetGo:
      if (++glowFrames_ < 10) return false;
      ReportDragged("LanternGlass", "where it lay", false);
      return true;
  }
  return true;
}

}  // namespace playrun
