/*
 * Keeps the diamond collection and draws it with the border frame of the shown skin. LoadSkins
 * reads the skins and restores the collection from the profile; PickDiamond then turns board
 * points into collected diamonds, UpdateF flies them to their slots, and SaveToProfile writes the
 * result back. Two indices steer this: selected_ is the skin being collected, shown_ the one on
 * the screen, and they may differ. collected_ goes up at the pick, displayed_ when the diamond is
 * in its slot, so displayed_ lags during a flight.
 */
#include "game/screens/upgrade_gui.h"

#include <cmath>

#include "engine/random.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node_find.h"
#include "framework/app_base.h"
#include "framework/graphics.h"
#include "framework/view_rect.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/game_app.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "game/screens/menus_widgets.h"

namespace {

const Color kWhite{255, 255, 255, 255};
constexpr const char* kPickupSound = "SOUND_GUI_DIAMOND_PICKUP";
constexpr float kCentreDistance = 200.0f;

// An empty path or a missing application gives an empty pointer, which BuildFrame later passes
// over.
boost::intrusive_ptr<Stage::Image> TakeImage(const std::string& path) {
  Stage::AppBase* app = Stage::AppBase::Get();
  Stage::Image* image = app != nullptr && !path.empty() ? app->GetImage(path) : nullptr;
  return boost::intrusive_ptr<Stage::Image>(image, false);  // GetImage gave the reference
}

// Moves the named node of the scene and sets its visibility.
void PlaceNode(Orix::SGxNode* scene, const std::string& name, float x, float y, float visibility) {
  std::string path = name + "/Position";
  int limit = Orix::SGxNodeFindHelper::kDefaultLimit;
  if (auto* position = dynamic_cast<Orix::SGxPosition*>(Orix::SGxNodeFindHelper::Find(scene, path, limit))) {
    position->pos.x = x;
    position->pos.y = y;
  }
  path = name + "/Visibility";
  // Set again so that the second search starts from the full limit, whatever the first left in the
  // variable.
  limit = Orix::SGxNodeFindHelper::kDefaultLimit;
  if (auto* shown = dynamic_cast<Orix::SGxVisibility*>(Orix::SGxNodeFindHelper::Find(scene, path, limit)))
    shown->value = visibility;
}

}  // namespace

CUpgradeGUI::CUpgradeGUI() : scene_(new Orix::SGxVecGroup) {
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

CUpgradeGUI::~CUpgradeGUI() = default;

void CUpgradeGUI::LoadSkins(const std::string& file) {
  // Restore has to follow: reading clears the skins, which hold the image references, while
  // borders_ keeps bare pointers to those images until BuildFrame fills it anew.
  ReadSkins(file);
  Restore();
}

void CUpgradeGUI::ReadSkins(const std::string& file) {
  skins_.clear();
  XMLParser parser;
  // Without skins nothing is collected.
  if (!parser.OpenFile(file)) {
    ReportContentError("%s: cannot be opened; no diamond can be collected", file.c_str());
    return;
  }
  XMLElement element;
  bool rootRead = false;
  while (parser.NextElement(element)) {
    if (element.kind != XMLElement::kStart) continue;
    const std::string& parent = element.section.str();
    if (parent.empty() && element.value == "Skins") rootRead = true;
    if (parent == "Skins" && element.value == "Skin") {
      Skin skin;
      skin.name = AttrText(element, "Name");
      skin.diamond = TakeImage(AttrText(element, "Diamond"));
      const char* borders[4] = {"LBorder", "RBorder", "TBorder", "BBorder"};
      for (int i = 0; i < 4; ++i) skin.borders[i] = TakeImage(AttrText(element, borders[i]));
      skins_.push_back(std::move(skin));
    } else if (parent == "Skins" && element.value == "Diamond") {
      // A slot belongs to the Skin that holds it: one beside the skins has none.
      ReportContentError("%s: a Diamond outside a Skin is ignored", file.c_str());
    } else if (parent == "Skins/Skin" && element.value == "Diamond") {
      // The parent path shows that the enclosing Skin has been pushed already, so back() is the
      // skin this slot belongs to.
      int pos[2] = {0, 0};
      ParseIntList(AttrText(element, "Pos"), pos, 2);
      Diamond diamond;
      diamond.slotX = ScreenSize::X(pos[0]);
      diamond.slotY = ScreenSize::Y(pos[1]);
      skins_.back().diamonds.push_back(diamond);
    }
  }
  // A parse fault keeps the skins read so far and takes precedence over the missing root message.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; the skins after it are left out", file.c_str(), fault.c_str());
  } else if (!rootRead) {
    ReportContentError("%s: holds no Skins element; no diamond can be collected", file.c_str());
  }
}

