/*
 * Turns a particle file into emitter settings that can be sampled, in two stages. Load fills a
 * particle_system_params from the archive, and LoadResources then finds its image and reads its
 * emitter mask. This has to come before PerFrameBound, which measures particles by the image's
 * cell. Compile moves the block into a particle_system_definition, joining base values and
 * mutations into random sources and shrinking sizes to the bound. Reseed then gives those sources,
 * the force fields and the emitter shape their seeds from one number.
 */
#include "engine/particle_def.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/ascii.h"
#include "engine/content_errors.h"
#include "engine/math_utils.h"
#include "engine/vfs/archive.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/paths.h"

namespace Orix {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

std::string Lower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

// Replaces NaN and infinities. std::clamp and std::max would hand a NaN first argument straight
// back, so values that must end up in a range pass through here first.
float Finite(float value, float fallback) {
  return std::isfinite(value) ? value : fallback;
}

// Degrees wrapped into [lo, hi), kept in radians.
float Angle(float degrees, float lo, float hi) {
  // The wrap is done in degrees, before the conversion: 270 in [-180, 180) becomes -90, kept as
  // about -1.571. A non-finite angle becomes lo.
  return WrapF(lo, degrees, hi) * kDegreesToRadians;
}

class ParamReader {
 public:
  explicit ParamReader(VFS::IOArchive& archive) : archive_(archive) {}

  float Float(const char* name, float defaultValue) {
    if (!archive_.EnterAttribute(name)) return defaultValue;
    float value = defaultValue;
    VFS::SerializeValue(archive_.GetValueStream(), value);
    return value;
  }
  int32_t Int(const char* name, int32_t defaultValue) {
    if (!archive_.EnterAttribute(name)) return defaultValue;
    int32_t value = defaultValue;
    VFS::SerializeValue(archive_.GetValueStream(), value);
    return value;
  }
  bool Bool(const char* name, bool defaultValue) { return archive_.SerializeBool(name, defaultValue); }
  std::string String(const char* name, const std::string& defaultValue) {
    std::string value;
    archive_.SerializeString(name, value, defaultValue);
    return value;
  }
  Color Colour(const char* name, const Color& defaultValue) {
    Color value = defaultValue;
    if (archive_.EnterAttribute(name)) VFS::SerializeValue(archive_.GetValueStream(), value);
    return value;
  }
  Stage::TRect<int> Rect(const char* name) {
    Stage::TRect<int> value{0, 0, 0, 0};
    if (archive_.EnterAttribute(name)) VFS::SerializeValue(archive_.GetValueStream(), value);
    return value;
  }
  // "Name" + "X" and "Name" + "Y".
  Vector2 Pair(const std::string& name, const char* suffix = "") {
    // Pair("ChaosAmpl", "Mutation") reads ChaosAmplXMutation and ChaosAmplYMutation; a half that
    // the file leaves out is 0.
    return {Float((name + "X" + suffix).c_str(), 0.0f), Float((name + "Y" + suffix).c_str(), 0.0f)};
  }

 private:
  VFS::IOArchive& archive_;
};

}  // namespace

particle_system_params::particle_system_params() = default;

// Expects a ParticleSystem node that holds Params, with an optional Resources node ahead of it.
// Returns false when the root or Params is not found there or Resources fails to load; ReadParams
// has not run then, so the parameter fields keep their earlier values.
bool particle_system_params::Load(VFS::IOArchive& archive) {
  VFS::NodeScope root(archive, "ParticleSystem");
  if (!root) return false;
  bool hasResources = false;
  {
    VFS::NodeScope first(archive, nullptr);
    if (!first.Next()) return false;
    hasResources = VFS::IsNode(archive, "Resources");
  }
  // The block above only looked at the first child to learn its kind. Going back lets the same
  // child be read in full, as Resources or as Params.
  archive.Rewind();
  if (hasResources) {
    // The section is given contextMap_ before that map has a target; LoadResources sets the
    // target, so ids are looked up only after that.
    resources_ = std::make_unique<VFS::ResSection>(&contextMap_);
    if (!resources_->Load(archive, "Resources")) return false;
  }
  VFS::NodeScope params(archive, nullptr);
  if (!params.Next() || !VFS::IsNode(archive, "Params")) return false;
  ReadParams(archive);
  // The Params scope is still open, so ForceFields is searched for inside Params, not beside it.
  ReadForceFields(archive);
  return true;
}

