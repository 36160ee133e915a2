// Eight speaker levels, the speaker mode and the input layout turned into a level matrix: one row
// per output speaker of the mode, one column per input channel, row after row.
#include <cmath>
#include <initializer_list>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// kHalfPower is close to the square root of one half, so a signal sent to two speakers at this
// level keeps about its total power. The squares of the other two constants, about 0.760 and
// 0.240, also add up to about 1; they split a back level over the two rows in
// buildSurroundEncoded.
constexpr float kHalfPower = 0.707f;
constexpr float kSurroundFar = 0.872f;
constexpr float kSurroundNear = 0.49f;

// The first two layouts bypass the tables for modes other than mono. The third changes the column
// order of six-input tables and has no effect with other input counts. Other values use the
// default order.
enum Layout : int { kLayoutCentred = 1, kLayoutAlternating = 2, kLayoutCentreSecond = 3 };

enum SpeakerMode : int {
  kModeMono = 1,
  kModeStereo = 2,
  kModeQuad = 3,
  kModeSurround = 4,
  kMode5Point1 = 5,
  kMode7Point1 = 6,
  kModeSurroundEncoded = 7,
  kModeStereoLinear = 1000,
};

// An unknown mode gives 0 rows, which calculateSpeakerLevels takes as "no matrix".
// kModeStereoLinear needs no case because it has been replaced by kModeStereo before the call.
int rowsOfMode(int mode) {
  switch (mode) {
    case kModeMono:
      return 1;
    case kModeStereo:
      return 2;
    case kModeQuad:
      return 4;
    case kModeSurround:
      return 5;
    case kMode5Point1:
      return 6;
    case kMode7Point1:
      return 8;
    case kModeSurroundEncoded:
      return 2;
    default:
      return 0;
  }
}

// Filled by position in calculateSpeakerLevels, so the order of the fields must match that
// initializer.
struct Levels {
  float fl, fr, c, lfe, bl, br, sl, sr;
};

// A view on storage the caller owns, with no bounds checks. Cells lie row after row: with six
// columns, set(1, 2, v) writes element 8.
class Matrix {
 public:
  Matrix(float* data, int columns) : mData(data), mColumns(columns) {}
  void set(int row, int column, float value) { mData[row * mColumns + column] = value; }
  // Sets the first columns of a row.
  void row(int row, std::initializer_list<float> values) {
    int column = 0;
    // A list shorter than the row leaves the remaining cells as they were, so the storage has to
    // start out zeroed. A longer one would run into the next row.
    for (float value : values) set(row, column++, value);
  }

 private:
  float* mData;
  int mColumns;
};

// Returns false when the combination has no matrix.
bool buildMono(const Levels& l, int n, Matrix& m) {
  // Folds by power instead of adding levels: the centre counts half in each side and the back a
  // quarter. With front, centre and back all at 1 this gives sqrt(0.5 + 1 + 0.25), about 1.32.
  float left = std::sqrt(0.5f * l.c * l.c + l.fl * l.fl + 0.25f * l.bl * l.bl);
  float right = std::sqrt(0.5f * l.c * l.c + l.fr * l.fr + 0.25f * l.br * l.br);
  switch (n) {
    case 1:
      m.row(0, {left});
      return true;
    case 2:
      m.row(0, {left, right});
      return true;
    case 4:
      m.row(0, {l.fl, 0, 0.5f * l.bl, 0});
      return true;
    case 6:
      m.row(0, {l.fl, l.fr, l.c, l.lfe, l.bl, l.br});
      return true;
    case 8:
      m.row(0, {l.fl, l.fr, l.c, l.lfe, l.bl, l.br, l.sl, l.sr});
      return true;
    default:
      return false;
  }
}

// One or two inputs get the power fold, since they have no centre or back channel of their own.
// With more inputs each channel has its own column, and the centre and low-frequency inputs go
// half to each side.
bool buildStereo(const Levels& l, int n, bool centreSecond, Matrix& m) {
  float left = std::sqrt(0.5f * l.c * l.c + l.fl * l.fl + 0.25f * l.bl * l.bl);
  float right = std::sqrt(0.5f * l.c * l.c + l.fr * l.fr + 0.25f * l.br * l.br);
  switch (n) {
    case 1:
      m.row(0, {left});
      m.row(1, {right});
      return true;
    case 2:
      m.row(0, {left, 0});
      m.row(1, {0, right});
      return true;
    case 4:
      m.row(0, {l.fl, 0, 0.5f * l.bl, 0});
      m.row(1, {0, l.fr, 0, 0.5f * l.br});
      return true;
    case 6:
      // Both tables carry the same levels and differ only in column order: front left, centre,
      // front right, back left, back right, low frequency here, against front left, front right,
      // centre, low frequency, back left, back right below.
      if (centreSecond) {
        m.row(0, {l.fl, 0.5f * l.c, 0, 0.5f * l.bl, 0, 0.5f * l.lfe});
        m.row(1, {0, 0.5f * l.c, l.fr, 0, 0.5f * l.br, 0.5f * l.lfe});
      } else {
        m.row(0, {l.fl, 0, 0.5f * l.c, 0.5f * l.lfe, 0.5f * l.bl, 0});
        m.row(1, {0, l.fr, 0.5f * l.c, 0.5f * l.lfe, 0, 0.5f * l.br});
      }
      return true;
    case 8:
      m.row(0, {l.fl, 0, 0.5f * l.c, 0.5f * l.lfe, 0.5f * l.bl, 0, 0.75f * l.sl, 0});
      m.row(1, {0, l.fr, 0.5f * l.c, 0.5f * l.lfe, 0, 0.5f * l.br, 0, 0.75f * l.sr});
      return true;
    default:
      return false;
  }
}

