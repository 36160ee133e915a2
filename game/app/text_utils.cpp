/*
 * Measures, splits, wraps and unescapes display texts, and hands out rotating remarks. UnitAt
 * decides what one drawn unit is, and both StripColorCodes and BreakWord step through a text by
 * its unit lengths, so measuring and cutting agree on where a colour code lies. WrapText feeds
 * paragraphs one by one to a LineWrapper, which gathers finished lines and joins them only in
 * Finish. Without a font the widths are 0.
 */
#include "game/app/text_utils.h"

#include <algorithm>

#include "framework/font.h"

namespace {

// One drawn unit of a text: a character, "^^" or a colour code.
struct TextUnit {
  size_t length = 1;
  bool colorCode = false;
  char shown = 0;
};

// The index must lie inside the text. For "^^" the length of 2 steps over both while shown is one
// "^". A lone "^" with fewer than 7 characters after it keeps length 1, so a caller's step cannot
// pass the end.
TextUnit UnitAt(const std::string& text, size_t i) {
  TextUnit unit;
  unit.shown = text[i];
  if (text[i] != '^') return unit;
  if (i + 1 < text.size() && text[i + 1] == '^') {
    unit.length = 2;
  } else if (i + kColorCodeLength <= text.size()) {
    unit.length = kColorCodeLength;
    unit.colorCode = true;
  }
  return unit;
}

int FontStringWidth(Stage::Font* font, const std::string& text) {
  return font ? font->StringWidth(text) : 0;
}

class LineWrapper {
 public:
  LineWrapper(Stage::Font* font, int width) : font_(font), width_(width) {}

  void AddParagraph(const std::vector<std::string>& words) {
    if (words.empty()) {
      Flush();
      line_ = "\n";
      Flush();
      return;
    }
    for (const std::string& word : words) AddWord(word);
    Flush();
  }

  std::string Finish(bool justify) {
    // Lines carry their own feed, so only the last one has to lose it before joining.
    if (!lines_.empty() && !lines_.back().empty() && lines_.back().back() == '\n') lines_.back().pop_back();
    if (justify) Justify();
    std::string result;
    for (const std::string& line : lines_) result += line;
    return result;
  }

 private:
  // The fitting test is strict and counts a space even before a first word: with width 100 and
  // counter_ 40, a word of 58 joins the line (99) and one of 59 starts a new one.
  void AddWord(const std::string& word) {
    const int wordWidth = StringWidthNoColorCodes(font_, word);
    if (wordWidth >= width_) {
      BreakWord(word);
    } else if (width_ > counter_ + 1 + wordWidth) {
      if (!justStarted_) {
        line_ += ' ';
        ++counter_;
      }
      line_ += word;
      counter_ += wordWidth;
      justStarted_ = false;
    } else {
      Flush();
      // The space is already on the line and in counter_, so justStarted_ is true to keep the next
      // word from adding a second one.
      line_ = word + " ";
      counter_ = wordWidth + 1;
      justStarted_ = true;
    }
  }

  // A word as wide as the line is cut between characters.
  void BreakWord(const std::string& word) {
    // EmitLine overwrites line_, so the words gathered so far must go out first. With width 30 and
    // characters of 10, "abcdefg" gives the lines "abc" and "def" and leaves "g" open for the next
    // word.
    Flush();
    std::string part;
    int partWidth = 0;
    for (size_t i = 0; i < word.size();) {
      const TextUnit unit = UnitAt(word, i);
      const int unitWidth = unit.colorCode ? 0 : (font_ ? font_->CharWidth(unit.shown) : 0);
      const std::string text = word.substr(i, unit.length);
      i += unit.length;
      if (partWidth + unitWidth == width_) {
        EmitLine(part + text, partWidth + unitWidth);
        part.clear();
        partWidth = 0;
      } else if (partWidth + unitWidth > width_) {
        // When one character alone is wider than the line, part can still be empty; Flush then
        // drops it and no blank line appears.
        EmitLine(part, partWidth);
        part = text;
        partWidth = unitWidth;
      } else {
        part += text;
        partWidth += unitWidth;
      }
    }
    line_ = part;
    counter_ = partWidth;
    justStarted_ = part.empty();
  }

