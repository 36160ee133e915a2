/*
 * Loads the border images of the text windows once and builds the windows that use them. The
 * constructor fills sets_, and both factory methods pick a set through SetForKind, copy it into a
 * new InfoWindowRenderer and finish by giving it its content size. For a text window that size
 * comes from the laid-out lines, while a frame window takes it from the caller. The finished
 * window belongs to the caller.
 */
#include "game/screens/window_frames.h"

#include <algorithm>
#include <cmath>

#include "engine/resource_manager.h"
#include "framework/app_base.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/log.h"
#include "game/app/screen_size.h"
#include "game/app/text_utils.h"
#include "standin/log_text.h"

namespace {

// Image id prefixes of the sets; set 0 has no images.
constexpr const char* kSetPrefixes[WindowFrames::kSetCount] = {
    nullptr,
    "IMAGE_GUI_TEXT_BORDER",
    "IMAGE_DIALOG_BORDER",
    "IMAGE_DIALOG_BORDER",
    "IMAGE_DIALOG_ACHIEVEMENTS_BORDER",
    "IMAGE_DIALOG_REVIEW_BORDER",
    "IMAGE_DIALOG_UPGRADE_BORDER",
};
// The order is that of the piece index in a FrameSet: piece 4 of set 1 is
// IMAGE_GUI_TEXT_BORDER_CC.
constexpr const char* kPieceSuffixes[kFramePieceCount] = {"_LT", "_CT", "_RT", "_LC", "_CC",
                                                          "_RC", "_LB", "_CB", "_RB"};

// Dialog lines grow by this much of the 768-high design screen and are at
// least this much of the 1024-wide one.
constexpr int kDialogLineExtraHeight = 40;
constexpr int kDialogLineMinWidth = 200;

// The integer part of a wrap width; widths no window can have count as none.
int WholeWrapWidth(float wrapWidth) {
  // The negated test also turns NaN into 0, and the upper bound keeps the cast within the range of
  // int. A width of 240.8 becomes 240, and 0.5 becomes 0.
  if (!(wrapWidth >= 1.0f) || wrapWidth > 1.0e6f) return 0;
  return static_cast<int>(wrapWidth);
}

// Splitting at newlines before spaces keeps the text's own line breaks as paragraph ends.
std::string Reflow(const std::string& text, Stage::Font* font, int width, bool justify) {
  const std::vector<std::vector<std::string>> paragraphs =
      SplitStrings(SplitString(text, "\n", false), " ", true);
  return WrapText(paragraphs, font, width, justify);
}

}  // namespace

WindowFrames::WindowFrames(ResourceManager& resources) {
  for (int set = 0; set < kSetCount; ++set) {
    if (kSetPrefixes[set] == nullptr) continue;
    for (int piece = 0; piece < kFramePieceCount; ++piece) {
      sets_[static_cast<size_t>(set)][static_cast<size_t>(piece)] =
          resources.GetImage(std::string(kSetPrefixes[set]) + kPieceSuffixes[piece]);
    }
  }
}

// The result is used as an index into sets_, so a kind outside the known range, such as -1, falls
// back to the frameless set.
int WindowFrames::SetForKind(int kind, bool frameWindow) {
  if (kind == kWindowDialogFrame && frameWindow) return kWindowDialogLine;
  return kind >= kWindowTextFrame && kind <= kWindowUpgrade ? kind : kWindowFrameless;
}

boost::intrusive_ptr<Stage::Image> WindowFrames::TakePicture(const std::string& path) {
  Stage::AppBase* app = Stage::AppBase::Get();
  if (path.empty() || app == nullptr) return nullptr;
  // The image store hands the image over with a reference taken.
  return boost::intrusive_ptr<Stage::Image>(app->GetImage(path), false);
}