void particle_system_params::ReadParams(VFS::IOArchive& archive) {
  ParamReader r(archive);
  startTimeShift = Finite(r.Float("StartTimeShift", 0.0f), 0.0f);
  // A negative shift is limited by kMaxPreRun, a positive one by kMaxStartDelay.
  startTimeShift = std::clamp(startTimeShift, -kMaxPreRun, kMaxStartDelay);
  reverseDrawOrder = r.Bool("ReverseDrawOrder", false);
  emitterType = r.String("EmitterType", "rectangle");
  emitterInnerSize = r.Float("EmitterInnerSize", 0.0f);
  emitterOuterSize = r.Float("EmitterOuterSize", 0.0f);
  emitterMinOverMax = r.Float("EmitterMinOverMax", 0.0f);
  imageId = r.String("ImageId", "");
  getEmitterColor = r.Bool("GetEmitterColor", false);
  emitTime = r.Float("EmitTime", 1.0f);
  emitterMask = r.String("EmitterMask", "");
  emitterMaskWidth = r.Int("EmitterMaskWidth", 0);
  emitterMaskHeight = r.Int("EmitterMaskHeight", 0);
  // Finite runs before the clamp, so an infinite Rate becomes 0 and not kMaxRate. Negative rates
  // are kept, down to -kMaxRate.
  rate = std::clamp(Finite(r.Float("Rate", 75.0f), 0.0f), -kMaxRate, kMaxRate);
  particleLifeTime = r.Float("ParticleLifeTime", 1.0f);
  particleLifeTimeMutation = r.Float("ParticleLifeTimeMutation", 0.0f);
  velocityDependentRate = r.Float("VelocityDependentRate", 0.0f);
  squareDependentRate = r.Float("SquareDependentRate", 0.0f);
  size = Finite(r.Float("Size", 1.0f), 1.0f);
  sizeMutation = Finite(r.Float("SizeMutation", 0.0f), 0.0f);
  growScale = std::max(Finite(r.Float("GrowScale", 1.0f), 1.0f), 0.0f);
  growScaleMutation = Finite(r.Float("GrowScaleMutation", 0.0f), 0.0f);
  startColor = r.Colour("StartColor", Color(255, 255, 255, 255));
  // StartColor must be read before this line, because it is the default for EndColor.
  endColor = r.Colour("EndColor", startColor);
  colorMutation = r.Colour("ColorMutation", Color(0, 0, 0, 0));
  middlePointMutation = r.Float("MiddlePointMutation", 0.0f);
  middlePoint = r.Float("MiddlePoint", 0.5f);
  // A middle point that cannot rise above 0 is put back to one half: 0.2 with a mutation of -0.3
  // sums to -0.1 and becomes 0.5. This comes before MiddleColor, whose default is the blend of
  // both colours at the corrected point.
  if (middlePoint + middlePointMutation <= 0.0f) middlePoint = 0.5f;
  middleColor = r.Colour("MiddleColor", Color::Lerp(startColor, endColor, middlePoint));
  speed = r.Float("Speed", 1.0f);
  speedMutation = r.Float("SpeedMutation", 0.0f);
  divergenceAmpl = r.Pair("DivergenceAmpl");
  divergenceAmplMutation = r.Pair("DivergenceAmpl", "Mutation");
  divergencePeriod = r.Pair("DivergencePeriod");
  divergencePeriodMutation = r.Pair("DivergencePeriod", "Mutation");
  divergencePhase = r.Pair("DivergencePhase");
  divergencePhaseMutation = r.Pair("DivergencePhase", "Mutation");
  chaosAmpl = r.Pair("ChaosAmpl");
  chaosAmplMutation = r.Pair("ChaosAmpl", "Mutation");
  chaosPeriod = r.Float("ChaosPeriod", 0.0f);
  chaosPeriodMutation = r.Float("ChaosPeriodMutation", 0.0f);
  fps = r.Float("Fps", 0.0f);
  fpsMutation = r.Float("FpsMutation", 0.0f);
  normalAcc = r.Float("NormalAcc", 0.0f);
  normalAccMutation = r.Float("NormalAccMutation", 0.0f);
  tangAcc = r.Float("TangAcc", 0.0f);
  tangAccMutation = r.Float("TangAccMutation", 0.0f);
  speedOriented = r.Bool("SpeedOriented", false);
  dieOnOffscreen = r.Bool("DieOnOffscreen", true);
  const std::string blend = Lower(r.String("BlendMode", "normal"));
  // Only the beginning is compared, so "Add" and "additive" both select kAdd; other text gives
  // kNormal.
  blendMode = blend.rfind("add", 0) == 0 ? ParticleBlend::kAdd : ParticleBlend::kNormal;
  const std::string motion = Lower(r.String("MotionInheritance", "free"));
  motionInheritance =
      (motion == "linked" || motion == "true") ? ParticleMotion::kLinked : ParticleMotion::kFree;
  const std::string animation = Lower(r.String("AnimationMode", "stretch"));
  // An unknown name ends up as kStretch, just like a missing attribute.
  animationMode = animation == "none"       ? ParticleAnimation::kNone
                  : animation == "once"     ? ParticleAnimation::kOnce
                  : animation == "loop"     ? ParticleAnimation::kLoop
                  : animation == "pingpong" ? ParticleAnimation::kPingPong
                                            : ParticleAnimation::kStretch;
  gravity = r.Float("Gravity", 0.0f);
  airResistance = r.Float("AirResistance", 0.0f);
  direction = Angle(r.Float("Direction", 0.0f), -180.0f, 180.0f);
  directionSpreadAngle = Angle(r.Float("DirectionSpreadAngle", 0.0f), 0.0f, 360.0f);
  phaseSpreadAngle = Angle(r.Float("PhaseSpreadAngle", 0.0f), 0.0f, 360.0f);
  // Phase and Rotation are stored with the opposite sign to the file's: a Phase of 90 is kept as
  // about -1.571.
  phase = -Angle(r.Float("Phase", 0.0f), -180.0f, 180.0f);
  rotation = -Angle(r.Float("Rotation", 0.0f), 0.0f, 360.0f);
  // The mutation is converted to radians but not wrapped, as it is an amount of variation and not
  // a direction.
  rotationMutation = r.Float("RotationMutation", 0.0f) * kDegreesToRadians;
  gravityDirection = Angle(r.Float("GravityDirection", 0.0f), -180.0f, 180.0f);
}

