// The speaker layout: which speakers a mode uses and where they stand, and the ordering by bearing
// that 3-D panning pans along, with the validity and orientation of each neighbouring pair.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr float kHalfTurn = 4.0f;
constexpr float kFullTurn = 8.0f;
constexpr float kOppositeTolerance = 0.002f;
constexpr float kNoAngleYet = 16.0f;

struct ModeLayout {
  int channels;  // 0: unchanged
  int count;
  struct {
    int speaker;
    float x, y;
  } positions[7];
};

// Channels and speaker positions of modes 0..7.
const ModeLayout kModes[] = {
    {0, 0, {}},
    {1, 0, {}},
    {2, 2, {{TUNE_SPEAKER_FRONT_LEFT, -1, 0}, {TUNE_SPEAKER_FRONT_RIGHT, 1, 0}}},
    {4,
     4,
     {{TUNE_SPEAKER_FRONT_LEFT, -1, 1},
      {TUNE_SPEAKER_FRONT_RIGHT, 1, 1},
      {TUNE_SPEAKER_BACK_LEFT, -1, -1},
      {TUNE_SPEAKER_BACK_RIGHT, 1, -1}}},
    {5,
     5,
     {{TUNE_SPEAKER_FRONT_LEFT, -1, 1},
      {TUNE_SPEAKER_FRONT_RIGHT, 1, 1},
      {TUNE_SPEAKER_FRONT_CENTER, 0, 1},
      {TUNE_SPEAKER_BACK_LEFT, -1, -1},
      {TUNE_SPEAKER_BACK_RIGHT, 1, -1}}},
    {6,
     5,
     {{TUNE_SPEAKER_FRONT_LEFT, -1, 1},
      {TUNE_SPEAKER_FRONT_RIGHT, 1, 1},
      {TUNE_SPEAKER_FRONT_CENTER, 0, 1},
      {TUNE_SPEAKER_BACK_LEFT, -1, -1},
      {TUNE_SPEAKER_BACK_RIGHT, 1, -1}}},
    {8,
     7,
     {{TUNE_SPEAKER_FRONT_LEFT, -1, 1},
      {TUNE_SPEAKER_FRONT_RIGHT, 1, 1},
      {TUNE_SPEAKER_FRONT_CENTER, 0, 1},
      {TUNE_SPEAKER_BACK_LEFT, -1, -1},
      {TUNE_SPEAKER_BACK_RIGHT, 1, -1},
      {TUNE_SPEAKER_SIDE_LEFT, -1, 0},
      {TUNE_SPEAKER_SIDE_RIGHT, 1, 0}}},
    {2,
     5,
     {{TUNE_SPEAKER_FRONT_LEFT, -1, 1},
      {TUNE_SPEAKER_FRONT_RIGHT, 1, 1},
      {TUNE_SPEAKER_FRONT_CENTER, 0, 1},
      {TUNE_SPEAKER_BACK_LEFT, -1, -1},
      {TUNE_SPEAKER_BACK_RIGHT, 1, -1}}},
};

// The output of each speaker id in modes 0..7 (-1: no output of its own): the outputs follow the
// order of the speakers a mode has (front left, front right, centre, low frequency, back left, back
// right, side left, side right); surround-encoded stereo has the front pair only.
constexpr int kEverySpeaker[TUNE_SPEAKER_MAX] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kSpeakerOutputs[][TUNE_SPEAKER_MAX] = {
    {0, 1, 2, 3, 4, 5, 6, 7},         // raw
    {0, -1, -1, -1, -1, -1, -1, -1},  // mono
    {0, 1, -1, -1, -1, -1, -1, -1},   // stereo
    {0, 1, -1, -1, 2, 3, -1, -1},     // quad
    {0, 1, 2, -1, 3, 4, -1, -1},      // five speakers
    {0, 1, 2, 3, 4, 5, -1, -1},       // 5.1
    {0, 1, 2, 3, 4, 5, 6, 7},         // 7.1
    {0, 1, -1, -1, -1, -1, -1, -1},   // surround-encoded stereo
};

// One past the highest speaker id a mode gives a position; 0 for modes that place none.
int placedSpeakers(int speakerMode) {
  if (speakerMode < 0 || speakerMode >= static_cast<int>(std::size(kModes))) return 0;
  int n = 0;
  const ModeLayout& mode = kModes[speakerMode];
  for (int i = 0; i < mode.count; ++i) n = std::max(n, mode.positions[i].speaker + 1);
  return n;
}

void normalise(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// The step from one pseudo-angle to the next, going round once: in [0, 8).
float forwardStep(float from, float to) {
  float step = to - from;
  if (step < 0.0f) step += kFullTurn;
  return step;
}

}  // namespace

float SystemI::pseudoAngle(float x, float y) {
  if (x == 0.0f && y == 0.0f) return 0.0f;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  float a;
  if (ay >= ax) {
    a = x / ay + 1.0f;
    if (y < 0.0f) a = 6.0f - a;
  } else {
    a = 3.0f - y / ax;
    if (x < 0.0f) a = 10.0f - a;
  }
  return a;
}

int SystemI::speakerOutput(int speakerMode, int speaker) {
  if (speaker < 0 || speaker >= TUNE_SPEAKER_MAX) return -1;
  const bool known = speakerMode >= 0 && speakerMode < static_cast<int>(std::size(kSpeakerOutputs));
  return (known ? kSpeakerOutputs[speakerMode] : kEverySpeaker)[speaker];
}

