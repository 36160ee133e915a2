/*
 * Builds a level's puzzle data from XML elements handed to PuzzleReader::Read one at a time. The
 * section of an element gives the path of its enclosing elements and chooses the handler; its
 * value is the element's own name. The reader keeps only a cursor, made of place_, state_ and
 * list_, and otherwise attaches children to the last platform, group or action in level_. Elements
 * must therefore arrive in document order, each parent before its children.
 */
#include "game/app/puzzle_desc.h"

#include <string_view>

#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/level_info.h"

namespace {

constexpr std::string_view kRoot = "GameObjects";
// Ends in the slash so that a section which merely starts with the same letters does not match.
constexpr std::string_view kPrefix = "GameObjects/";
// The default of a state number or lock a change element does not give.
constexpr int kUnsetChange = -10000;

// The comparison is exact, including case; any other text, also an empty one, gives kTypeNone.
int32_t PlaceTypeOf(const std::string& text) {
  if (text == "mount") return PuzzleObjectDesc::kMount;
  if (text == "apply") return PuzzleObjectDesc::kApply;
  if (text == "click") return PuzzleObjectDesc::kClick;
  if (text == "tangram") return PuzzleObjectDesc::kTangram;
  return PuzzleObjectDesc::kTypeNone;
}

// A float attribute that is present: its number, or -1.0 when it is none.
float TimeOrUnset(const XMLElement& item, const char* name) {
  float value = -1.0f;
  if (!ParseFloat(AttrText(item, name), &value)) value = -1.0f;
  return value;
}

ActionImage ReadActionImage(const XMLElement& item) {
  ActionImage image;
  image.path = PooledString(AttrText(item, "path"));
  // Channels that the text does not supply count as 0.
  int channels[4] = {0, 0, 0, 0};
  if (ParseIntList(AttrText(item, "color"), channels, 4) > 0) {
    image.color = Color(channels[0], channels[1], channels[2], channels[3]);
    bool inRange = true;
    for (int channel : channels) inRange = inRange && channel >= 0 && channel <= 255;
    // The colour is stored even when a channel is out of range, but its time is not: with a
    // channel of 300, colorTime keeps its default.
    if (inRange && HasAttr(item, "colortime")) image.colorTime = TimeOrUnset(item, "colortime");
  }
  ParseFloatList(AttrText(item, "pos"), image.pos, 3);
  if (HasAttr(item, "movetime")) image.moveTime = TimeOrUnset(item, "movetime");
  if (HasAttr(item, "moveacc")) image.moveAcc = ParseAcceleration(AttrText(item, "moveacc"));
  if (HasAttr(item, "angle") && !ParseFloat(AttrText(item, "angle"), &image.angle)) {
    image.angle = -1.0f;
    image.angleTime = -1.0f;
  }
  // An unreadable time also discards the angle read above: angle 90 with an angletime of "x" ends
  // with -1.0 in both.
  if (HasAttr(item, "angletime") && !ParseFloat(AttrText(item, "angletime"), &image.angleTime)) {
    image.angle = -1.0f;
    image.angleTime = -1.0f;
  }
  if (HasAttr(item, "angleacc")) {
    image.angleAcc = ParseAcceleration(AttrText(item, "angleacc"));
    // An unknown acceleration name cancels the turn's time. The moveacc attribute above has no
    // such effect on moveTime.
    if (image.angleAcc == kAccNone) image.angleTime = -1.0f;
  }
  // Presence alone counts; the attribute's value is not read.
  if (HasAttr(item, "distance")) image.distance = 1;
  return image;
}

// The event is whatever number the caller uses to find the sound again; ReadStateChild passes the
// state's position in the place's list, not its num attribute.
SoundDesc StateSound(const XMLElement& item, uint32_t event) {
  SoundDesc sound;
  sound.event = event;
  sound.path = AttrText(item, "path");
  sound.looped = HasAttr(item, "looped");
  ParseFloat(AttrText(item, "PanCoeff"), &sound.panCoeff);
  ParseFloat(AttrText(item, "delay"), &sound.delay);
  return sound;
}

void AppendIfNotEmpty(std::vector<PooledString>& list, const std::string& text) {
  if (!text.empty()) list.emplace_back(text);
}

}  // namespace

