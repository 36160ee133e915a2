/*
 * Turns scores into text lines and back, leaving the whole-file replacement and the size limit to
 * the owner-file functions.
 */
#include "standin/score_archive.h"

#include <sstream>

#include "standin/owner_file.h"

namespace standin {

// One "CATEGORY VALUE" line a score.
bool archiveScores(const std::string& path, const std::vector<GameServiceScore>& scores) {
  std::ostringstream text;
  for (const GameServiceScore& score : scores) text << score.category << ' ' << score.value << '\n';
  return replaceOwnerFile(path, text.str());
}

std::optional<std::vector<GameServiceScore>> unarchiveScores(const std::string& path) {
  const std::optional<std::string> text = readOwnerFile(path, kMaxScoreArchiveBytes);
  // No file gives none, while an empty file gives an empty list.
  if (!text) return std::nullopt;
  std::istringstream file(*text);
  std::vector<GameServiceScore> scores;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    GameServiceScore score;
    // A line lacking a field, such as an empty one, is skipped and the following lines still load.
    if (fields >> score.category >> score.value) scores.push_back(score);
  }
  return scores;
}

}  // namespace standin
