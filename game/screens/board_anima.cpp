/*
 * Builds the node tree that shows one board anima, and places, scales, nests and hit-tests it. The
 * tree starts at the position link, passes through any links BindTracks inserts and an optional
 * pivot link, and ends at the sprite, or at a group of the sprite and its child animas. Global
 * positions come from walking this tree from the topmost ancestor, so GetBounds and SetGlobalPos
 * depend on its links being right. The description is kept by pointer and must outlive the anima.
 */
#include "game/screens/board_anima.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/ascii.h"
#include "engine/random.h"
#include "framework/app_base.h"
#include "framework/float_to_int.h"
#include "framework/image.h"
#include "game/app/anima_info.h"
#include "game/app/content_errors.h"
#include "game/screens/anima_sprite_params.h"
#include "platform/kd_file.h"

namespace {

constexpr uint32_t kBoardRandomSeed = 3735936685u;
// Below this squared speed an anima does not drift.
constexpr float kMinSquaredSpeed = 0.1f;
constexpr float kScaleTolerance = 0.01f;

// One generator for all board animas, so their frame strips start apart.
Orix::Random& BoardRandom() {
  static Orix::Random random(kBoardRandomSeed);
  return random;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         Orix::EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

// The file holds one byte per pixel, row after row, and any value but 0 is a hit. A missing file
// or an empty size gives an empty mask, which IsMaskHit answers with false everywhere.
std::vector<bool> ReadHitMask(const std::string& path, int width, int height) {
  std::vector<bool> mask;
  if (width <= 0 || height <= 0) return mask;
  KDFile* file = kdFopen(path.c_str(), "rb");
  if (file == nullptr) return mask;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  mask.assign(total, false);
  // Row by row: a file shorter than the image leaves the rest as misses.
  std::vector<unsigned char> row(static_cast<size_t>(width));
  for (size_t at = 0; at < total;) {
    const size_t read = kdFread(row.data(), 1, row.size(), file);
    // A partly read row is still copied before the loop stops.
    for (size_t i = 0; i < read; ++i) mask[at + i] = row[i] != 0;
    if (read < row.size()) break;
    at += read;
  }
  kdFclose(file);
  return mask;
}

BoardAnima::BoardAnima(const AnimaInfo* animaInfo) : info(animaInfo) {
  Stage::Image* image = nullptr;
  std::vector<Stage::Image*>* frames = nullptr;
  const int frameCount = AnimaFrameCount(*info);
  // Two non-zero dummy sizes mean an anima without a picture, which gets only a width and height
  // below. Otherwise the path is tried as one image first, then as the base name of numbered
  // frames.
  if (info->imageDummy[0] == 0 || info->imageDummy[1] == 0) {
    Stage::AppBase* app = Stage::AppBase::Get();
    image = app != nullptr ? app->GetImage(info->path) : nullptr;
    if (image != nullptr) {
      maskWidth_ = image->width;
      maskHeight_ = image->height;
      hitMask = ReadHitMask(info->path + ".raw", maskWidth_, maskHeight_);
      ApplyCelGrid(*image, *info);
    } else {
      frames = LoadAnimaFrames(info->path, frameCount);
      // Only the first frame decides; a gap later in the list does not count as a missing picture.
      missesPicture_ = frames->empty() || frames->front() == nullptr;
    }
  }
  sprite.reset(new Orix::SGxSprite(image, true, info->add));
  if (frames != nullptr) sprite->SetFrames(frames);
  if (image == nullptr && frames == nullptr) {
    sprite->width = info->imageDummy[0];
    sprite->height = info->imageDummy[1];
  }
  sprite->pos = Vector3(0.0f, 0.0f, 0.0f);
  sprite->angle = info->angle;

  const float pivotX = info->pivot[0];
  const float pivotY = info->pivot[1];
  // A pivot less than one unit from the origin counts as none, which saves a link.
  if (pivotX * pivotX + pivotY * pivotY < 1.0f) {
    position.reset(new Orix::SGxPosition(sprite.get(), info->pos));
  } else {
    // Rotation and scale links go between the two, so they act about the pivot.
    auto* inner = new Orix::SGxPosition(sprite.get(), Vector3(-pivotX, -pivotY, 0.0f));
    position.reset(
        new Orix::SGxPosition(inner, Vector3(info->pos.x + pivotX, info->pos.y + pivotY, info->pos.z)));
  }
  root = position;

  // Even at 0 frames per second: tracks and game rules may set its position.
  auto* frameAnimator = new Orix::SGxSpriteSimpleFramer(info->fps, info->animation);
  frameAnimator->SetTime(BoardRandom().Range(0.0f, static_cast<float>(frameCount)));
  framer = frameAnimator;
  sprite->AddParam(frameAnimator);

  if (info->speed[0] * info->speed[0] + info->speed[1] * info->speed[1] > kMinSquaredSpeed) {
    // The mover gets the address of the description's speed, not a copy, so later changes to it
    // take effect.
    sprite->AddParam(new AnimaSpeedMover(info->speed));
  }
  // A scale of 0 or below is ignored, leaving the sprite without a scale parameter.
  if (std::fabs(info->scale - 1.0f) > kScaleTolerance && info->scale > 0.0f) {
    sprite->AddParam(new Orix::SGxSpriteScale(Vector2(info->scale, info->scale)));
  }
  if (info->rect[2] >= 1 && info->rect[3] >= 1) {
    sprite->AddParam(new Orix::SGxSpriteTiler({info->rect[0], info->rect[1], info->rect[2], info->rect[3]},
                                              info->tiledist[0], info->tiledist[1], info->clip));
  }
  AddAnimaSwing(*sprite, *info);
}

BoardAnima::~BoardAnima() = default;

Vector3 BoardAnima::GetGlobalPos() {
  // A child's own tree holds only its offset from its parent, so the walk has to start at the
  // ancestor whose tree contains all the others.
  BoardAnima* top = this;
  while (top->parent != nullptr) top = top->parent;
  Vector3 out;
  if (top->root && sprite) {
    GetPosVisitor visitor(sprite.get(), &out);
    top->root->Accept(visitor);
  }
  return out;
}

void BoardAnima::SetGlobalPos(const Vector3& target) {
  const Vector3 current = GetGlobalPos();
  // The difference is added, not the target stored, because pos is relative to the parent: under
  // unrotated ancestors, a child at global 150 with pos 50 sent to 170 ends with pos 70.
  position->pos.x += target.x - current.x;
  position->pos.y += target.y - current.y;
  position->pos.z += target.z - current.z;
}

Stage::TRect<int> BoardAnima::GetBounds() {
  using Stage::TruncateToInt;
  if (!sprite) return {TruncateToInt(info->pos.x), TruncateToInt(info->pos.y), 0, 0};
  const Vector3 global = GetGlobalPos();
  // Sums of content values taken wide: the corner of a huge box at a far
  // place saturates rather than wraps.
  const int64_t gx = TruncateToInt(global.x);
  const int64_t gy = TruncateToInt(global.y);
  const auto corner = [](int64_t value) { return TruncateToInt(static_cast<double>(value)); };
  if (sprite->image == nullptr) {
    // The box is centred on the global position, with half sizes rounded down: 101 wide at 200
    // starts at 150.
    return {corner(gx - info->imageDummy[0] / 2), corner(gy - info->imageDummy[1] / 2), info->imageDummy[0],
            info->imageDummy[1]};
  }
  int width = sprite->GetWidth();
  int height = sprite->GetHeight();
  int64_t offsetX = 0;
  int64_t offsetY = 0;
  // The description's rectangle replaces the picture's size and shifts the centre: offset 10 and
  // width 40 at 200 give a left edge of 190.
  if (info->rectDummy[2] != 0 || info->rectDummy[3] != 0) {
    width = info->rectDummy[2];
    height = info->rectDummy[3];
    offsetX = info->rectDummy[0];
    offsetY = info->rectDummy[1];
  }
  return {corner(gx - (width / 2 - offsetX)), corner(gy + offsetY - height / 2), width, height};
}

float BoardAnima::GetScale() {
  Orix::SGxSpriteScale* param = sprite ? FindSpriteScale(*sprite) : nullptr;
  // Where the two axes differ, the smaller one is reported.
  return param != nullptr ? std::min(param->scale.x, param->scale.y) : 1.0f;
}

void BoardAnima::SetScale(float s) {
  if (sprite) SetSpriteScale(*sprite, s);
}

void BoardAnima::AddChildNode(Orix::SGxNode* node) {
  // The first child puts a group where the sprite hung. The links above it, including rotation,
  // scale and pivot, then act on the children as well as on the sprite.
  if (!children) {
    children.reset(new Orix::SGxVecGroup);
    children->Add(sprite.get());
    SwapNodeVisitor swap(sprite.get(), children.get());
    root->Accept(swap);
  }
  children->Add(node);
}

void BoardAnima::AddChild(BoardAnima* child) {
  if (child == nullptr) return;
  if (!child->info->localPos) {
    // The child was placed on the board: make its offset relative to the
    // placement of this anima (and of the ancestors it is placed relative to).
    Vector3 sum;
    // The sum ends at the first ancestor placed on the board itself, whose position already counts
    // from the board's origin. A child at 130 under such a parent at 100 keeps 30. It uses the
    // described positions, not where the ancestors have moved since.
    for (BoardAnima* at = this; at != nullptr; at = at->info->localPos ? at->parent : nullptr) {
      sum.x += at->info->pos.x;
      sum.y += at->info->pos.y;
      sum.z += at->info->pos.z;
    }
    child->position->pos.x -= sum.x;
    child->position->pos.y -= sum.y;
    child->position->pos.z -= sum.z;
  }
  child->parent = this;
  AddChildNode(child->root.get());
}

void BoardAnima::RemoveChild(BoardAnima* child) {
  if (child == nullptr) return;
  if (children) children->Remove(child->root.get());
  // The child's position stays as AddChild left it, relative to this anima; no board offset is
  // added back.
  child->parent = nullptr;
}

void BoardAnima::InsertBelowPosition(Orix::SGxLink* link) {
  // The new link must take over the old child first. In the other order the position would drop
  // the subtree and the link would become its own child.
  link->child = position->child;
  position->child = link;
}

boost::intrusive_ptr<Orix::AnimaControl> BoardAnima::BindTracks(const Orix::AnimaContainer& set,
                                                              std::vector<std::string>* unbound) {
  // Makes the links that the tracks will drive, at most one of each kind for the life of the
  // anima, before BindAnimas searches the tree for them. Each starts neutral (no turn, scale 1,
  // white, fully visible), so adding it changes nothing by itself. Every new link goes directly
  // below the position and so encloses those made earlier.
  for (const auto& track : set.animas) {
    const std::string path = Orix::SGxNodeIO::NodePath(track.first);
    if (StartsWithNoCase(path, "Rotation") && !rotation) {
      rotation.reset(new Orix::SGx2dScreenOri(nullptr, 1.0f, 0.0f));
      InsertBelowPosition(rotation.get());
    } else if (StartsWithNoCase(path, "Scale") && !scale) {
      scale.reset(new Orix::SGx2dScreenScale(nullptr, Vector2(1.0f, 1.0f)));
      InsertBelowPosition(scale.get());
    } else if (StartsWithNoCase(path, "Diffuse") && !diffuse) {
      diffuse.reset(new Orix::SGxDiffuseColor(nullptr, Color(255, 255, 255, 255)));
      InsertBelowPosition(diffuse.get());
    } else if (StartsWithNoCase(path, "Visibility") && !visibility) {
      visibility.reset(new Orix::SGxVisibility(nullptr, 1.0f));
      InsertBelowPosition(visibility.get());
    }
  }
  return Orix::SGxNodeIO::BindAnimas(set, root.get(), unbound);
}

bool BoardAnima::IsMaskHit(int x, int y) const {
  if (x < 0 || y < 0 || x >= maskWidth_ || y >= maskHeight_) return false;
  // Pixels are numbered row by row: in a mask 64 wide, (3, 2) is 131. The size test below covers
  // an anima whose mask was never read.
  const size_t bit = static_cast<size_t>(y) * static_cast<size_t>(maskWidth_) + static_cast<size_t>(x);
  return bit < hitMask.size() && hitMask[bit];
}

void ReportMissingPictures(const std::string& boardFile, const std::vector<BoardAnimaPtr>& animas) {
  std::set<std::string> told;
  for (const BoardAnimaPtr& anima : animas) {
    // The insert comes last in the condition, so only paths that are really missing are
    // remembered, and animas sharing a picture give one report.
    if (!anima || !anima->MissesPicture() || !told.insert(anima->info->path).second) continue;
    ReportContentError("%s: Anima %s names the picture %s, which does not exist; it is drawn blank",
                       boardFile.c_str(), anima->info->name.str().c_str(), anima->info->path.c_str());
  }
}

bool BoardAnima::HasDummyImageSize() const {
  return info->imageDummy[0] != 0 && info->imageDummy[1] != 0;
}

bool BoardAnima::HasDummyRectSize() const {
  return info->rectDummy[2] != 0 && info->rectDummy[3] != 0;
}

void GetPosVisitor::VisitLink(Orix::SGxLink& link) {
  // Once the sprite is found the result is written, and the rest of the tree is passed over.
  if (found_) return;
  SGxSimpleVisitor::VisitLink(link);
}

void GetPosVisitor::VisitGroup(Orix::SGxGroup& group) {
  if (found_) return;
  SGxSimpleVisitor::VisitGroup(group);
}

void GetPosVisitor::VisitPosition(Orix::SGxPosition& link) {
  if (found_) return;
  const Vector3 saved = offset_;
  // The link's offset is turned by the rotation gathered above it: under a quarter turn (cosine 0,
  // sine 1), (10, 0) adds (0, 10).
  offset_.x += link.pos.x * cos_ - link.pos.y * sin_;
  offset_.y += link.pos.x * sin_ + link.pos.y * cos_;
  offset_.z += link.pos.z;
  SGxSimpleVisitor::VisitLink(link);
  // Restored on the way back up, so that siblings visited next do not inherit this branch's
  // offset.
  offset_ = saved;
}

void GetPosVisitor::VisitRotation(Orix::SGx2dScreenOri& link) {
  if (found_) return;
  const float savedCos = cos_;
  const float savedSin = sin_;
  // The angle sum formulas join this link's turn to those above it; both lines need the saved
  // values, since cos_ is overwritten first.
  cos_ = savedCos * link.cosine - savedSin * link.sine;
  sin_ = savedSin * link.cosine + savedCos * link.sine;
  SGxSimpleVisitor::VisitLink(link);
  cos_ = savedCos;
  sin_ = savedSin;
}

void GetPosVisitor::VisitSprite(Orix::SGxSprite& sprite) {
  if (found_ || &sprite != target_) return;
  found_ = true;
  // The sprite's own position lies below all links, so it is rotated by the full sum too.
  const Vector3 own = sprite.GetPos();
  out_->x = offset_.x + own.x * cos_ - own.y * sin_;
  out_->y = offset_.y + own.x * sin_ + own.y * cos_;
  out_->z = offset_.z + own.z;
}

void SwapNodeVisitor::VisitLink(Orix::SGxLink& link) {
  // A link leading to the new node is not entered. In AddChildNode that node is the group that
  // already holds the sprite, so the search has nothing to do below it.
  if (link.child.get() == old_) {
    link.child = new_;
    ++count_;
  } else if (link.child.get() != new_) {
    SGxSimpleVisitor::VisitLink(link);
  }
}