bool buildQuad(const Levels& l, int n, bool centreSecond, Matrix& m) {
  // There is no low-frequency row in this mode, so that input is spread over the four speakers;
  // the four quarters add up to its full level.
  float q = 0.25f * l.lfe;
  switch (n) {
    case 1:
      m.row(0, {l.fl + l.c});
      m.row(1, {l.fr + l.c});
      m.row(2, {l.bl});
      m.row(3, {l.br});
      return true;
    case 2:
      m.row(0, {l.fl, 0});
      m.row(1, {0, l.fr});
      m.row(2, {l.bl, 0});
      m.row(3, {0, l.br});
      return true;
    case 4:
      m.set(0, 0, l.fl);
      m.set(1, 1, l.fr);
      m.set(2, 2, 0.5f * l.bl);
      m.set(3, 3, 0.5f * l.br);
      return true;
    case 6:
      if (centreSecond) {
        m.row(0, {l.fl, 0.5f * l.c, 0, 0, 0, q});
        m.row(1, {0, 0.5f * l.c, l.fr, 0, 0, q});
        m.row(2, {0, 0, 0, l.bl, 0, q});
        m.row(3, {0, 0, 0, 0, l.br, q});
      } else {
        m.row(0, {l.fl, 0, 0.5f * l.c, q, 0, 0});
        m.row(1, {0, l.fr, 0.5f * l.c, q, 0, 0});
        m.row(2, {0, 0, 0, q, l.bl, 0});
        m.row(3, {0, 0, 0, q, 0, l.br});
      }
      return true;
    case 8:
      // A side input has no speaker of its own here and goes half to the front and half to the
      // back of its side.
      m.row(0, {l.fl, 0, 0.5f * l.c, q, 0, 0, 0.5f * l.sl, 0});
      m.row(1, {0, l.fr, 0.5f * l.c, q, 0, 0, 0, 0.5f * l.sr});
      m.row(2, {0, 0, 0, q, l.bl, 0, 0.5f * l.sl, 0});
      m.row(3, {0, 0, 0, q, 0, l.br, 0, 0.5f * l.sr});
      return true;
    default:
      return false;
  }
}

bool buildSurround(const Levels& l, int n, bool centreSecond, Matrix& m) {
  // Rows FL, FR, C, BL, BR; the low-frequency level is not used.
  switch (n) {
    case 1:
      m.row(0, {l.fl});
      m.row(1, {l.fr});
      m.row(2, {l.c});
      m.row(3, {l.bl});
      m.row(4, {l.br});
      return true;
    case 2:
      m.row(0, {l.fl, 0});
      m.row(1, {0, l.fr});
      m.row(2, {0.5f * l.c, 0.5f * l.c});
      m.row(3, {l.bl, 0});
      m.row(4, {0, l.br});
      return true;
    case 4:
      m.set(0, 0, l.fl);
      m.set(1, 1, l.fr);
      m.row(2, {0.5f * l.c, 0.5f * l.c});
      // Inputs 2 and 3 are the back pair, but row 2 is the centre speaker, so they land one row
      // further down.
      m.set(3, 2, l.bl);
      m.set(4, 3, l.br);
      return true;
    case 6:
      m.set(0, 0, l.fl);
      // Picks the input column for each speaker row in either six-input order. The low-frequency
      // column, 3 or 5, stays zero.
      m.set(1, centreSecond ? 2 : 1, l.fr);
      m.set(2, centreSecond ? 1 : 2, l.c);
      m.set(3, centreSecond ? 3 : 4, l.bl);
      m.set(4, centreSecond ? 4 : 5, l.br);
      return true;
    case 8:
      m.set(0, 0, l.fl);
      m.set(0, 6, 0.5f * l.sl);
      m.set(1, 1, l.fr);
      m.set(1, 7, 0.5f * l.sr);
      m.set(2, 2, l.c);
      m.set(3, 4, l.bl);
      m.set(3, 6, 0.5f * l.sl);
      m.set(4, 5, l.br);
      m.set(4, 7, 0.5f * l.sr);
      return true;
    default:
      return false;
  }
}

