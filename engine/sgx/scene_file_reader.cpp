// Scene files: a "Resources" section, then one node element that becomes the
// root of the tree. Node elements build groups, sprites, primitives, particle
// systems, user properties and anima controls; the attributes of every node
// element wrap the node in links, the first attribute innermost. Anima
// controls named by slot are bound once the whole tree stands.
#include <array>
#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/particle_def.h"
#include "engine/sgx/anima.h"
#include "engine/sgx/sgx_node_find.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/sgx/sgx_primitives.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/paths.h"
#include "engine/vfs/resource_factories.h"
#include "engine/vfs/resource_section.h"
#include "framework/float_to_int.h"
#include "framework/log.h"
#include "standin/log_text.h"

namespace Orix {

namespace {

// LoadAnimaContainer looks for this name twice: on the outer element and on one nested in it.
constexpr const char* kContainerRoot = "Anima.Container";
constexpr const char* kFileExtension = ".xml";
// The anima type ids the factory knows are shorter than this.
constexpr size_t kMaxTypeIdLength = 31;
constexpr size_t kMaxClipFloats = 2 * static_cast<size_t>(SGxNodeIO::kMaxClipPoints);
// A polygon needs four points to clip.
constexpr size_t kMinClipFloats = 8;
constexpr const char* kSlotUp = "../";
constexpr size_t kSlotUpLength = 3;

// Reads one anima element: its "Anima.Control" child is passed over, its
// "TypeId" picks the type, and the anima reads its bounds and keys from the
// children that follow. Null when the type is unknown or the read fails.
boost::intrusive_ptr<AbstractAnima> ReadAnima(VFS::LoaderXml& archive) {
  archive.EnterNode("Anima.Control");
  archive.LeaveNode();
  std::string typeId;
  archive.ReadString("TypeId", typeId);
  // The cut comes before the lookup, so only the first 31 characters of a longer id count.
  if (typeId.size() > kMaxTypeIdLength) typeId.resize(kMaxTypeIdLength);
  boost::intrusive_ptr<AbstractAnima> anima = CreateAnima(typeId.c_str());
  if (!anima || !anima->Read(archive)) return nullptr;
  return anima;
}

// Reads every "Anima" child of the current element's "Animas" child and
// attaches it to the control; slots, when given, collects them with their
// "slot" attribute. False when an anima fails.
bool ReadAnimas(VFS::LoaderXml& archive, AnimaControl* control,
                std::vector<std::pair<std::string, boost::intrusive_ptr<AbstractAnima>>>* slots) {
  bool ok = true;
  if (archive.EnterNode("Animas")) {
    while (ok) {
      // LeaveNode is called for each attempt to enter, a failed one included, which is why it
      // comes before the break. The same pairing holds for the other element reads in this reader.
      const bool entered = archive.EnterNode("Anima");
      if (entered) {
        std::string slot;
        if (slots != nullptr) archive.ReadString("slot", slot);
        boost::intrusive_ptr<AbstractAnima> anima = ReadAnima(archive);
        if (anima) {
          // Done only after a successful read. Animas attached before a later one fails stay on
          // the control, and LoadAnimaContainer then discards the whole container.
          anima->SetControl(control);
          if (slots != nullptr) slots->emplace_back(std::move(slot), std::move(anima));
        } else {
          ok = false;
        }
      }
      archive.LeaveNode();
      if (!entered) break;
    }
  }
  archive.LeaveNode();
  return ok;
}

// Reads one scene by recursive descent. The first error recorded stops further elements from being
// read and makes Load return false. Groups, cache, level and position describe the place in the
// file currently being read; pending bindings collect up to the end of Load.
class SceneFileReader {
 public:
  SceneFileReader(VFS::LoaderXml& archive, VFS::ResMap* maps)
      : archive_(archive), maps_(maps), directory_(archive.GetDirectory()) {}

  bool Load(SGxNodePtr& root);
  const std::string& GetError() const { return error_; }