int32_t ParseAcceleration(const std::string& text) {
  if (text == "sin") return kAccSin;
  if (text == "dec") return kAccDec;
  if (text == "inc") return kAccInc;
  return kAccNone;
}

// Places, animas and platform elements share one counter, so an index is unique across the three
// kinds. Elements that are left out never get here and use up no number. The directory and path
// are joined with nothing between them, so the directory must bring its own separator.
PuzzleObjectDesc& PuzzleReader::AppendRecord(int32_t puzzleKind, const XMLElement& item) {
  PuzzleObjectDesc& desc = level_.puzzles.emplace_back();
  desc.puzzleKind = puzzleKind;
  desc.index = ++counter_;
  desc.path = PooledString(AttrText(item, "path"));
  desc.fullPath = level_.directory + desc.path.str();
  return desc;
}

// Null while no place is open or the place has no state yet, and callers then ignore the element.
// The state is kept as an index because an index stays valid as the list of states grows.
PlaceState* PuzzleReader::CurrentState() {
  if (place_ == nullptr || state_ < 0) return nullptr;
  return &place_->states[static_cast<size_t>(state_)];
}

StateList* PuzzleReader::CurrentList() {
  PlaceState* state = CurrentState();
  if (state == nullptr || list_ < 0) return nullptr;
  return &state->lists[static_cast<size_t>(list_)];
}

void PuzzleReader::Read(const XMLElement& item) {
  const std::string_view section(item.section.str());
  if (section == kRoot) {
    ReadTopLevel(item);
    return;
  }
  if (section.substr(0, kPrefix.size()) != kPrefix) return;
  // For the section "GameObjects/Place/State" this leaves "Place/State".
  const std::string_view within = section.substr(kPrefix.size());
  const std::string& name = item.value;
  if (within == "Place" || within == "Place/DisablingActions") {
    ReadPlaceChild(std::string(within), item);
  } else if (within == "Place/MainState" || within == "Place/State") {
    ReadStateChild(item);
  } else if (within == "Place/MainState/List" || within == "Place/State/List") {
    // The element's own name is the list entry, so any name is accepted here. Group members below
    // work the same way.
    if (StateList* list = CurrentList()) list->names.emplace_back(name);
  } else if (within == "Platform" && name == "Element") {
    ReadPlatformElement(item);
  } else if (within == "Platform/DisablingActions" && name == "Action") {
    if (!level_.platforms.empty())
      AppendIfNotEmpty(level_.platforms.back().disablingActions, AttrText(item, "num"));
  } else if (within == "Group") {
    if (!level_.groups.empty()) level_.groups.back().members.push_back(name);
  } else if (within == "Actions" && name == "Action") {
    const std::string& num = AttrText(item, "num");
    if (num.empty()) return;
    PuzzleAction& action = level_.actions.emplace_back();
    action.num = PooledString(num);
    // A delay that does not parse is stored as -1.0.
    action.delay = TimeOrUnset(item, "delay");
  } else if (within == "Actions/Action") {
    ReadActionChild(item);
  } else if (within == "Link" && name == "Place") {
    level_.links.push_back({PooledString(AttrText(item, "path")), PooledString(AttrText(item, "link")), 0,
                            ObjectLink::kNoDelay});
  } else if (within == "HintSystem" && name == "Object") {
    level_.hintDialogs.push_back({PooledString(AttrText(item, "path")), AttrText(item, "Dialog_path")});
  } else if (within == "NoHint" && name == "Object") {
    // Without a readable numshow the number is -1.
    level_.noHints.push_back(
        {PooledString(AttrText(item, "path")), ParseIntOr(AttrText(item, "numshow"), -1), 1});
  } else if (within == "MouseOnActions" && name == "Object") {
    level_.mouseOnActions.push_back({PooledString(AttrText(item, "path")),
                                     PooledString(AttrText(item, "numOn")),
                                     PooledString(AttrText(item, "numOff"))});
  }
}

