// The hints a puzzle level could give now. A level with hint dialogs answers
// with one of them, for a place still to be solved; otherwise each place
// still waiting points at the pieces its solving state names (or, a click
// place, at itself). No-hint entries keep hints off their places and pieces.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/play/hint_records.h"

struct HintDialogEntry;
struct NoHintEntry;
class PuzzleHost;

struct PuzzleHintAnswer {
  bool refillButton = false;  // the level answers with dialogs: the button refills
  std::string dialog;         // a hint dialog to start (then no records are made)
};

// Adds the records to records unless a hint dialog is chosen (by pick,
// called with the number of candidates). directory is the level's folder.
PuzzleHintAnswer CollectPuzzleHints(const PuzzleHost& host, const std::vector<HintDialogEntry>& dialogs,
                                    std::vector<NoHintEntry>& noHints, const std::string& directory,
                                    const std::function<size_t(size_t)>& pick, std::vector<HintRecord>& records);
