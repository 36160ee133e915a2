// The bytes of "profiles.dat": a little-endian dump of every player profile.
// A u32 version, the u32 index of the current profile, a u32-counted list of
// profiles and (from version 5) the review-answered byte. Strings are a u32
// byte count and the bytes; lists a u32 count and the entries. Fields added by
// later versions are read only when the file's version has them. The writer
// always writes version 5; the reader takes versions 1 to 5, reads 0 as 1
// and anything above 5 as 5.
//
// The reader trusts nothing: every count and length is compared with the
// bytes that remain and the current index with the number of profiles; a
// file that fails either check is refused as a whole. Inventory entries of
// items the belt-pack item table does not hold (a table that shrank since)
// are dropped and the rest of the file is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/player_profile.h"

inline constexpr uint32_t kProfileFileVersion = 5;
inline constexpr uint32_t kOldestProfileFileVersion = 1;

// The most a players' file may hold. Names are seven characters and a
// player's progress is bounded by the content (the names of its locations,
// levels and objects, each saved once), so no file the game writes comes
// near it; a larger one is damage and is not read.
inline constexpr size_t kMaxProfileFileSize = 16u << 20;

enum class ProfileFileStatus {
  kOk,
  kEndsEarly,       // a field, string or list runs past the end of the file
  kCountTooLarge,   // a list count larger than the bytes left could hold
  kCurrentOutOfRange,
  kTooLarge,        // the file is larger than kMaxProfileFileSize (not decoded: found by the reader)
};

const char* ProfileFileStatusText(ProfileFileStatus status);

struct ProfileFileContents {
  uint32_t version = 0;
  uint32_t current = 0;
  std::vector<PlayerProfile> profiles;
  bool hasReviewAnswered = false;  // versions 1 to 4 do not carry the byte
  uint8_t reviewAnswered = 0;
  size_t droppedItems = 0;  // stale inventory entries left out
};

// The version-5 file of these profiles.
std::string EncodeProfileFile(uint32_t current, const std::vector<PlayerProfile>& profiles,
                              uint8_t reviewAnswered);

// Reads a whole file. beltPackItemCount is the size of the belt-pack item
// table; a negative count means the table is not known yet and only entries
// with negative item indexes are dropped. With no profiles the current index reads as 0.
// On failure `out` is left in an unspecified state.
ProfileFileStatus DecodeProfileFile(const uint8_t* data, size_t size, int32_t beltPackItemCount,
                                    ProfileFileContents* out);