void PuzzleReader::ReadTopLevel(const XMLElement& item) {
  const std::string& name = item.value;
  if (name == "Place") {
    place_ = nullptr;  // a place left out takes its states with it
    // Places, animas and platform elements are checked against the same set of object names, so a
    // path used by one kind also counts for the others.
    if (!names_.objects.First(AttrText(item, "path"))) return;
    PuzzleObjectDesc& place = AppendRecord(PuzzleObjectDesc::kPlace, item);
    place.placeType = PlaceTypeOf(AttrText(item, "type"));
    int gridSize = 0;
    // A grid size that is missing, unreadable, zero or negative leaves the record's default in
    // place.
    if (ParseInt(AttrText(item, "gridSize"), &gridSize) && gridSize > 0) place.gridSize = gridSize;
    ParseFloatList(AttrText(item, "gridStep"), place.gridStep, 2);
    place_ = &place;
    // Both positions belong to the previous place; kept, they would index into a state list that
    // is still empty.
    state_ = -1;
    list_ = -1;
  } else if (name == "Anima") {
    if (names_.objects.First(AttrText(item, "path"))) AppendRecord(PuzzleObjectDesc::kAnima, item);
  } else if (name == "Platform") {
    PlatformInfo platform;
    platform.name = PooledString(AttrText(item, "name"));
    platform.path = PooledString(AttrText(item, "path"));
    ParseIntList(AttrText(item, "rect"), platform.rect, 4);
    // A platform needs a path or a non-zero third rect number: one with the rect 0, 0, 0, 50 and
    // no path is dropped.
    if (!platform.path.empty() || platform.rect[2] != 0) level_.platforms.push_back(std::move(platform));
  } else if (name == "Group") {
    level_.groups.push_back({PooledString(AttrText(item, "path")), {}});
  } else if (name == "Anima.Container") {
    if (names_.animas.First(AttrText(item, "id"))) level_.animaPlacements.emplace_back(item);
  }
}

void PuzzleReader::ReadPlaceChild(const std::string& within, const XMLElement& item) {
  // Covers the children of a place that ReadTopLevel left out.
  if (place_ == nullptr) return;
  const std::string& name = item.value;
  if (within == "Place/DisablingActions") {
    if (name == "Action") AppendIfNotEmpty(place_->disablingActions, AttrText(item, "num"));
    return;
  }
  if (name == "Element") {
    place_->elementPaths.emplace_back(AttrText(item, "path"));
    return;
  }
  PlaceState state;
  if (name == "State") {
    // A missing or unreadable num becomes 0 and is refused by the next test just like a written 0,
    // so numbered states start at 1. A MainState skips this and keeps the default num.
    state.num = ParseIntOr(AttrText(item, "num"), 0);
    if (state.num <= 0) return;  // its children stay with the previous state
    state.item = PooledString(AttrText(item, "item"));
    state.itemCount = ParseIntOr(AttrText(item, "ItemCount"), 1);
  } else if (name != "MainState") {
    return;
  }
  state.right = HasAttr(item, "right") ? 1 : 0;
  state.locked = HasAttr(item, "locked") ? 1 : 0;
  place_->states.push_back(std::move(state));
  state_ = static_cast<int32_t>(place_->states.size()) - 1;
  // The new state has no lists yet, so an index from the previous state must not survive.
  list_ = -1;
}