// Modes 5 (rows FL, FR, C, LFE, BL, BR) and 6 (the same plus SL, SR).
bool buildSurroundLfe(const Levels& l, int n, bool centreSecond, bool sides, Matrix& m) {
  switch (n) {
    case 1:
      m.row(0, {l.fl});
      m.row(1, {l.fr});
      m.row(2, {l.c});
      m.row(3, {l.lfe});
      m.row(4, {l.bl});
      m.row(5, {l.br});
      if (sides) {
        m.row(6, {l.sl});
        m.row(7, {l.sr});
      }
      return true;
    case 2:
      m.row(0, {l.fl, 0});
      m.row(1, {0, l.fr});
      m.row(2, {0.5f * l.c, 0.5f * l.c});
      m.row(3, {0.5f * l.lfe, 0.5f * l.lfe});
      m.row(4, {l.bl, 0});
      m.row(5, {0, l.br});
      if (sides) {
        m.row(6, {l.sl, 0});
        m.row(7, {0, l.sr});
      }
      return true;
    case 4: {
      // With side rows present, back inputs 2 and 3 each feed a back and a side speaker, so both
      // shares are halved; without them the back speaker takes the full level.
      float back = sides ? 0.5f : 1.0f;
      m.set(0, 0, l.fl);
      m.set(1, 1, l.fr);
      m.row(2, {0.5f * l.c, 0.5f * l.c});
      m.row(3, {0.5f * l.lfe, 0.5f * l.lfe});
      m.set(4, 2, back * l.bl);
      m.set(5, 3, back * l.br);
      if (sides) {
        m.set(6, 2, 0.5f * l.sl);
        m.set(7, 3, 0.5f * l.sr);
      }
      return true;
    }
    case 6: {
      // Column of each speaker in the input block. Keeping them in variables lets the side rows
      // below reuse the front and back columns: a side speaker takes half of each.
      int fl = 0, fr = centreSecond ? 2 : 1, c = centreSecond ? 1 : 2;
      int lfe = centreSecond ? 5 : 3, bl = centreSecond ? 3 : 4, br = centreSecond ? 4 : 5;
      m.set(0, fl, l.fl);
      m.set(1, fr, l.fr);
      m.set(2, c, l.c);
      m.set(3, lfe, l.lfe);
      m.set(4, bl, l.bl);
      m.set(5, br, l.br);
      if (sides) {
        m.set(6, fl, 0.5f * l.sl);
        m.set(6, bl, 0.5f * l.sl);
        m.set(7, fr, 0.5f * l.sr);
        m.set(7, br, 0.5f * l.sr);
      }
      return true;
    }
    case 8: {
      const float levels[8] = {l.fl, l.fr, l.c, l.lfe, l.bl, l.br, l.sl, l.sr};
      // The first six speakers take their own input directly in both modes. Inputs 6 and 7 then go
      // to their own rows if those exist, or are split in halves between front and back.
      for (int i = 0; i < 6; ++i) m.set(i, i, levels[i]);
      if (sides) {
        m.set(6, 6, l.sl);
        m.set(7, 7, l.sr);
      } else {
        m.set(0, 6, 0.5f * l.sl);
        m.set(4, 6, 0.5f * l.sl);
        m.set(1, 7, 0.5f * l.sr);
        m.set(5, 7, 0.5f * l.sr);
      }
      return true;
    }
    default:
      return false;
  }
}

