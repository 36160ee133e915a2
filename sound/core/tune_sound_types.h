// Types shared by sound creation, the sound object and the file layer: the mode bits, the time
// units, the sound formats, the extra creation record and the asynchronous read request that the
// game's own file callbacks receive.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune.h"
#include "sound/core/tune_result.h"

namespace TUNE {
class SoundGroup;
class SoundI;
}  // namespace TUNE

// Mode bits of sound creation, samples, streams and channels.
enum TUNE_MODE : uint32_t {
  TUNE_DEFAULT = 0x0,
  TUNE_LOOP_OFF = 0x1,
  TUNE_LOOP_NORMAL = 0x2,
  TUNE_LOOP_BIDI = 0x4,
  TUNE_2D = 0x8,
  TUNE_3D = 0x10,
  TUNE_HARDWARE = 0x20,
  TUNE_SOFTWARE_MIX = 0x40,
  TUNE_STREAMED = 0x80,
  TUNE_DECODED_SAMPLE = 0x100,
  TUNE_CREATECOMPRESSEDSAMPLE = 0x200,
  TUNE_OPENUSERDATA = 0x400,
  TUNE_OPENFROMMEMORY = 0x800,
  TUNE_OPENRAWDATA = 0x1000,
  TUNE_OPENONLY = 0x2000,
  TUNE_NONBLOCKING = 0x10000,
  TUNE_PLAYONCE = 0x20000,  // starting the sound stops its other channels first
  TUNE_3D_HEADRELATIVE = 0x40000,
  TUNE_3D_WORLDRELATIVE = 0x80000,
  // How a 3-D sound fades with distance: inversely (the default), linearly or as the square of the
  // linear fade between its minimum and far distances, or by its own custom points.
  TUNE_3D_LOGROLLOFF = 0x100000,
  TUNE_3D_LINEARROLLOFF = 0x200000,
  TUNE_3D_LINEARSQUAREROLLOFF = 0x400000,
  TUNE_3D_IGNOREGEOMETRY = 0x40000000,
  TUNE_WIDENAME = 0x01000000,
  TUNE_IGNORETAGS = 0x02000000,
  TUNE_NOSOUNDNAME = 0x08000000,  // no name buffer is kept for the sound
  TUNE_OPENMEMORY_POINT = 0x10000000,
  TUNE_3D_CUSTOMROLLOFF = 0x4000000,
  TUNE_VIRTUAL_PLAYFROMSTART = 0x80000000,
};
constexpr uint32_t TUNE_3D_SUBBITS = 0x047C0000u;
// The loop modes: a sound has exactly one of them.
constexpr uint32_t TUNE_LOOP_BITS = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;
// Where a sound plays: 2-D or 3-D, on the output's own channels or mixed in software.
constexpr uint32_t TUNE_PLACEMENT_BITS = TUNE_2D | TUNE_3D | TUNE_HARDWARE | TUNE_SOFTWARE_MIX;

// Time units of lengths and positions.
enum TUNE_TIMEUNIT : uint32_t {
  TUNE_TIMEUNIT_MS = 0x1,
  TUNE_TIMEUNIT_PCM = 0x2,
  TUNE_TIMEUNIT_PCMBYTES = 0x4,
  TUNE_TIMEUNIT_PCMFRACTION = 0x10,  // a software channel's position between two PCM samples (1/2^32)
  TUNE_TIMEUNIT_RAWBYTES = 0x8,
  TUNE_TIMEUNIT_MODORDER = 0x100,
  TUNE_TIMEUNIT_MODROW = 0x200,
  TUNE_TIMEUNIT_MODPATTERN = 0x400,
  TUNE_TIMEUNIT_SENTENCE_MS = 0x10000,
  TUNE_TIMEUNIT_SENTENCE_PCM = 0x20000,
  TUNE_TIMEUNIT_SENTENCE_PCMBYTES = 0x40000,
  TUNE_TIMEUNIT_SENTENCE = 0x80000,
  TUNE_TIMEUNIT_SENTENCE_SUBSOUND = 0x100000,
  TUNE_TIMEUNIT_BUFFERED = 0x10000000,
};

// Open states of a sound.
enum TUNE_OPENSTATE : int {
  TUNE_OPENSTATE_READY = 0,
  TUNE_OPENSTATE_LOADING = 1,
  TUNE_OPENSTATE_ERROR = 2,
  TUNE_OPENSTATE_CONNECTING = 3,
  TUNE_OPENSTATE_BUFFERING = 4,
  TUNE_OPENSTATE_SEEKING = 5,
  TUNE_OPENSTATE_PLAYING = 6,
  TUNE_OPENSTATE_SETPOSITION = 7,
};