void particle_system_params::ReadForceFields(VFS::IOArchive& archive) {
  forceFields.clear();
  VFS::NodeScope fields(archive, "ForceFields");
  if (!fields) return;
  // -1 stands for no usable size. A missing, unreadable or negative attribute leaves it in place,
  // and the Field nodes are then counted instead.
  int64_t count = -1;
  if (archive.EnterAttribute("size")) {
    int32_t size = -1;
    if (VFS::SerializeValue(archive.GetValueStream(), size) && size >= 0) count = size;
  }
  if (count < 0) {
    count = 0;
    while (count < kMaxForceFields) {
      VFS::NodeScope field(archive, "Field");
      if (!field) break;
      ++count;
    }
    // Counting has walked through the Field nodes; the reading loop below has to start again from
    // the first.
    archive.Rewind();
  }
  // A size attribute can claim any number, so it is capped before memory is set aside for the
  // records.
  count = std::min<int64_t>(count, kMaxForceFields);
  forceFields.assign(static_cast<size_t>(count), ForceFieldParams());
  ParamReader r(archive);
  for (ForceFieldParams& record : forceFields) {
    VFS::NodeScope field(archive, "Field");
    // The file may hold fewer nodes than its size says: with a size of 5 and three Field nodes,
    // the last two records keep their default values.
    if (!field) break;
    record.region = r.Rect("Region");
    record.force = r.Float("Force", 0.0f);
    record.forceMutation = r.Float("ForceMutation", 0.0f);
    record.forceDirection = Angle(r.Float("ForceDirection", 0.0f), -180.0f, 180.0f);
    record.forceDirectionMutation = Angle(r.Float("ForceDirectionMutation", 0.0f), -180.0f, 180.0f);
  }
}

