// The software mixer's real channel. It plays a sample through a wavetable unit into its own head
// unit, whose connection into the channel group's target unit carries the channel's output levels:
// volume, pan, speaker levels and the 3-D gains all end up as that connection's mix and matrix.
#pragma once

#include "sound/core/tune_channel_real.h"

namespace TUNE {

class DSPCodec;
class DSPConnectionI;
class DSPResampler;
class DSPWaveTable;

class ChannelSoftware : public ChannelReal {
 public:
  ~ChannelSoftware() override;

  TUNE_RESULT update3D() override;
  TUNE_RESULT changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) override;
  TUNE_RESULT init(int index, SystemI* system, Output* output) override;
  TUNE_RESULT close() override;
  TUNE_RESULT alloc() override;
  TUNE_RESULT allocDSP(DSPI* dsp) override;
  TUNE_RESULT start() override;
  TUNE_RESULT stop() override;
  TUNE_RESULT setPaused(bool paused) override;
  TUNE_RESULT getPaused(bool* paused) override;
  TUNE_RESULT setVolume(float volume) override;
  TUNE_RESULT setFrequency(float frequency) override;
  TUNE_RESULT setPan(float pan, float balance) override;
  TUNE_RESULT setDSPClockDelay(uint64_t start, uint64_t end, uint64_t pause) override;
  TUNE_RESULT setSpeakerMix(const float levels[8]) override;
  TUNE_RESULT setSpeakerLevels(int outputRow, const float* levels, int count) override;
  TUNE_RESULT setPosition(uint32_t position, uint32_t unit) override;
  void endHere() override;
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit) override;
  TUNE_RESULT setLoopCount(int count) override;
  TUNE_RESULT isPlaying(bool* playing, bool includeVirtual = true) override;
  TUNE_RESULT getDSPHead(DSPI** head) override;
  // Stores the record, sends the source to every reverb unit it does not feed yet and brings the
  // send levels up to date; the record's direct level sets the dry path's gain.
  TUNE_RESULT setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties) override;
  // Read from the head unit's history: 31 without a head unit.
  TUNE_RESULT getSpectrum(float* values, int count, int channel, int window) override;
  TUNE_RESULT getRecentSamples(float* values, int count, int channel) override;

  // The two levels the pan law gives a sound of `channels` channels (front left, front right).
  static void panLevels(float pan, int channels, int speakerMode, float* left, float* right);
  // The gains of the volume chain before the direct path's (occlusion and the group's 3-D factor).
  float chainVolume(float volume) const;
  // The direct path's gain: what occlusion and the group's 3-D factor leave.
  float directFactor() const;
  // The lowpass cut-off the 3-D angle and level give (22050 Hz: open).
  float angleCutoff() const;
  // Eight speaker levels for a direction (x to the listener's right, z ahead), panned between the
  // two output speakers around it.
  void speakerLevels3D(float x, float z, float levels[8]) const;
  // The codec unit kind that decodes a compressed sample of this format (0 for none).
  static int codecKindOf(int format);
  // The gains a reverb send carries beside its room level; without `with3D` the distance, cone and
  // occlusion are left out.
  float sendVolume(float volume, bool with3D) const;

  DSPI* mDSPHead = nullptr;
  DSPI* mDSPLowPass = nullptr;  // between the source and the head, under the lowpass init flags
  DSPWaveTable* mDSPWaveTable = nullptr;
  DSPCodec* mDSPCodec = nullptr;          // from the system's codec pool while a compressed sample plays
  DSPResampler* mDSPResampler = nullptr;  // made while a DSP unit plays: it resamples the unit's output
  DSPI* mSource = nullptr;  // the unit feeding the head: the wavetable, the codec unit or the resampler
  DSPConnectionI* mDSPConnection = nullptr;  // head -> group target
  DSPI* mTarget = nullptr;                   // the unit mDSPConnection feeds
  float mAngle3D = 0.0f;
  bool mFreshStart = false;  // the connection has not mixed since the levels were first set
  bool mFiltered = false;    // the lowpass unit stands in the chain

 private:
  // The head's input (the source, through the lowpass unit when `filtered`) and output (the
  // group's target), queued.
  TUNE_RESULT wire(DSPI* source, bool filtered);
  // The 32.32 play position of the unit feeding the chain (none before the first play).
  uint64_t* sourcePosition() const;
  // Turns the head unit and the lowpass unit on or off.
  void setChainActive(bool active);
  // Sets the level matrix on the dry path and on the reverb sends.
  TUNE_RESULT setLevelMatrix(float* matrix, int columns);
  // The 2-D level matrix of the channel's present level mode for `channels` inputs.
  int flatLevelMatrix(int channels, float* matrix, int* columns) const;
  TUNE_RESULT allocCompressed();
  // Marks the resampler finished and frees it.
  void releaseResampler();
  // The units that run while the channel plays: its source and, for a played DSP unit, that unit.
  void setSourcesActive(bool active);
  // This real channel carries the sound (index 0); the others of a multichannel sound stay silent.
  bool carries() const { return mIndex == 0; }
  // Reverb sends (tune_channel_software_reverb.cpp).
  TUNE_RESULT connectReverbSends();
  void updateReverbSends(float volume);
  void setSendLevels(const float* matrix, int columns);
  void setSendSpeakerLevels(int outputRow, const float* levels, int count);
  void finishSendRamps();
  template <typename Apply>
  void forEachSend(Apply&& apply);
  // Channels of what the channel plays: the sound's, or those of the played unit's output.
  int playedChannels() const;
};

}  // namespace TUNE