// Works on squared levels, except for low frequency. With one or two inputs the back levels enter
// row 0 negative and row 1 positive. For one input with the levels at 1, row 0 is 1 + 0.707 -
// 0.872 - 0.49 = 0.345 and row 1 is 3.069. There is no table for eight inputs.
bool buildSurroundEncoded(const Levels& l, int n, bool centreSecond, Matrix& m) {
  float fl2 = l.fl * l.fl, fr2 = l.fr * l.fr, c2 = l.c * l.c, bl2 = l.bl * l.bl, br2 = l.br * l.br;
  switch (n) {
    case 1:
      m.row(0, {fl2 + kHalfPower * c2 - kSurroundFar * bl2 - kSurroundNear * br2});
      m.row(1, {fr2 + kHalfPower * c2 + kSurroundNear * bl2 + kSurroundFar * br2});
      return true;
    case 2:
      m.row(0, {kHalfPower * c2 + fl2 - kSurroundFar * bl2, kHalfPower * c2 - kSurroundNear * br2});
      m.row(1, {kHalfPower * c2 + kSurroundNear * bl2, fr2 + kHalfPower * c2 + kSurroundFar * br2});
      return true;
    case 4:
      m.row(0, {fl2, 0, 0.5f * bl2, 0});
      m.row(1, {0, fr2, 0, 0.5f * br2});
      return true;
    case 6:
      if (centreSecond) {
        m.row(0, {fl2, 0.5f * c2, 0, bl2, 0, 0.5f * l.lfe});
        m.row(1, {0, 0.5f * c2, fr2, 0, br2, 0.5f * l.lfe});
      } else {
        m.row(0, {fl2, 0, 0.5f * c2, 0.5f * l.lfe, bl2, 0});
        m.row(1, {0, fr2, 0.5f * c2, 0.5f * l.lfe, 0, br2});
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

// Success with `*columns` at 0 means there is no matrix for the request, and `matrix` is then
// untouched, so callers must look at the count as well as the result. Otherwise `matrix` receives
// rows times inputs floats: 12 for mode 5 with two inputs.
int DSPI::calculateSpeakerLevels(float frontLeft, float frontRight, float centre, float lowFrequency,
                                 float backLeft, float backRight, float sideLeft, float sideRight,
                                 int speakerMode, int inputChannels, int layout, float* matrix,
                                 int* columns) {
  if (!matrix || !columns) return TUNE_ERR_INVALID_PARAM;
  *columns = 0;
  if (speakerMode == kModeStereoLinear) speakerMode = kModeStereo;
  int rows = rowsOfMode(speakerMode);
  int n = inputChannels;
  if (rows == 0 || n <= 0) return TUNE_OK;

  const Levels l{frontLeft, frontRight, centre, lowFrequency, backLeft, backRight, sideLeft, sideRight};
  bool centreSecond = layout == kLayoutCentreSecond && n == 6;

  // These matrices follow a simple rule and so work for any input count. More than eight inputs
  // are treated as alternating unless the centred layout was asked for. Mono is left to its table.
  if (speakerMode != kModeMono && (layout == kLayoutCentred || layout == kLayoutAlternating || n > 8)) {
    for (int i = 0; i < rows * n; ++i) matrix[i] = 0.0f;
    Matrix m(matrix, n);
    if (layout == kLayoutCentred) {
      // These modes have no centre row, so the centre is shared by the two front rows at about
      // half power each. In the remaining modes row 2 is the centre speaker.
      if (speakerMode == kModeStereo || speakerMode == kModeQuad || speakerMode == kModeSurroundEncoded) {
        for (int c = 0; c < n; ++c) {
          m.set(0, c, kHalfPower * centre);
          m.set(1, c, kHalfPower * centre);
        }
      } else {
        for (int c = 0; c < n; ++c) m.set(2, c, centre);
      }
      *columns = n;
      return TUNE_OK;
    }
    // Even inputs go to front left and odd ones to front right. Ten inputs put 0, 2, 4, 6 and 8 in
    // row 0; rows after the first two stay zero.
    for (int c = 0; c < n; c += 2) m.set(0, c, frontLeft);
    for (int c = 1; c < n; c += 2) m.set(1, c, frontRight);
    *columns = n;
    return TUNE_OK;
  }

  // The tables cover at most eight inputs; they are built aside so that a combination without a
  // matrix writes nothing.
  constexpr int kMaxTableInputs = 8;
  // Only mono can get here with more than eight inputs, as the branch above returned for the other
  // modes.
  if (n > kMaxTableInputs) return TUNE_OK;
  // Sized for the largest case, eight rows by eight inputs, but packed with a row length of `n`.
  // The result therefore fills the first rows * n cells and can be copied in one run.
  float table[8 * kMaxTableInputs] = {};
  Matrix m(table, n);
  bool built = false;
  switch (speakerMode) {
    case kModeMono:
      built = buildMono(l, n, m);
      break;
    case kModeStereo:
      built = buildStereo(l, n, centreSecond, m);
      break;
    case kModeQuad:
      built = buildQuad(l, n, centreSecond, m);
      break;
    case kModeSurround:
      built = buildSurround(l, n, centreSecond, m);
      break;
    case kMode5Point1:
      built = buildSurroundLfe(l, n, centreSecond, false, m);
      break;
    case kMode7Point1:
      built = buildSurroundLfe(l, n, centreSecond, true, m);
      break;
    case kModeSurroundEncoded:
      built = buildSurroundEncoded(l, n, centreSecond, m);
      break;
    default:
      break;
  }
  if (!built) return TUNE_OK;
  for (int i = 0; i < rows * n; ++i) matrix[i] = table[i];
  *columns = n;
  return TUNE_OK;
}

}  // namespace TUNE