// The font has to be set before the text is wrapped and measured, and newlines are expanded first
// so that they count as line breaks in both steps.
std::unique_ptr<InfoWindowRenderer> WindowFrames::CreateTextWindow(
    int kind, const std::string& text, bool expandNewlines, const std::string& fontId,
    const Stage::TRect<int>& rect, const std::string& picturePath, float wrapWidth, int alignment,
    bool fixedWidth) const {
  auto window = std::make_unique<InfoWindowRenderer>();
  window->frame_ = sets_[static_cast<size_t>(SetForKind(kind, false))];
  std::string shown = text;
  if (expandNewlines) ExpandNewlines(shown);
  if (!window->SetFont(fontId))
    Stage::Log("content error: text window font \"%s\" is not loaded\n", standin::logSafe(fontId).c_str());
  Stage::Font* font = window->font_;
  window->kind_ = kind;
  window->appearDelay_ = kind == kWindowDialogLine ? InfoWindowRenderer::kDialogAppearDelay : 0.0f;
  window->picture_ = TakePicture(picturePath);
  window->rect_ = rect;
  window->alignment_ = alignment;

  const int wrap = WholeWrapWidth(wrapWidth);
  // Without a usable wrap width the fixed-width flag has no effect, and the widest line decides.
  const bool fixed = fixedWidth && wrap != 0;
  int contentWidth = fixed ? wrap : 0;
  if (wrap != 0 && font != nullptr) shown = Reflow(shown, font, wrap, alignment == kAlignJustify);
  window->lines_ = SplitString(shown, "\n", false);
  // Even an empty text keeps one line, so the window has the height of one.
  if (window->lines_.empty()) window->lines_.emplace_back();
  if (!fixed) {
    for (const std::string& line : window->lines_) {
      contentWidth = std::max(contentWidth, StringWidthNoColorCodes(font, line));
    }
  }
  // Lines one pitch apart; the extra spacing below the last one is not part of the content.
  const int count = static_cast<int>(window->lines_.size());
  // Three lines with a pitch of 24 and a spacing of 4 make 3 * 24 - 4 = 68.
  int contentHeight =
      font != nullptr ? count * InfoWindowRenderer::LinePitch(font) - font->GetLineSpacingOffset() : 0;
  // The minimum also holds for a fixed width: on a 1024-wide screen a fixed 150 becomes 200. At a
  // height of 600 the extra height is 600 * 40 / 768 = 31.
  if (kind == kWindowDialogLine) {
    contentHeight += ScreenSize::height * kDialogLineExtraHeight / ScreenSize::kDesignHeight;
    contentWidth = std::max(contentWidth, ScreenSize::width * kDialogLineMinWidth / ScreenSize::kDesignWidth);
  }
  window->SetContentSize(contentWidth, contentHeight);
  return window;
}

// The window keeps the caller's kind even where SetForKind picks the set of another one. The size
// is used as given, without the additions a dialog line gets in CreateTextWindow.
std::unique_ptr<InfoWindowRenderer> WindowFrames::CreateFrameWindow(int kind, int contentWidth,
                                                                    int contentHeight,
                                                                    const std::string& picturePath) const {
  auto window = std::make_unique<InfoWindowRenderer>();
  window->frame_ = sets_[static_cast<size_t>(SetForKind(kind, true))];
  window->kind_ = kind;
  window->picture_ = TakePicture(picturePath);
  window->SetContentSize(contentWidth, contentHeight);
  return window;
}

// A height of 600 gives 7200 / 768 = 9; at 200 the division gives 3 and the minimum of 4 applies.
int FramedWindowGap() {
  return std::max(4, ScreenSize::height * 12 / ScreenSize::kDesignHeight);
}

int WrappedTextHeight(Stage::Font* font, int width, const std::string& text) {
  if (font == nullptr || text.empty()) return 0;
  // This Graphics object only carries the font for measuring; nothing is drawn with it.
  Stage::Graphics measure;
  measure.SetFont(font);
  return measure.GetWordWrappedHeight(width, text, -1, nullptr);
}
