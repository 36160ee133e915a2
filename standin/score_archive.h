// The phone's object archive, for what the game keeps in one: a set of
// game-service scores saved between runs. The file is its owner's alone and
// is replaced whole, never left half written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "standin/game_service.h"

namespace standin {

// False when the file could not be written; the previous file is kept then.
bool archiveScores(const std::string& path, const std::vector<GameServiceScore>& scores);

// The most the file may hold, thousands of scores: a larger one is kept
// aside unread (readOwnerFile).
inline constexpr size_t kMaxScoreArchiveBytes = size_t{1} << 20;

// The scores the file holds, in order, leaving out records that do not
// parse; none when there is no file to read.
std::optional<std::vector<GameServiceScore>> unarchiveScores(const std::string& path);

}  // namespace standin