void PuzzleReader::ReadStateChild(const XMLElement& item) {
  PlaceState* state = CurrentState();
  if (state == nullptr) return;
  const std::string& name = item.value;
  if (name == "List") {
    state->lists.push_back({static_cast<uint8_t>(HasAttr(item, "allcomb") ? 1 : 0), {}});
    list_ = static_cast<int32_t>(state->lists.size()) - 1;
  } else if (name == "Action") {
    AppendIfNotEmpty(state->actions, AttrText(item, "num"));
  } else if (name == "Dialog") {
    // Assigned, not appended: with several Dialog elements the last one wins.
    state->dialogPath = AttrText(item, "path");
  } else if (name == "Sound") {
    // Sounds are stored on the place, not in the state; the state's index, passed as the event,
    // ties them together.
    place_->sounds.push_back(StateSound(item, static_cast<uint32_t>(state_)));
  } else if (name == "ChangePlaceState") {
    const std::string& operation = AttrText(item, "operation");
    PlaceStateChange change;
    // Any operation other than "plus" or "minus", including none at all, means set.
    change.operation = operation == "plus"    ? PlaceStateChange::kPlus
                       : operation == "minus" ? PlaceStateChange::kMinus
                                              : PlaceStateChange::kSet;
    change.place = PooledString(AttrText(item, "place"));
    change.state = ParseIntOr(AttrText(item, "state"), kUnsetChange);
    state->placeChanges.push_back(change);
  } else if (name == "ChangePlaceLock") {
    // A missing lock falls back to -10000, which is not 0 and so counts as true; only a lock that
    // reads as 0 gives false.
    state->lockChanges.push_back(
        {PooledString(AttrText(item, "place")), ParseIntOr(AttrText(item, "lock"), kUnsetChange) != 0});
  } else if (name == "Change") {
    state->objectChanges.push_back(
        {PooledString(AttrText(item, "path")), ParseIntOr(AttrText(item, "state"), kUnsetChange)});
  }
}

void PuzzleReader::ReadPlatformElement(const XMLElement& item) {
  // The platform test comes first, so without a platform the path is not even offered to the set
  // of names.
  if (level_.platforms.empty() || !names_.objects.First(AttrText(item, "path"))) return;
  PuzzleObjectDesc& element = AppendRecord(PuzzleObjectDesc::kPlatformElement, item);
  // Creates one state per number in ascending order. The lines below use those constants as
  // positions in the list, so kStanding must be 0 and the order must be kept.
  for (int32_t num = PuzzleObjectDesc::kStanding; num <= PuzzleObjectDesc::kBad; ++num) {
    element.states.emplace_back().num = num;
  }
  AppendIfNotEmpty(element.states[PuzzleObjectDesc::kStanding].actions, AttrText(item, "standact"));
  AppendIfNotEmpty(element.states[PuzzleObjectDesc::kMoving].actions, AttrText(item, "moveact"));
  // The position in this array is the event number stored with the sound, 0 for standsound up to 3
  // for badsound; reordering it would attach sounds to other events.
  const char* const kSounds[] = {"standsound", "movesound", "solvedsound", "badsound"};
  for (uint32_t event = 0; event < 4; ++event) {
    const std::string& path = AttrText(item, kSounds[event]);
    if (!path.empty()) element.sounds.push_back({event, path, false, 0.0f, 0.0f, 0.0f});
  }
  // The platform refers to its element by path; the record itself stays in level_.puzzles.
  level_.platforms.back().elementPaths.push_back(element.path);
}

void PuzzleReader::ReadActionChild(const XMLElement& item) {
  if (level_.actions.empty()) return;
  PuzzleAction& action = level_.actions.back();
  const std::string& name = item.value;
  if (name == "PS") {
    // A missing or unreadable live attribute counts as 0 and gives false.
    action.particles.push_back(
        {PooledString(AttrText(item, "path")), ParseIntOr(AttrText(item, "live"), 0) != 0});
  } else if (name == "Image") {
    action.images.push_back(ReadActionImage(item));
  } else if (name == "Anima.Container") {
    ActionAnima anima;
    anima.id = PooledString(AttrText(item, "ID"));
    // Only the exact text "START" sets this; any other value, or none, leaves it false.
    anima.start = AttrText(item, "Action") == "START";
    ParseFloat(AttrText(item, "Speed"), &anima.speed);
    action.animas.push_back(anima);
  }
}