// Rebuilds the indices, states and counts from the profile. The steps depend on their order: the
// saved flags set the states, BuildFrame may overwrite those of an earlier skin, and the complete
// set overwrites them last.
void CUpgradeGUI::Restore() {
  const UpgradeState& saved = CurrentProfile().upgrade;
  selected_ = saved.selectedSkin;
  shown_ = saved.shownSkin;
  complete_ = saved.flag != 0;
  collected_ = 0;
  if (ValidSkin(selected_)) {
    std::vector<Diamond>& diamonds = skins_[static_cast<size_t>(selected_)].diamonds;
    for (size_t j = 0; j < diamonds.size(); ++j) {
      Diamond& diamond = diamonds[j];
      diamond.state = kNotCollected;
      for (const DiamondEntry& entry : saved.diamonds) {
        // An entry's value is the position of the diamond in its skin, and the first entry that
        // matches decides. A diamond without an entry stays uncollected.
        if (entry.value != static_cast<int32_t>(j)) continue;
        if (entry.flag != 0) {
          diamond.state = kInPlace;
          ++collected_;
          diamond.x = static_cast<float>(diamond.slotX);
          diamond.y = static_cast<float>(diamond.slotY);
        }
        SetUpScene(diamond, true);
        break;
      }
    }
  } else if (!skins_.empty()) {
    // A saved index that fits no skin starts the collection afresh on the first one.
    shown_ = selected_ = 0;
    for (Diamond& diamond : skins_.front().diamonds) diamond.state = kNotCollected;
  }
  BuildFrame();
  displayed_ = collected_;
  if (complete_ && ValidSkin(shown_)) {
    timer_ = kRestoreTimer;
    const float cx = static_cast<float>(ScreenSize::width / 2 - 1);
    const float cy = static_cast<float>(ScreenSize::height / 2 - 1);
    for (Diamond& diamond : skins_[static_cast<size_t>(shown_)].diamonds) {
      diamond.state = kRestoredSet;
      diamond.startX = static_cast<float>(diamond.slotX);
      diamond.startY = static_cast<float>(diamond.slotY);
      const float dx = cx - diamond.startX;
      const float dy = cy - diamond.startY;
      const float length = std::sqrt(dx * dx + dy * dy);
      // The point 200 short of the centre along the way there.
      const float along = length > 0.0f ? (length - kCentreDistance) / length : 0.0f;
      // For a slot 500 from the centre the share is (500 - 200) / 500 = 0.6, so the diamond stands
      // 300 along the way. A slot 100 away gives -1 and is moved outwards, again to 200 from the
      // centre.
      const float tx = diamond.startX + dx * along;
      const float ty = diamond.startY + dy * along;
      const float run = std::sqrt((tx - diamond.startX) * (tx - diamond.startX) + (ty - diamond.startY) * (ty - diamond.startY));
      // A slot already at the target has no direction; the test avoids dividing by 0.
      diamond.dirX = run > 0.0f ? (tx - diamond.startX) / run : 0.0f;
      diamond.dirY = run > 0.0f ? (ty - diamond.startY) / run : 0.0f;
      diamond.x = tx;
      diamond.y = ty;
    }
  }
}

