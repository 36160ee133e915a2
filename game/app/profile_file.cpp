/*
 * Turns player profiles into the bytes of the profiles file and back. Each record type has one
 * Fields template that names its members in file order; run with a Reader it fills the record, run
 * with a Writer it appends bytes, so both directions share one order. DecodeProfileFile must
 * settle the reader's version before any record is read, because version-dependent fields ask for
 * it. The Reader remembers its first failure and reads nothing more, so the field lists carry no
 * error checks of their own.
 */
#include "game/app/profile_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

// The smallest encoding of a T (empty strings and lists) at the oldest
// version: a list count larger than the bytes left divided by this is a lie.
template <class T>
size_t MinEncodedSize();

// Reads fields in file order from a byte range. The first failure is kept
// and stops everything after it.
class Reader {
 public:
  // Ref looks at this flag to choose between mutable and const records.
  static constexpr bool kWrites = false;

  Reader(const uint8_t* data, size_t size, int32_t beltPackItemCount)
      : data_(data), size_(size), beltPackItemCount_(beltPackItemCount) {}

  uint32_t version = kProfileFileVersion;
  bool AtLeast(uint32_t wanted) const { return version >= wanted; }
  bool Ok() const { return status_ == ProfileFileStatus::kOk; }
  ProfileFileStatus Status() const { return status_; }

  // Leaves the value untouched when the bytes run out. A type wider than four bytes does not
  // compile, because bit_cast needs Bits to have the same size.
  template <class T>
  requires std::is_arithmetic_v<T>
  void Field(T& value) {
    uint8_t bytes[sizeof(T)];
    if (!Take(bytes, sizeof bytes)) return;
    using Bits =
        std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
    Bits bits = 0;
    // Assembled by shifts, so the host's byte order does not matter: 2C 01 00 00 gives 0x2C +
    // (0x01 << 8) = 300.
    for (size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>(bits | Bits(bytes[i]) << (8 * i));
    value = std::bit_cast<T>(bits);
  }

  // No count is stored for an array: its length comes from the record's type, so changing N
  // changes the file format.
  template <class T, size_t N>
  void Field(T (&values)[N]) {
    for (T& value : values) Field(value);
  }

  // The text up to its first zero byte.
  void Field(std::string& text) {
    uint32_t length = 0;
    Field(length);
    if (!Ok()) return;
    // Must come before the bytes are touched: the length is read from the file and may exceed what
    // is left.
    if (length > Remaining()) return Fail(ProfileFileStatus::kEndsEarly);
    const char* start = reinterpret_cast<const char*>(data_ + position_);
    text.assign(start, strnlen(start, length));
    // Moves past the whole stored length, not the shortened text: a length of 8 whose fourth byte
    // is zero yields three characters but still consumes eight bytes, which keeps the next field
    // aligned.
    position_ += length;
  }

  void Padding(size_t count) {
    if (count > Remaining()) return Fail(ProfileFileStatus::kEndsEarly);
    position_ += count;
  }

  // Entries whose item the belt-pack table no longer holds (negative ones
  // never held one) are dropped; the rest of the inventory stays.
  void DropStaleItems(std::vector<InventoryEntry>& inventory) {
    const size_t before = inventory.size();
    // With a table of 10 items, indexes 0 to 9 stay while -1 and 10 go. A negative table size
    // switches the upper bound off.
    std::erase_if(inventory, [this](const InventoryEntry& entry) {
      return entry.item < 0 || (beltPackItemCount_ >= 0 && entry.item >= beltPackItemCount_);
    });
    droppedItems += before - inventory.size();
  }

  // Summed over all profiles, since one Reader serves the whole file.
  size_t droppedItems = 0;

  template <class T, class Each>
  void List(std::vector<T>& list, Each each) {
    uint32_t count = 0;
    Field(count);
    if (!Ok()) return;
    // Checked before the list is allocated, and by division so that no product can overflow. With
    // 41 bytes left and strings of at least 4 bytes, a count of 10 passes and 11 is refused.
    // Passing does not promise that the entries fit; their own reads still check.
    if (count > Remaining() / MinEncodedSize<T>()) return Fail(ProfileFileStatus::kCountTooLarge);
    list.assign(count, T{});
    for (T& entry : list) {
      each(entry);
      if (!Ok()) return;
    }
  }

 private:
  // Cannot wrap: each advance is checked against this value first, so position_ never passes
  // size_.
  size_t Remaining() const { return size_ - position_; }

  void Fail(ProfileFileStatus status) {
    if (Ok()) status_ = status;
    // Leaves nothing to read, so later strings and padding fail too, while the first status is
    // kept.
    position_ = size_;
  }

  bool Take(uint8_t* out, size_t count) {
    if (!Ok()) return false;
    if (count > Remaining()) {
      Fail(ProfileFileStatus::kEndsEarly);
      return false;
    }
    std::memcpy(out, data_ + position_, count);
    position_ += count;
    return true;
  }

  // Borrowed, not copied: the bytes must outlive the Reader.
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  int32_t beltPackItemCount_;
  ProfileFileStatus status_ = ProfileFileStatus::kOk;
};

// Appends fields in file order; the mirror image of Reader.
class Writer {
 public:
  static constexpr bool kWrites = true;