void particle_system_params::LoadResources(VFS::ResContext& context) {
  // Must come before the lookup below, which reaches contextMap_ directly or through the file's
  // own section.
  contextMap_.target = context.GetMap();
  if (!imageId.empty()) {
    // Ids are looked up in the file's own Resources section when it has one, otherwise in the map
    // of the caller's context.
    VFS::ResMap* map = resources_ ? static_cast<VFS::ResMap*>(resources_.get()) : &contextMap_;
    image = VFS::AnyToImage(map->Find(imageId));
  }
  // The type is compared as written, without lower-casing, so only "mask" in small letters loads
  // one.
  if (emitterType == "mask" && !emitterMask.empty() && emitterMaskWidth > 0 && emitterMaskHeight >= 1) {
    LoadMask(context.GetDirectory());
  }
}

// Estimates the worst case from base values plus the absolute mutations. A 64-pixel cell with Size
// 1, SizeMutation 0.5 and GrowScale 2 gives an edge of 64 * 1.5 * 2 = 192 pixels. Without an image
// the cell counts as 4 pixels.
particle_system_params::FrameBound particle_system_params::PerFrameBound() const {
  FrameBound bound;
  const float cell = image ? static_cast<float>(std::max(Stage::Image::GetCelWidth(image.get()),
                                                         Stage::Image::GetCelHeight(image.get())))
                           : 4.0f;
  // A particle is drawn between its birth size and that times its growth.
  const float largestSize = std::fabs(size) + std::fabs(sizeMutation);
  // A shrinking particle is largest at birth, so growth below 1 counts as 1.
  const float largestGrowth = std::max(1.0f, growScale + std::fabs(growScaleMutation));
  bound.edge = cell * largestSize * largestGrowth;
  // An edge twice the maximum gives a scale of 0.5; Compile applies it to the sizes.
  if (bound.edge > kMaxParticleEdge) bound.sizeScale = kMaxParticleEdge / bound.edge;
  const float edge = std::min(bound.edge, kMaxParticleEdge);
  // The number of squares of this edge that fit the pixel budget of a frame. An edge of 0 would
  // divide by zero, so the plain particle limit is used. The clamp below leaves at least one
  // particle.
  const float byFill = edge > 0.0f ? kMaxFramePixels / (edge * edge) : static_cast<float>(kMaxLiveParticles);
  bound.liveLimit = static_cast<int32_t>(std::clamp(byFill, 1.0f, static_cast<float>(kMaxLiveParticles)));
  const float longestLife = std::max(particleLifeTime + std::fabs(particleLifeTimeMutation), 0.0f);
  float perSecond = rate;
  if (squareDependentRate != 0.0f)
    perSecond += squareDependentRate * std::fabs(emitterInnerSize * emitterOuterSize);
  if (std::isnan(perSecond)) perSecond = rate;  // an emitter side of zero times an infinite one
  // Births per second times the longest life: a rate of 75 and a life of 1 with mutation 0.5 give
  // 112.5. A negative rate counts as none.
  bound.alive = std::max(perSecond, 0.0f) * longestLife;
  return bound;
}

void particle_system_params::ReportPerFrameBound(const std::string& fileName) const {
  // The bound is worked out afresh and only reported here; Compile computes it again and applies
  // it.
  const FrameBound bound = PerFrameBound();
  if (!bound.Exceeded()) return;
  ReportContentError(
      "%s: asks for particles %g pixels across, %g alive at once; drawn at most %g across, %d alive",
      fileName.c_str(), bound.edge, bound.alive, std::min(bound.edge, kMaxParticleEdge), bound.liveLimit);
}