void CUpgradeGUI::BuildFrame() {
  borders_.clear();
  if (!ValidSkin(shown_)) return;
  // A shown skin with a lower index than the selected one counts as finished, so its diamonds all
  // take kOfCompleteSkin whatever the profile says. Otherwise the selected skin's diamonds get
  // their scenes and keep their states.
  if (shown_ >= selected_) {
    if (ValidSkin(selected_))
      for (Diamond& diamond : skins_[static_cast<size_t>(selected_)].diamonds) SetUpScene(diamond, true);
  } else {
    for (Diamond& diamond : skins_[static_cast<size_t>(shown_)].diamonds) {
      diamond.state = kOfCompleteSkin;
      SetUpScene(diamond, true);
    }
  }
  const Skin& skin = skins_[static_cast<size_t>(shown_)];
  const int w = ScreenSize::width;
  const int h = ScreenSize::height;
  // Kind, image (left, right, top, bottom in the skin) and place.
  auto add = [&](int kind, Stage::Image* image, auto place) {
    if (image == nullptr) return;
    const int iw = Stage::Image::GetWidth(image);
    const int ih = Stage::Image::GetHeight(image);
    BorderSprite sprite;
    sprite.kind = kind;
    sprite.image = image;
    place(iw, ih, sprite.x, sprite.y);
    sprite.source = Stage::TRect<int>(0, 0, iw, ih);
    borders_.push_back(sprite);
  };
  // The skin stores left, right, top, bottom, but the kinds run left, top, right, bottom, so
  // border indices 1 and 2 change places here. A top border 800 wide on a screen 1024 wide starts
  // at x 112. Draw follows this order, so a later border covers an earlier one where they overlap.
  add(0, skin.borders[0].get(), [](int, int, int& x, int& y) { x = 0, y = 0; });
  add(1, skin.borders[2].get(), [w](int iw, int, int& x, int& y) { x = (w - iw) / 2, y = 0; });
  add(2, skin.borders[1].get(), [w](int iw, int, int& x, int& y) { x = w - iw, y = 0; });
  add(3, skin.borders[3].get(), [w, h](int iw, int ih, int& x, int& y) { x = (w - iw) / 2, y = h - ih; });
}

// Restore and BuildFrame can both call this for one diamond; the check on had keeps its scene from
// being added to the group twice. When loading fails it returns early, before either node is
// placed.
void CUpgradeGUI::SetUpScene(Diamond& diamond, bool hideSecond) {
  ResourceManager* resources = AppResources();
  const bool had = diamond.scene != nullptr;
  if (resources == nullptr || !LoadSceneFileOnce(diamond.scene, kDiamondScene, *resources)) return;
  if (!had) scene_->Add(diamond.scene.get());
  const float x = static_cast<float>(diamond.slotX);
  const float y = static_cast<float>(diamond.slotY);
  PlaceNode(diamond.scene.get(), "Diamond1", x, y, 1.0f);
  PlaceNode(diamond.scene.get(), "Diamond2", x, y, hideSecond ? 0.0f : 1.0f);
}

// Has to run after a change of state or place, since the scene nodes keep their own copy of the
// position. UpdateF does so for the shown skin at each step.
void CUpgradeGUI::ShowDiamond(Diamond& diamond) {
  if (!diamond.scene) return;
  const float slotX = static_cast<float>(diamond.slotX);
  const float slotY = static_cast<float>(diamond.slotY);
  PlaceNode(diamond.scene.get(), "Diamond1", slotX, slotY, 1.0f);
  switch (diamond.state) {
    case kCollectedShown:
    case kRestoredSet:
      PlaceNode(diamond.scene.get(), "Diamond2", diamond.x, diamond.y, 1.0f);
      break;
    case kInPlace:
    case kOfCompleteSkin:
      PlaceNode(diamond.scene.get(), "Diamond2", slotX, slotY, 1.0f);
      break;
    default:
      PlaceNode(diamond.scene.get(), "Diamond2", slotX, slotY, 0.0f);
      break;
  }
}

void CUpgradeGUI::UpdateF(float elapsed) {
  if (!ValidSkin(shown_)) return;
  const float step = kFlySpeed * elapsed * 0.01f;
  for (Diamond& diamond : skins_[static_cast<size_t>(shown_)].diamonds) {
    if (diamond.state == kCollectedShown) {
      const float dx = static_cast<float>(diamond.slotX) - diamond.x;
      const float dy = static_cast<float>(diamond.slotY) - diamond.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // Snapping within one step stops the diamond from overshooting its slot, and also catches
      // distance 0 before the division below. An elapsed of 1.5 makes the step 200 * 1.5 * 0.01 =
      // 3.
      if (distance <= step) {
        diamond.state = kInPlace;
        diamond.placed = true;
        diamond.x = static_cast<float>(diamond.slotX);
        diamond.y = static_cast<float>(diamond.slotY);
        ++displayed_;
      } else {
        diamond.x += dx / distance * step;
        diamond.y += dy / distance * step;
      }
    }
    ShowDiamond(diamond);
  }
}

void CUpgradeGUI::PickDiamond(float x, float y) {
  // Picks arrive in board coordinates, while slots and flights are in screen coordinates.
  // CompleteSet already has a screen point and calls PickAt directly.
  const Stage::Point2f screen = Stage::GetViewMatrix().MulPoint(Stage::Point2f{x, y});
  PickAt(screen.x, screen.y);
}