  explicit Writer(uint32_t fileVersion) : version(fileVersion) {}

  uint32_t version;
  bool AtLeast(uint32_t wanted) const { return version >= wanted; }
  const std::string& Bytes() const { return bytes_; }

  template <class T>
  requires std::is_arithmetic_v<T>
  void Field(const T& value) {
    using Bits =
        std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
    const Bits bits = std::bit_cast<Bits>(value);
    // Lowest byte first, as Reader::Field expects: 300 becomes 2C 01 00 00.
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
  }

  template <class T, size_t N>
  void Field(const T (&values)[N]) {
    for (const T& value : values) Field(value);
  }

  // Stores the full size, including any zero bytes inside the text; the Reader cuts at the first
  // one, so such a text comes back shorter.
  void Field(const std::string& text) {
    Field(static_cast<uint32_t>(text.size()));
    bytes_ += text;
  }

  void Padding(size_t count) { bytes_.append(count, '\0'); }

  // Does nothing, but must exist because the shared PlayerProfile field list calls it in both
  // directions.
  void DropStaleItems(const std::vector<InventoryEntry>&) {}

  template <class T, class Each>
  void List(const std::vector<T>& list, Each each) {
    Field(static_cast<uint32_t>(list.size()));
    for (const T& entry : list) each(entry);
  }

 private:
  std::string bytes_;
};

// One field list per record serves both directions: the reader fills
// mutable records, the writer walks const ones.
template <class Io, class T>
using Ref = std::conditional_t<Io::kWrites, const T&, T&>;

template <class Io, class List>
void Records(Io& io, List& list) {
  // The overload of Fields is found when the template is instantiated, which is why the record
  // types may be listed further down.
  io.List(list, [&](auto& entry) { Fields(io, entry); });
}

template <class Io, class List>
void Strings(Io& io, List& list) {
  io.List(list, [&](auto& text) { io.Field(text); });
}

template <class Io>
void Fields(Io& io, Ref<Io, InventoryEntry> entry) {
  io.Field(entry.item);
  io.Field(entry.count);
}

template <class Io>
void Fields(Io& io, Ref<Io, DiamondEntry> entry) {
  io.Field(entry.value);
  io.Field(entry.flag);
  // These three bytes carry no data: written as zeros, skipped on reading. They belong to the
  // entry's size in the file and cannot be left out.
  io.Padding(3);
}

template <class Io>
void Fields(Io& io, Ref<Io, AnimaStateRecord> entry) {
  io.Field(entry.kind);
  io.Field(entry.value);
}

template <class Io>
void Fields(Io& io, Ref<Io, LevelSaveState> level) {
  io.Field(level.name);
  Strings(io, level.markedObjects);
  Strings(io, level.touchedObjects);
  Strings(io, level.finishedObjects);
  Records(io, level.animaStates);
  io.Field(level.visited);
  io.Field(level.solved);
}

// The file holds no field names or tags, so position alone identifies a value. Moving, adding or
// removing a line here shifts everything after it; a new field needs an AtLeast test and a higher
// file version.
template <class Io>
void Fields(Io& io, Ref<Io, PuzzleObjectSaveState> object) {
  io.Field(object.name);
  io.Field(object.enabled);
  io.Field(object.state);
  io.Field(object.placedLook);
  io.Field(object.colourTarget);
  io.Field(object.colouring);
  io.Field(object.rotating);
  io.Field(object.rotTarget);
  io.Field(object.rotStart);
  io.Field(object.rotSpan);
  io.Field(object.rotDirection);
  io.Field(object.rotDuration);
  io.Field(object.rotEase);
  io.Field(object.rotClock);
  io.Field(object.moveDelta);
  io.Field(object.moveTarget);
  io.Field(object.moveStart);
  io.Field(object.moveDuration);
  io.Field(object.moveEase);
  io.Field(object.moving);
  io.Field(object.animTag);
  io.Field(object.words);
  io.Field(object.flag);
  Strings(io, object.collected);
  io.Field(object.mountedOn);
  io.Field(object.position);
  io.Field(object.scale);
  io.Field(object.angle);
  io.Field(object.locked);
  io.Field(object.right);
  io.Field(object.colourRate);
  io.Field(object.colour);
  Strings(io, object.waitFor);
}

template <class Io>
void Fields(Io& io, Ref<Io, PopupSaveState> popup) {
  io.Field(popup.name);
  Records(io, popup.objects);
  io.Field(popup.skipElapsed);
  // In a file of version 1 to 3 this member keeps the default value it got when List created the
  // entry.
  if (io.AtLeast(4)) io.Field(popup.puzzleStarted);
}

template <class Io>
void Fields(Io& io, Ref<Io, LocationSaveState> location) {
  io.Field(location.name);
  Records(io, location.levels);
  Records(io, location.popups);
  io.Field(location.seconds);
  io.Field(location.popupIndex);
}

template <class Io>
void Fields(Io& io, Ref<Io, SavedTask> task) {
  io.Field(task.name);
  io.Field(task.state);
}

template <class Io>
void Fields(Io& io, Ref<Io, LocationTasks> tasks) {
  io.Field(tasks.location);
  Records(io, tasks.tasks);
}

template <class Io>
void Fields(Io& io, Ref<Io, LocationEvents> events) {
  io.Field(events.location);
  Strings(io, events.events);
}

template <class Io>
void Fields(Io& io, Ref<Io, PlayerProfile> profile) {
  io.Field(profile.name);
  io.Field(profile.soundVolume);
  io.Field(profile.musicVolume);
  io.Field(profile.difficulty);
  io.Field(profile.resumeLevel);
  io.Field(profile.flag20);
  io.Field(profile.hintFill);
  io.Field(profile.playTime);
  // The two tests are independent: a version 2 file holds hintsUsed but not puzzleSkipped, and a
  // version 1 file goes straight on to the completed scenes.
  if (io.AtLeast(2)) io.Field(profile.hintsUsed);
  if (io.AtLeast(3)) io.Field(profile.puzzleSkipped);
  Strings(io, profile.progress.completedScenes);
  Records(io, profile.progress.locations);
  io.Field(profile.progress.introTutorialSeen);
  io.Field(profile.progress.tutorialAnswer);
  Records(io, profile.tasks);
  Records(io, profile.events);
  io.Field(profile.dirty);
  io.Field(profile.upgrade.selectedSkin);
  io.Field(profile.upgrade.shownSkin);
  io.Field(profile.upgrade.flag);
  Records(io, profile.upgrade.diamonds);
  Records(io, profile.inventory);
  // Runs after the whole list has been read, because even a stale entry's bytes must be consumed
  // to reach what follows.
  io.DropStaleItems(profile.inventory);
}

// Later versions only add fields, so the oldest version gives a lower bound for all of them. The
// default T must keep its strings and lists empty; otherwise the bound would be too high and List
// would refuse valid counts.
template <class T>
size_t MinEncodedSize() {
  if constexpr (std::is_same_v<T, std::string>) {
    return sizeof(uint32_t);
  } else {
    // Measured once per type by encoding a default record, so the size follows the field lists
    // without a table to maintain.
    static const size_t size = [] {
      Writer writer(kOldestProfileFileVersion);
      Fields(writer, T{});
      return writer.Bytes().size();
    }();
    return size;
  }
}

}  // namespace