void particle_system_params::LoadMask(const std::string& directory) {
  // Dropped first, so that the early returns below leave no mask from a previous load.
  mask.reset();
  if (emitterMaskWidth > EmitterMask::kMaxSide || emitterMaskHeight > EmitterMask::kMaxSide) return;
  // One byte per pixel. The product is taken in 64 bits, and its limit is checked before the
  // buffer is allocated.
  const int64_t pixels = int64_t{emitterMaskWidth} * emitterMaskHeight;
  if (pixels > EmitterMask::kMaxPixels) return;
  VFS::IStreamPtr stream = VFS::OpenFile(VFS::ResolvePath(emitterMask + ".raw", directory));
  if (!stream) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(pixels), 0);
  size_t filled = 0;
  // A read may deliver less than asked for, so it is repeated until the buffer is full or nothing
  // more comes. A 64 by 64 mask needs 4096 bytes; if the file has 4000, the last 96 stay 0.
  while (filled < bytes.size()) {
    const size_t got = stream->Read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  mask = new EmitterMask(emitterMaskWidth, emitterMaskHeight, bytes);
}

particle_system_definition::particle_system_definition(const particle_system_definition& other) {
  *this = other;
}

// Written out by hand because the shape has to be cloned. A field added to the definition must be
// added here too, or copies silently miss it; the copy constructor also relies on this operator.
particle_system_definition& particle_system_definition::operator=(const particle_system_definition& other) {
  if (this == &other) return *this;
  liveLimit = other.liveLimit;
  startTimeShift = other.startTimeShift;
  reverseDrawOrder = other.reverseDrawOrder;
  // Each definition needs a shape of its own, since Reseed changes it: with a shared one,
  // reseeding a copy would disturb the original. A null shape stays null.
  shape = other.shape ? other.shape->Clone() : nullptr;
  image = other.image;
  emitTime = other.emitTime;
  blendMode = other.blendMode;
  getEmitterColor = other.getEmitterColor;
  motionInheritance = other.motionInheritance;
  rate = other.rate;
  lifeTime = other.lifeTime;
  velocityDependentRate = other.velocityDependentRate;
  squareDependentRate = other.squareDependentRate;
  size = other.size;
  growScale = other.growScale;
  startColor = other.startColor;
  middleColor = other.middleColor;
  endColor = other.endColor;
  middlePoint = other.middlePoint;
  velocity = other.velocity;
  normalAcc = other.normalAcc;
  tangAcc = other.tangAcc;
  phase = other.phase;
  angularSpeed = other.angularSpeed;
  divergenceAmplX = other.divergenceAmplX;
  divergenceAmplY = other.divergenceAmplY;
  divergencePeriodX = other.divergencePeriodX;
  divergencePeriodY = other.divergencePeriodY;
  divergencePhaseX = other.divergencePhaseX;
  divergencePhaseY = other.divergencePhaseY;
  chaosAmplX = other.chaosAmplX;
  chaosAmplY = other.chaosAmplY;
  chaosPeriod = other.chaosPeriod;
  fps = other.fps;
  animationMode = other.animationMode;
  speedOriented = other.speedOriented;
  dieOnOffscreen = other.dieOnOffscreen;
  gravity = other.gravity;
  airResistance = other.airResistance;
  forceFields = other.forceFields;
  return *this;
}