void CUpgradeGUI::PickAt(float screenX, float screenY) {
  if (!ValidSkin(selected_)) return;
  std::vector<Diamond>& diamonds = skins_[static_cast<size_t>(selected_)].diamonds;
  const int remaining = static_cast<int>(diamonds.size()) - collected_;
  if (remaining <= 0) return;
  // Picks at random among the uncollected diamonds: k counts down over them and the one that
  // brings it to 0 is chosen. With 5 diamonds and 2 collected, remaining is 3, and k = 2 takes the
  // second uncollected one.
  int k = Orix::RandI(1, remaining);
  Diamond* chosen = nullptr;
  for (Diamond& diamond : diamonds) {
    if (diamond.state == kNotCollected && --k == 0) {
      chosen = &diamond;
      break;
    }
  }
  if (chosen == nullptr) return;  // the saved states and the count disagree
  if (selected_ == shown_) {
    chosen->state = kCollectedShown;
    chosen->x = screenX;
    chosen->y = screenY;
    ShowDiamond(*chosen);
  } else {
    // The selected skin is not on the screen, so there is no flight to show: the diamond goes
    // straight to its slot and counts as displayed at once.
    chosen->state = kInPlace;
    chosen->placed = true;
    chosen->x = static_cast<float>(chosen->slotX);
    chosen->y = static_cast<float>(chosen->slotY);
    ++displayed_;
    timer_ = 0.0f;
  }
  chosen->startX = screenX;
  chosen->startY = screenY;
  ++collected_;
  ResourceManager* resources = AppResources();
  if (GameApp* app = GameApp::Get(); app != nullptr && resources != nullptr)
    app->PlaySound(resources->GetSoundId(kPickupSound), 0.0f, false, true);
}

void CUpgradeGUI::CompleteSet() {
  // The flag is set even when the early return below leaves the diamonds alone.
  complete_ = true;
  if (shown_ != selected_ || !ValidSkin(selected_)) return;
  const size_t count = skins_[static_cast<size_t>(selected_)].diamonds.size();
  // PickAt raises collected_, but i copied it at the start, so the loop makes one pick for each
  // missing diamond: 12 slots with 9 collected give three. Here i counts picks and is not a slot
  // index.
  for (size_t i = static_cast<size_t>(collected_); i < count; ++i)
    PickAt(static_cast<float>(ScreenSize::width / 2), static_cast<float>(ScreenSize::height / 2));
}

void CUpgradeGUI::RemoveDiamonds() {
  scene_->RemoveAll();
  for (Skin& skin : skins_) {
    for (Diamond& diamond : skin.diamonds) {
      diamond.scene.reset();
      diamond.state = kRemoved;
    }
  }
}

void CUpgradeGUI::SaveToProfile() const {
  const int skin = savedSkinOverride_ >= 0 ? savedSkinOverride_ : selected_;
  UpgradeState& saved = EditCurrentProfile().upgrade;
  saved.selectedSkin = skin;
  // When both indices agree they are saved as the same skin, so an override would move them
  // together.
  saved.shownSkin = shown_ == selected_ ? skin : shown_;
  saved.flag = complete_ ? 1 : 0;
  // Without a valid skin the indices and the flag are saved, but the stored diamond entries stay
  // as they were.
  if (!ValidSkin(skin)) return;
  const std::vector<Diamond>& diamonds = skins_[static_cast<size_t>(skin)].diamonds;
  for (size_t j = 0; j < diamonds.size(); ++j) {
    // A diamond still in flight counts as collected, so saving in the middle of a flight does not
    // lose it; Restore then puts it in its slot.
    const uint8_t collected = diamonds[j].state > kNotCollected ? 1 : 0;
    bool found = false;
    for (DiamondEntry& entry : saved.diamonds) {
      if (entry.value == static_cast<int32_t>(j)) {
        entry.flag = collected;
        found = true;
      }
    }
    // Known positions are updated where they stand and new ones appended, so repeated saves do not
    // make the list grow.
    if (!found) saved.diamonds.push_back({static_cast<int32_t>(j), collected});
  }
}

void CUpgradeGUI::Draw(Stage::Graphics* g) {
  DrawScene(g, scene_.get());
  // The borders go over the diamonds and are drawn in white, whatever colour drawing the scene
  // left set.
  g->SetColor(kWhite);
  for (const BorderSprite& border : borders_) g->DrawImageSrcRect(border.image, border.x, border.y, border.source);
}