 private:
  // A node built so far and the first link wrapped around it.
  struct Links {
    // What the parent receives, while innermost is where ReadNode hangs the content. With no
    // links, innermost is null and outer is the node itself.
    SGxNodePtr outer;
    SGxLink* innermost = nullptr;
  };
  // A control node made without its AnimaControl, and the group from which the rest of its slot
  // path is searched once the tree is complete.
  struct PendingBinding {
    std::string path;
    boost::shared_ptr<AnimaContainer> container;
    boost::intrusive_ptr<SGxAnimaControl> node;
    boost::intrusive_ptr<SGxVecGroup> group;
  };
  struct CacheSlot {
    SGxNodePtr node;
    // The nesting level of the element that stored the node while that
    // element is still being read (0 once it ended): using the node then
    // would put it inside itself.
    int openLevel = 0;
  };

  SGxNodePtr ReadChildNode();
  SGxNodePtr ReadElement();
  SGxNodePtr ReadGroup();
  SGxNodePtr ReadNode();
  SGxNodePtr ReadAnimaCtrl();
  SGxNodePtr ReadUserProps();
  SGxNodePtr ReadPSystem();
  SGxNodePtr ReadXSprite();
  SGxNodePtr ReadPrimitive();
  Links ApplyAttributes(SGxNodePtr node);
  static void Wrap(Links& links, SGxLink* link);
  void ApplyClip(Links& links);
  void ApplyAnimaContainer(Links& links);
  void StoreInCache(const Links& links);

  // A missing attribute leaves the value untouched, so callers preset their defaults. True means
  // that the attribute is there, not that its text was well formed.
  template <class T>
  bool ReadAttribute(const char* name, T& value) {
    if (!archive_.EnterAttribute(name)) return false;
    VFS::SerializeValue(archive_.GetValueStream(), value);
    return true;
  }
  bool ReadString(const char* name, std::string& value) { return archive_.ReadString(name, value); }
  // Paths in a scene are written without extension and resolved against the scene's own directory.
  std::string ResolveFile(const std::string& path) const {
    return VFS::ResolvePath(path, directory_) + kFileExtension;
  }
  boost::shared_ptr<AnimaContainer> LoadContainerFile(const std::string& path) const;
  // Keeps the first error; later ones are mostly its consequences.
  void Fail(const std::string& error) {
    if (error_.empty()) error_ = error;
  }
  bool Failed() const { return !error_.empty(); }