// A read the game's asynchronous read callback carries out: it fills the buffer, stores the bytes
// read and then the result (56 until then). The result is written last, so a reader that sees it
// change may use the bytes.
struct TUNE_ASYNCREADINFO {
  void* handle;  // the handle the open callback returned
  unsigned int offset;
  unsigned int sizebytes;
  int priority;
  void* buffer;
  unsigned int bytesread;
  std::atomic<int> result;  // a TUNE_RESULT
  void* userdata;
};

typedef TUNE_RESULT (*TUNE_SOUND_NONBLOCKCALLBACK)(TUNE::SoundI* sound, TUNE_RESULT result);
typedef TUNE_RESULT (*TUNE_SOUND_PCMREADCALLBACK)(TUNE::SoundI* sound, void* data, unsigned int datalen);
typedef TUNE_RESULT (*TUNE_SOUND_PCMSETPOSCALLBACK)(TUNE::SoundI* sound, int subsound, unsigned int position,
                                                    unsigned int postype);

// Extra information for sound creation. `cbsize` must hold sizeof(TUNE_CREATESOUNDEXINFO); the
// fields keep the order of the 32-bit record the format was designed with, pointers at their
// natural width.
struct TUNE_CREATESOUNDEXINFO {
  int cbsize;
  unsigned int length;      // bytes of memory data, of a user sound, or to open
  unsigned int fileoffset;  // where the sound starts inside the file
  int numchannels;
  int defaultfrequency;
  int format;                     // TUNE_SOUND_FORMAT of user and raw sounds
  unsigned int decodebuffersize;  // samples of a stream's decode buffer; 0 = default
  int initialsubsound;
  int numsubsounds;
  int* inclusionlist;
  int inclusionlistnum;
  TUNE_SOUND_PCMREADCALLBACK pcmreadcallback;
  TUNE_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
  TUNE_SOUND_NONBLOCKCALLBACK nonblockcallback;
  const char* dlsname;
  const char* encryptionkey;
  int maxpolyphony;
  void* userdata;
  int suggestedsoundtype;
  TUNE_FILE_OPENCALLBACK useropen;
  TUNE_FILE_CLOSECALLBACK userclose;
  TUNE_FILE_READCALLBACK userread;
  TUNE_FILE_SEEKCALLBACK userseek;
  TUNE_FILE_ASYNCREADCALLBACK userasyncread;
  TUNE_FILE_ASYNCCANCELCALLBACK userasynccancel;
  int speakermap;
  TUNE::SoundGroup* initialsoundgroup;
  unsigned int initialseekposition;
  unsigned int initialseekpostype;
  int ignoresetfilesystem;
  unsigned int minmidigranularity;  // MIDI: the fewest samples between two event updates; 0 = 512
  int decoderpreference;  // the platform's decoder (audio queue codec): 0 any, 1 software, 2 hardware only
  int reserved2[2];
};

namespace TUNE {

// Sample format codes.
enum TUNE_SOUND_FORMAT : int {
  TUNE_SOUND_FORMAT_NONE = 0,
  TUNE_SOUND_FORMAT_PCM8 = 1,
  TUNE_SOUND_FORMAT_PCM16 = 2,
  TUNE_SOUND_FORMAT_PCM24 = 3,
  TUNE_SOUND_FORMAT_PCM32 = 4,
  TUNE_SOUND_FORMAT_PCMFLOAT = 5,
  TUNE_SOUND_FORMAT_GCADPCM = 6,   // 14 samples in 8 bytes per channel
  TUNE_SOUND_FORMAT_IMAADPCM = 7,  // 64 samples in 36 bytes per channel
  TUNE_SOUND_FORMAT_VAG = 8,       // 28 samples in 16 bytes per channel
  TUNE_SOUND_FORMAT_XMA = 9,       // compressed, decoded elsewhere
  TUNE_SOUND_FORMAT_MPEG = 10,
  TUNE_SOUND_FORMAT_CELT = 11,  // compressed, decoded elsewhere
  TUNE_SOUND_FORMAT_MAX = 12,
};

// Byte and sample conversions of the sample formats; channel counts below 1 give 0.
// Bits per sample of the PCM formats, 0 for the others.
int soundFormatBits(int format);
// Bytes that hold `samples` samples per channel.
uint32_t samplesToBytes(int format, uint32_t samples, int channels);
// Samples per channel held in `bytes` bytes.
uint32_t bytesToSamples(int format, uint32_t bytes, int channels);
}  // namespace TUNE