const char* ProfileFileStatusText(ProfileFileStatus status) {
  switch (status) {
    case ProfileFileStatus::kOk:
      return "ok";
    case ProfileFileStatus::kEndsEarly:
      return "the file ends early";
    case ProfileFileStatus::kCountTooLarge:
      return "a count is larger than the file";
    case ProfileFileStatus::kCurrentOutOfRange:
      return "the current profile is not in the file";
    case ProfileFileStatus::kTooLarge:
      return "larger than any players' file the game writes";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

// The index is written as given, without a check against the list; DecodeProfileFile refuses an
// index outside a non-empty list, so the caller must pass a valid one.
std::string EncodeProfileFile(uint32_t current, const std::vector<PlayerProfile>& profiles,
                              uint8_t reviewAnswered) {
  Writer writer(kProfileFileVersion);
  writer.Field(kProfileFileVersion);
  writer.Field(current);
  Records(writer, profiles);
  writer.Field(reviewAnswered);
  return writer.Bytes();
}

ProfileFileStatus DecodeProfileFile(const uint8_t* data, size_t size, int32_t beltPackItemCount,
                                    ProfileFileContents* out) {
  Reader reader(data, size, beltPackItemCount);
  reader.Field(out->version);
  if (!reader.Ok()) return reader.Status();
  // Other numbers are not refused: 0 reads as the oldest version, later
  // ones as the newest.
  reader.version = std::clamp(out->version, kOldestProfileFileVersion, kProfileFileVersion);
  reader.Field(out->current);
  Records(reader, out->profiles);
  // Tests the clamped version, not the stored number: a file marked 9 is read as 5 and has the
  // byte, while out->version still reports 9.
  out->hasReviewAnswered = reader.AtLeast(5);
  if (out->hasReviewAnswered) reader.Field(out->reviewAnswered);
  // Has to precede the index check, since after a failed read the list may be incomplete and would
  // give a misleading status.
  if (!reader.Ok()) return reader.Status();
  out->droppedItems = reader.droppedItems;
  // With three profiles the indexes 0 to 2 are accepted and 3 is refused; with none, whatever
  // index was stored is replaced.
  if (out->profiles.empty()) {
    out->current = 0;
  } else if (out->current >= out->profiles.size()) {
    return ProfileFileStatus::kCurrentOutOfRange;
  }
  return ProfileFileStatus::kOk;
}