// The image and mask of p must be resolved by now, as the shape takes the mask and the bound
// measures the image.
void particle_system_definition::Compile(const particle_system_params& p) {
  startTimeShift = p.startTimeShift;
  reverseDrawOrder = p.reverseDrawOrder;
  shape =
      CreateEmitterShape(p.emitterType, p.emitterInnerSize, p.emitterOuterSize, p.emitterMinOverMax, p.mask);
  image = p.image;
  emitTime = p.emitTime;
  blendMode = p.blendMode;
  getEmitterColor = p.getEmitterColor;
  motionInheritance = p.motionInheritance;
  rate = p.rate;
  lifeTime = RandomFloat(p.particleLifeTime, p.particleLifeTimeMutation);
  velocityDependentRate = p.velocityDependentRate;
  squareDependentRate = p.squareDependentRate;
  const particle_system_params::FrameBound bound = p.PerFrameBound();
  liveLimit = bound.liveLimit;
  // Size and mutation shrink by the same factor, which keeps their ratio: 2 with mutation 1 at a
  // scale of 0.5 becomes 1 with 0.5. Growth is left alone, as the bound already includes it.
  size = RandomFloat(p.size * bound.sizeScale, p.sizeMutation * bound.sizeScale);
  growScale = RandomFloat(std::max(p.growScale, 0.0f), p.growScaleMutation);
  startColor = RandomColor(p.startColor, p.colorMutation);
  middleColor = RandomColor(p.middleColor, p.colorMutation);
  endColor = RandomColor(p.endColor, p.colorMutation);
  middlePoint = ClampedUnitRandom(p.middlePoint, p.middlePointMutation);
  // Direction 0 points along -y, and 90 degrees turns that to +x.
  velocity =
      RandomVelocity(Rotate({0.0f, -1.0f}, p.direction), p.directionSpreadAngle, p.speed, p.speedMutation);
  normalAcc = RandomFloat(p.normalAcc, p.normalAccMutation);
  tangAcc = RandomFloat(p.tangAcc, p.tangAccMutation);
  // Half the spread is passed as the mutation: a PhaseSpreadAngle of 90 degrees gives about 0.785.
  phase = RandomFloat(p.phase, p.phaseSpreadAngle * 0.5f);
  angularSpeed = RandomFloat(p.rotation, p.rotationMutation);
  divergenceAmplX = RandomFloat(p.divergenceAmpl.x, p.divergenceAmplMutation.x);
  divergenceAmplY = RandomFloat(p.divergenceAmpl.y, p.divergenceAmplMutation.y);
  divergencePeriodX = RandomFloat(p.divergencePeriod.x, p.divergencePeriodMutation.x);
  divergencePeriodY = RandomFloat(p.divergencePeriod.y, p.divergencePeriodMutation.y);
  divergencePhaseX = RandomFloat(p.divergencePhase.x, p.divergencePhaseMutation.x);
  divergencePhaseY = RandomFloat(p.divergencePhase.y, p.divergencePhaseMutation.y);
  chaosAmplX = RandomFloat(p.chaosAmpl.x, p.chaosAmplMutation.x);
  chaosAmplY = RandomFloat(p.chaosAmpl.y, p.chaosAmplMutation.y);
  chaosPeriod = RandomFloat(p.chaosPeriod, p.chaosPeriodMutation);
  fps = RandomFloat(p.fps, p.fpsMutation);
  animationMode = p.animationMode;
  speedOriented = p.speedOriented;
  dieOnOffscreen = p.dieOnOffscreen;
  // Gravity starts from +y, unlike the velocity: at angle 0 a positive value pulls along +y, at 90
  // degrees along -x.
  gravity = Rotate({0.0f, p.gravity}, p.gravityDirection);
  airResistance = p.airResistance;
  // Compiling into a definition that already has fields must replace them, not append to them.
  forceFields.clear();
  for (const ForceFieldParams& field : p.forceFields) {
    ForceField compiled;
    compiled.region = field.region;
    // Only the random strength is set up here; the acceleration is drawn from it in Reseed.
    compiled.strength = RandomVelocity(Rotate({0.0f, -1.0f}, field.forceDirection),
                                       field.forceDirectionMutation, field.force, field.forceMutation);
    forceFields.push_back(compiled);
  }
}

// The sources draw from one seeder in a fixed order. Adding, removing or moving a draw changes the
// seeds of those after it, and so how an effect looks for a given seed.
void particle_system_definition::Reseed(uint32_t seed) {
  DefinitionSeeder seeder(seed);
  lifeTime.Seed(seeder);
  size.Seed(seeder);
  growScale.Seed(seeder);
  startColor.Seed(seeder.Next());
  middleColor.Seed(seeder.Next());
  endColor.Seed(seeder.Next());
  middlePoint.Seed(seeder);
  velocity.Seed(seeder);
  for (RandomFloat* value : {&normalAcc, &tangAcc, &phase, &angularSpeed, &divergenceAmplX, &divergenceAmplY,
                             &divergencePeriodX, &divergencePeriodY, &divergencePhaseX, &divergencePhaseY,
                             &chaosAmplX, &chaosAmplY, &chaosPeriod, &fps}) {
    value->Seed(seeder);
  }
  for (ForceField& field : forceFields) {
    field.strength.Seed(seeder);
    // Sampled once per reseed, right after its source is seeded, so the field's acceleration
    // follows from the new seed.
    field.acceleration = field.strength.Sample();
  }
  if (shape) shape->Reseed(seeder.Next());
}

}  // namespace Orix