TUNE_RESULT SystemI::setSpeakerMode(int speakerMode) {
  if (mInitialised) return TUNE_ERR_INITIALIZED;
  if (speakerMode < 0) return TUNE_ERR_INVALID_PARAM;
  mSpeakerMode = speakerMode;
  if (speakerMode == TUNE_SPEAKERMODE_RAW) return TUNE_OK;
  if (speakerMode < static_cast<int>(sizeof(kModes) / sizeof(kModes[0]))) {
    const ModeLayout& mode = kModes[speakerMode];
    if (mode.channels) mOutputChannels = mode.channels;
    for (int i = 0; i < mode.count; ++i) {
      TUNE_SPEAKERCONFIG& speaker = mSpeaker[mode.positions[i].speaker];
      speaker.mPosition[0] = mode.positions[i].x;
      speaker.mPosition[1] = 0.0f;
      speaker.mPosition[2] = mode.positions[i].y;
      speaker.mAngle = pseudoAngle(mode.positions[i].x, mode.positions[i].y);
    }
  }
  sortSpeakers();
  return TUNE_OK;
}

TUNE_RESULT SystemI::setSpeakerPosition(int speaker, float x, float y, bool active) {
  if (speaker < 0 || speaker >= TUNE_SPEAKER_MAX) return TUNE_ERR_INVALID_PARAM;
  TUNE_SPEAKERCONFIG& config = mSpeaker[speaker];
  config.mSpeaker = speaker;
  config.mPosition[0] = x;
  config.mPosition[1] = 0.0f;
  config.mPosition[2] = y;
  config.mActive = active;
  config.mAngle = pseudoAngle(x, y);
  sortSpeakers();
  return TUNE_OK;
}

void SystemI::sortSpeakers() {
  for (TUNE_SPEAKERCONFIG*& entry : mSpeakerOrdered) entry = nullptr;
  mNumSpeakersOrdered = 0;
  // Every speaker the mode places takes part, up to its highest id: a count of outputs alone would
  // leave out the back right of five-speaker output (id 5 of five outputs), as it would the back
  // pair of quad and surround-encoded stereo.
  int n = std::max(mOutputChannels, placedSpeakers(mSpeakerMode));
  if (n > TUNE_SPEAKER_MAX) n = TUNE_SPEAKER_MAX;

  bool taken[TUNE_SPEAKER_MAX] = {};
  for (int slot = 0; slot < n; ++slot) {
    int best = -1;
    float bestAngle = kNoAngleYet;
    for (int i = 0; i < n; ++i) {
      const TUNE_SPEAKERCONFIG& speaker = mSpeaker[i];
      if (!speaker.mActive || taken[i] || i == TUNE_SPEAKER_LOW_FREQUENCY) continue;
      if (i == TUNE_SPEAKER_FRONT_CENTER && mSpeakerMode == TUNE_SPEAKERMODE_QUAD) continue;
      if (speaker.mAngle < bestAngle) {
        bestAngle = speaker.mAngle;
        best = i;
      }
    }
    if (best < 0) break;
    taken[best] = true;
    mSpeakerOrdered[mNumSpeakersOrdered++] = &mSpeaker[best];
  }

  const int count = mNumSpeakersOrdered;
  for (int i = 0; i < count; ++i) {
    TUNE_SPEAKERCONFIG* speaker = mSpeakerOrdered[i];
    speaker->mDirection[0] = speaker->mPosition[0];
    speaker->mDirection[1] = 0.0f;
    speaker->mDirection[2] = speaker->mPosition[2];
    normalise(speaker->mDirection);
    speaker->mAngle = pseudoAngle(speaker->mDirection[0], speaker->mDirection[2]);
  }
  if (count < 1) return;

  // A gap of more than half a turn between neighbours: its two speakers face along their
  // difference instead, so that panning across the gap turns the right way.
  for (int i = 0; i < count; ++i) {
    TUNE_SPEAKERCONFIG* current = mSpeakerOrdered[i];
    TUNE_SPEAKERCONFIG* next = mSpeakerOrdered[(i + 1) % count];
    const float a = current->mAngle;
    const float b = next->mAngle;
    if (b - a > kHalfTurn || (a > b && a - b < kHalfTurn)) {
      float difference[3] = {current->mDirection[0] - next->mDirection[0], 0.0f,
                             current->mDirection[2] - next->mDirection[2]};
      normalise(difference);
      for (int k = 0; k < 3; ++k) {
        current->mDirection[k] = difference[k];
        next->mDirection[k] = -difference[k];
      }
      current->mAngle = pseudoAngle(current->mDirection[0], current->mDirection[2]);
      next->mAngle = pseudoAngle(next->mDirection[0], next->mDirection[2]);
      break;
    }
  }

  for (int i = 0; i < count; ++i) {
    TUNE_SPEAKERCONFIG* current = mSpeakerOrdered[i];
    TUNE_SPEAKERCONFIG* next = mSpeakerOrdered[(i + 1) % count];
    const float fromHalfTurn = forwardStep(current->mAngle, next->mAngle) - kHalfTurn;
    current->mPairValid = std::fabs(fromHalfTurn) > kOppositeTolerance;
    if (current->mPairValid) {
      const float cross =
          current->mDirection[0] * next->mDirection[2] - next->mDirection[0] * current->mDirection[2];
      current->mPairOrientation = cross > 0.0f ? 1.0f : -1.0f;
    } else {
      current->mPairOrientation = 0.0f;
    }
  }
}

}  // namespace TUNE