  VFS::LoaderXml& archive_;
  VFS::ResMap* maps_;
  std::string directory_;
  // Enclosing groups, outermost first. The plain pointers hold because each ReadGroup keeps a
  // reference until it has popped its entry.
  std::vector<SGxVecGroup*> groups_;
  std::array<CacheSlot, SGxNodeIO::kCacheSlots> cache_;
  // The nesting level of the element being read.
  int level_ = 0;
  // Sum of the positions of the enclosing elements, against which global_pos is turned into a
  // local one.
  Vector3 position_;
  std::vector<PendingBinding> pending_;
  std::string error_;
};

bool SceneFileReader::Load(SGxNodePtr& root) {
  SGxNodePtr tree;
  if (archive_.EnterNode("SceneGraph")) {
    // The section's own resources are not used by the elements of the file.
    VFS::ResSection resources(nullptr);
    // The section has to be read although its content is dropped, since a missing or broken one
    // fails the scene and the root element follows it.
    if (resources.Load(archive_, "Resources")) {
      tree = ReadChildNode();
    } else {
      Fail("the \"Resources\" section is missing or failed");
    }
  } else {
    Fail("no \"SceneGraph\" element");
  }
  archive_.LeaveNode();
  // A parser error is reported only if the reader has none of its own.
  if (!Failed() && archive_.HasFailed()) Fail(archive_.GetError());
  if (!Failed() && !tree) Fail("no root node element");
  if (Failed()) return false;

  // The bindings wait until here because a slot may name a node that comes later in the file than
  // its control. Each search gets its own copy of the path and a fresh limit.
  for (auto binding = pending_.rbegin(); binding != pending_.rend(); ++binding) {
    std::string path = binding->path;
    int limit = SGxNodeFindHelper::kDefaultLimit;
    SGxNode* target = SGxNodeFindHelper::Find(binding->group.get(), path, limit);
    binding->node->control = SGxNodeIO::BindAnimas(*binding->container, target);
  }
  // Reached only on success, so a failed load leaves the caller's root as it was.
  root = std::move(tree);
  return true;
}

// Null can mean no further element, an element that built nothing, or an error; callers that need
// to know which ask Failed.
SGxNodePtr SceneFileReader::ReadChildNode() {
  if (Failed()) return nullptr;
  SGxNodePtr node;
  if (archive_.EnterNextNode()) node = ReadElement();
  archive_.LeaveNode();
  return node;
}

SGxNodePtr SceneFileReader::ReadElement() {
  // Put back at the end, so a position set by this element reaches its children but not its
  // siblings.
  const Vector3 position = position_;
  ++level_;
  SGxNodePtr node;
  if (VFS::IsNode(archive_, "Group")) {
    node = ReadGroup();
  } else if (VFS::IsNode(archive_, "Node")) {
    node = ReadNode();
  } else if (VFS::IsNode(archive_, "AnimaCtrl")) {
    node = ReadAnimaCtrl();
  } else if (VFS::IsNode(archive_, "UserProps")) {
    node = ReadUserProps();
  } else if (VFS::IsNode(archive_, "PSystem")) {
    node = ReadPSystem();
  } else if (VFS::IsNode(archive_, "XSprite")) {
    node = ReadXSprite();
  } else if (VFS::IsNode(archive_, "Primitive")) {
    node = ReadPrimitive();
  }
  // The nodes this element stored are complete now.
  for (CacheSlot& cached : cache_) {
    // Only slots stored at this level are released. One stored by an enclosing element stays
    // locked, because that element is still open.
    if (cached.openLevel == level_) cached.openLevel = 0;
  }
  --level_;
  position_ = position;
  return Failed() ? nullptr : node;
}

SGxNodePtr SceneFileReader::ReadGroup() {
  // Each group is one more level of recursion, so this also limits how deep nested groups can take
  // the stack.
  if (groups_.size() >= static_cast<size_t>(SGxNodeIO::kMaxGroupDepth)) {
    Fail("groups nested deeper than " + std::to_string(SGxNodeIO::kMaxGroupDepth));
    return nullptr;
  }
  boost::intrusive_ptr<SGxVecGroup> group(new SGxVecGroup);
  groups_.push_back(group.get());
  // Comes before the children because it sets position_, which their global_pos is measured from.
  Links links = ApplyAttributes(group);
  // The first element that yields no node ends the children.
  while (SGxNodePtr child = ReadChildNode()) group->Add(child.get());
  groups_.pop_back();
  return links.outer;
}

// Wraps a cached node or a child element in this element's links without adding a node of its own.
// The links are built first around nothing and the content is hung in afterwards.
SGxNodePtr SceneFileReader::ReadNode() {
  Links links = ApplyAttributes(nullptr);
  if (Failed()) return nullptr;
  SGxNodePtr content;
  int32_t slot = -1;
  if (ReadAttribute("cash.get", slot)) {
    if (slot < 0 || slot >= SGxNodeIO::kCacheSlots) {
      Fail("\"cash.get\" slot " + std::to_string(slot) + " is outside the node cache");
      return nullptr;
    }
    const CacheSlot& cached = cache_[static_cast<size_t>(slot)];
    // Taking a node from inside the element that stored it would close a loop in the tree.
    if (cached.openLevel != 0) {
      Fail("\"cash.get\" slot " + std::to_string(slot) + " names a node that is still being read");
      return nullptr;
    }
    content = cached.node;
  }
  // An empty cache slot is no error; the child element is read in its place.
  if (!content) content = ReadChildNode();
  // Without links the content itself is the result, and it may be null. With links the chain is
  // returned even if it has no content.
  if (links.innermost == nullptr) return content;
  links.innermost->child = content;
  return links.outer;
}

SGxNodePtr SceneFileReader::ReadAnimaCtrl() {
  std::string path;
  std::string slot;
  ReadString("path", path);
  ReadString("slot", slot);
  SGxNodePtr node;
  if (!path.empty() && !slot.empty()) {
    size_t ups = 0;
    size_t at = 0;
    // Each leading "../" goes one group further out. With four groups open, "../../door" gives two
    // ups, group index 1 and the remaining path "door".
    while (slot.compare(at, kSlotUpLength, kSlotUp) == 0) {
      ++ups;
      at += kSlotUpLength;
    }
    // A path that climbs past the outermost group builds no control and records no error.
    if (ups < groups_.size()) {
      SGxVecGroup* group = groups_[groups_.size() - 1 - ups];
      if (boost::shared_ptr<AnimaContainer> container = LoadContainerFile(path)) {
        // The control stays null until Load binds the container.
        boost::intrusive_ptr<SGxAnimaControl> control(new SGxAnimaControl(nullptr, nullptr));
        pending_.push_back({slot.substr(at), std::move(container), control, group});
        node = control;
      }
    }
  }
  return ApplyAttributes(node).outer;
}

SGxNodePtr SceneFileReader::ReadUserProps() {
  boost::intrusive_ptr<SGxUserProps> link(new SGxUserProps);
  link->props.Load(archive_);
  return ApplyAttributes(link).outer;
}

SGxNodePtr SceneFileReader::ReadPSystem() {
  std::string path;
  ReadString("path", path);
  const std::string file = ResolveFile(path);
  VFS::IStreamPtr stream = VFS::OpenFile(file);
  // A file that cannot be opened gives no node and no error. Inside a group that also ends the
  // list of children.
  if (!stream) return nullptr;
  VFS::LoaderXml document(stream.get(), file);
  particle_system_params params;
  params.Load(document);
  // Resources named in the particle file are looked up from the scene's directory, not from that
  // of the particle file.
  VFS::ResContext context(directory_, maps_);
  params.LoadResources(context);
  params.ReportPerFrameBound(file);
  particle_system_definition definition;
  // Needs the parameters with their resources loaded, so it comes last.
  definition.Compile(params);
  // Built at the origin without velocity; the links around the node place it.
  boost::intrusive_ptr<SGxPSys> system(new SGxPSys(definition, {}, 0.0f, {}));
  Vector2 bounds;
  // Applied to the finished system because it resizes and reseeds the emitter shape held there.
  if (ReadAttribute("bounds", bounds)) system->SetEmitterSize(bounds.x, bounds.y);
  return ApplyAttributes(system).outer;
}

SGxNodePtr SceneFileReader::ReadXSprite() {
  VFS::ImageRes record;
  ReadString("image_path", record.path);
  ReadString("image.id", record.id);
  // The attributes are taken first and "Image" children then read into the same record; other
  // children are passed over.
  for (;;) {
    const bool entered = archive_.EnterNextNode();
    if (entered && VFS::IsNode(archive_, "Image")) record.Serialize(archive_);
    archive_.LeaveNode();
    if (!entered) break;
  }
  VFS::ResContext context(directory_, maps_);
  record.Load(context);
  boost::intrusive_ptr<SGxSprite> sprite(new SGxSprite(record.image.get(), false, record.additive));
  if (!record.frames.empty()) {
    // Handed over to the sprite; nothing here deletes it.
    auto* frames = new std::vector<Stage::Image*>;
    for (const auto& frame : record.frames) frames->push_back(frame.get());
    sprite->SetFrames(frames);
  }
  return ApplyAttributes(sprite).outer;
}

SGxNodePtr SceneFileReader::ReadPrimitive() {
  Color color(255, 255, 255, 255);
  float z = 0.0f;
  ReadAttribute("color", color);
  ReadAttribute("Z", z);
  SGxNodePtr node;
  Stage::TRect<int> rect;
  if (ReadAttribute("rect", rect)) {
    // Turns origin and size into two corners: 10, 20, 30, 40 becomes (10, 20) to (40, 60).
    const float x = static_cast<float>(rect.x);
    const float y = static_cast<float>(rect.y);
    node = new SGxRect(
        {x, y, z}, {x + static_cast<float>(rect.width), y + static_cast<float>(rect.height), z}, color, 0);
  }
  Vector3 ellipse;
  // Replaces the rectangle if both are given. The third number is cut to a whole one, 7.9 to 7.
  if (ReadAttribute("elli", ellipse)) {
    node = new SGxEllipse({ellipse.x, ellipse.y}, Stage::TruncateToInt(ellipse.z), color);
  }
  return ApplyAttributes(node).outer;
}

// Puts the link on the outside. Wrapping a node in a colour and then a position gives position,
// colour, node, with the colour remembered as innermost.
void SceneFileReader::Wrap(Links& links, SGxLink* link) {
  link->child = links.outer;
  links.outer = link;
  if (links.innermost == nullptr) links.innermost = link;
}

// The order of the checks here sets the nesting, not the order of the attributes in the file.
// Moving a check changes which links lie inside which, and so what an anima container can be bound
// to.
SceneFileReader::Links SceneFileReader::ApplyAttributes(SGxNodePtr node) {
  Links links{std::move(node), nullptr};
  if (Failed()) return links;

  Color color;
  if (ReadAttribute("color", color)) Wrap(links, new SGxDiffuseColor(nullptr, color));
  Vector2 scale(1.0f, 1.0f);
  if (ReadAttribute("scale", scale)) Wrap(links, new SGx2dScreenScale(nullptr, scale));
  float angle = 0.0f;
  // The angle is in radians; the link takes its cosine and sine.
  if (ReadAttribute("rot", angle)) Wrap(links, new SGx2dScreenOri(nullptr, std::cos(angle), std::sin(angle)));

  Vector3 position;
  if (ReadAttribute("global_pos", position)) {
    // Inside elements that add up to (100, 50), a global_pos of (130, 60) becomes a local (30,
    // 10), and children then count from (130, 60). Only positions enter the sum; scale and
    // rotation do not.
    Wrap(links, new SGxPosition(
                    nullptr, {position.x - position_.x, position.y - position_.y, position.z - position_.z}));
    // If several position attributes are present, global_pos wins over pos, and pos over
    // screen_pos.
    position_ = position;
  } else if (ReadAttribute("pos", position) || ReadAttribute("screen_pos", position)) {
    Wrap(links, new SGxPosition(nullptr, position));
    position_ = {position_.x + position.x, position_.y + position.y, position_.z + position.z};
  }

  float visibility = 1.0f;
  if (ReadAttribute("vis", visibility)) Wrap(links, new SGxVisibility(nullptr, visibility));
  ApplyClip(links);
  if (Failed()) return links;
  ApplyAnimaContainer(links);

  Vector3 reject(1.0f, 1.0f, 1.0f);
  // A factor of one on each axis changes nothing, so no link is spent on it.
  if (ReadAttribute("reject.pos", reject) && reject != Vector3(1.0f, 1.0f, 1.0f)) {
    Wrap(links, new SGxProps(nullptr, SGxProps::kScaleInheritedPosition, reject));
  }
  std::string name;
  if (ReadString("name", name)) Wrap(links, new SGxName(nullptr, name));
  // Last, so that the cached node carries the complete chain of links.
  StoreInCache(links);
  return links;
}

void SceneFileReader::ApplyClip(Links& links) {
  SGxClip* clip = nullptr;
  std::string text;
  if (ReadString("clip.poly", text)) {
    // Trailing blanks would read as one more (failed) item.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    std::istringstream input(text);
    VFS::ValueInpTxt values(&input);
    // One float more than the polygon may hold tells a longer one apart.
    std::array<float, kMaxClipFloats + 1> floats{};
    const size_t count = values.Floats(floats.data(), floats.size());
    if (count > kMaxClipFloats) {
      Fail("\"clip.poly\" has more than " + std::to_string(SGxNodeIO::kMaxClipPoints) + " points");
      return;
    }
    // Fewer than four points are ignored without an error.
    if (count >= kMinClipFloats) {
      std::vector<Vector2> points;
      // A left-over single number is dropped: nine floats give four points.
      for (size_t i = 0; i + 1 < count; i += 2) points.emplace_back(floats[i], floats[i + 1]);
      clip = new SGxClip;
      clip->SetPolygon(std::move(points));
      Wrap(links, clip);
    }
  }
  Stage::TRect<int> rect;
  if (ReadAttribute("clip.rect", rect) && rect.width > 0 && rect.height >= 1) {
    // A polygon and a rectangle on the same element share one clip link.
    if (clip == nullptr) {
      clip = new SGxClip;
      Wrap(links, clip);
    }
    clip->rect = rect;
  }
}

void SceneFileReader::ApplyAnimaContainer(Links& links) {
  std::string path;
  bool play = false;
  // "animactrl" takes precedence and leaves the control unstarted; "anima" starts it at once.
  if (!ReadString("animactrl", path)) {
    if (!ReadString("anima", path)) return;
    play = true;
  }
  boost::shared_ptr<AnimaContainer> container = LoadContainerFile(path);
  if (!container) return;
  // Bound to the chain as it stands, so the position, colour and clip links are within it, while
  // the reject.pos and name links added later are outside.
  boost::intrusive_ptr<AnimaControl> control = SGxNodeIO::BindAnimas(*container, links.outer.get());
  Wrap(links, new SGxAnimaControl(nullptr, control.get()));
  if (play && control) control->Play();
}

void SceneFileReader::StoreInCache(const Links& links) {
  int32_t slot = -1;
  // A negative slot is taken as no request, while one beyond the cache fails the scene.
  if (!ReadAttribute("cash.set", slot) || slot < 0) return;
  if (slot >= SGxNodeIO::kCacheSlots) {
    Fail("\"cash.set\" slot " + std::to_string(slot) + " is outside the node cache");
    return;
  }
  CacheSlot& cached = cache_[static_cast<size_t>(slot)];
  cached.node = links.outer;
  // Locks the slot against "cash.get" until ReadElement finishes this element.
  cached.openLevel = level_;
}

// Null when the file cannot be opened or its container fails to load. Neither records an error, so
// the scene loads on without that animation.
boost::shared_ptr<AnimaContainer> SceneFileReader::LoadContainerFile(const std::string& path) const {
  const std::string file = ResolveFile(path);
  VFS::IStreamPtr stream = VFS::OpenFile(file);
  if (!stream) return nullptr;
  VFS::LoaderXml document(stream.get(), file);
  boost::shared_ptr<AnimaContainer> container;
  if (!SGxNodeIO::LoadAnimaContainer(document, container, kContainerRoot)) return nullptr;
  return container;
}

}  // namespace

// Sets root only on success; otherwise the first error goes to the log.
bool SGxNodeIO::LoadSceneGraph(VFS::LoaderXml& archive, SGxNodePtr& root, VFS::ResMap* maps) {
  SceneFileReader reader(archive, maps);
  if (reader.Load(root)) return true;
  Stage::Log("SGxNodeIO : Failed: %s\n", standin::logSafe(reader.GetError()).c_str());
  return false;
}

bool SGxNodeIO::LoadAnimaContainer(VFS::LoaderXml& archive, boost::shared_ptr<AnimaContainer>& container,
                                   const char* rootName) {
  bool ok = false;
  if (archive.EnterNode(rootName)) {
    bool inner = archive.EnterNextNode();
    // An optional "Resources" element is stepped over, and the element after it has to be the
    // container.
    if (inner && VFS::IsNode(archive, "Resources")) {
      archive.LeaveNode();
      inner = archive.EnterNextNode();
    }
    if (inner && VFS::IsNode(archive, rootName)) {
      auto result = boost::make_shared<AnimaContainer>();
      // A container without an "Anima.Control" element is valid and keeps this default control.
      result->control = new AnimaControl(0.0f, 0.0f, AnimaBoundModes{});
      ok = true;
      if (archive.EnterNode("Anima.Control")) {
        // Animas listed inside the control element are attached to it but not collected by slot;
        // only those read further down go into result->animas.
        ok = result->control->Read(archive) && ReadAnimas(archive, result->control.get(), nullptr);
      }
      archive.LeaveNode();
      ok = ok && ReadAnimas(archive, result->control.get(), &result->animas) && !archive.HasFailed();
      // The caller's pointer is set only when everything was read, so a failure leaves it
      // unchanged.
      if (ok) container = std::move(result);
    }
    // Closes whichever inner element was tried last, also when there was none.
    archive.LeaveNode();
  }
  archive.LeaveNode();
  return ok;
}

}  // namespace Orix