  void EmitLine(const std::string& text, int width) {
    line_ = text;
    counter_ = width;
    Flush();
  }

  void Flush() {
    if (line_.empty()) return;
    widest_ = std::max(widest_, counter_);
    // An empty paragraph's line is already a line feed and must not get a second one.
    if (line_ != "\n") line_ += '\n';
    lines_.push_back(line_);
    line_.clear();
    counter_ = 0;
    justStarted_ = true;
  }

  void Justify() {
    for (size_t k = 0; k + 1 < lines_.size(); ++k) {
      if (lines_[k + 1] == "\n") continue;
      WidenLine(lines_[k]);
    }
  }

  // Doubles spaces from the left, round and round, until the line is as wide
  // as the widest one. Stops when a doubling gains nothing (a font whose space
  // has no width would never get there).
  void WidenLine(std::string& line) {
    int current = StringWidthNoColorCodes(font_, line);
    size_t from = 0;
    while (current < widest_) {
      size_t space = line.find(' ', from);
      if (space == std::string::npos) {
        if (from == 0) return;
        from = 0;
        continue;
      }
      line.insert(space, 1, ' ');
      // Steps over the old space and the new one: "a b c" becomes "a  b c", then "a  b  c", and
      // only then does the round start again at the left.
      from = space + 2;
      const int widened = StringWidthNoColorCodes(font_, line);
      if (widened <= current) return;
      current = widened;
    }
  }

  Stage::Font* font_;
  int width_;
  std::vector<std::string> lines_;
  std::string line_;
  int counter_ = 0;
  int widest_ = 0;
  bool justStarted_ = true;
};

}  // namespace

int FontInnerHeight(Stage::Font* font) {
  return font ? font->GetHeight() - 2 * font->GetAscent() : 0;
}

std::string StripColorCodes(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const TextUnit unit = UnitAt(text, i);
    if (!unit.colorCode) shown += unit.shown;
    i += unit.length;
  }
  return shown;
}

int StringWidthNoColorCodes(Stage::Font* font, const std::string& text) {
  return FontStringWidth(font, StripColorCodes(text));
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separator, bool dropEmpty) {
  std::vector<std::string> pieces;
  // An empty separator is found at once and start would never advance, so the loop below must not
  // see it.
  if (separator.empty()) {
    if (!(text.empty() && dropEmpty)) pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    const size_t found = text.find(separator, start);
    const size_t end = found == std::string::npos ? text.size() : found;
    std::string piece = text.substr(start, end - start);
    if (!(piece.empty() && dropEmpty)) pieces.push_back(std::move(piece));
    if (found == std::string::npos) break;
    start = found + separator.size();
  }
  return pieces;
}

std::vector<std::vector<std::string>> SplitStrings(const std::vector<std::string>& texts,
                                                   const std::string& separator, bool dropEmpty) {
  std::vector<std::vector<std::string>> result;
  result.reserve(texts.size());
  for (const std::string& text : texts) result.push_back(SplitString(text, separator, dropEmpty));
  return result;
}

std::string WrapText(const std::vector<std::vector<std::string>>& paragraphs, Stage::Font* font, int width,
                     bool justify) {
  LineWrapper wrapper(font, width);
  for (const auto& words : paragraphs) wrapper.AddParagraph(words);
  return wrapper.Finish(justify);
}

void ExpandNewlines(std::string& text) {
  size_t position = 0;
  while ((position = text.find("\\n", position)) != std::string::npos) {
    text.replace(position, 2, 1, '\n');
    ++position;
  }
}

PooledString RotatingTextList::Next() {
  if (entries.empty()) return PooledString();
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) index = 0;
  // Copied, since erase would destroy the entry before its text is returned. After an erase index
  // already points at the following entry: A, B (once), C gives A, B, C, A, C.
  const Entry entry = entries[static_cast<size_t>(index)];
  if (entry.repeat) {
    ++index;
  } else {
    entries.erase(entries.begin() + index);
  }
  return entry.text;
}

void ColorToFloats(const Color& color, float out[4]) {
  out[0] = static_cast<float>(color.r);
  out[1] = static_cast<float>(color.g);
  out[2] = static_cast<float>(color.b);
  out[3] = static_cast<float>(color.a);
}
