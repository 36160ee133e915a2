// The sound system's public entry points. The rest of the program reaches the sound system only
// through these `TUNE_` functions: each checks its object argument, then forwards to the public
// handle class of that object, which checks again before the internal object acts. Every entry
// returns a result code (tune_result.h); TUNE_ResultString (tune_errors.h) gives its text.
#pragma once

#include <cstdint>

#include "sound/core/tune_errors.h"
#include "sound/core/tune_result.h"

namespace TUNE {
class System;
class ChannelGroup;
class SoundGroup;
class Sound;
class Channel;
class Geometry;
}  // namespace TUNE
struct TUNE_CREATESOUNDEXINFO;
struct TUNE_TAG;

// Flags of TUNE_System_Init.
enum TUNE_INITFLAGS : unsigned {
  TUNE_INIT_NORMAL = 0x0,
  TUNE_INIT_STREAMS_IN_UPDATE = 0x1,  // no stream thread: the update services the streams
  TUNE_INIT_NO_SOFTWARE = 0x4,        // no software mixer
  // Each software channel gets a lowpass unit: occlusion muffles a sound rather than quietening it.
  TUNE_INIT_OCCLUSION_LOWPASS = 0x8,
  // As above, and a 3-D sound also loses its highs as it moves behind the listener (the system's
  // filter angles and outside cut-off).
  TUNE_INIT_ANGLE_LOWPASS = 0x10,
  TUNE_INIT_PROFILE = 0x20,
  TUNE_INIT_GEOMETRY_STRONGEST = 0x4000000,  // the strongest polygon on the way occludes, not all together
  TUNE_INIT_UPDATE_WAKES_MIXER = 0x400000,  // each update wakes a polled output's mixer once
};

// Output types of TUNE_System_SetOutput.
enum TUNE_OUTPUTTYPE : int {
  TUNE_OUTPUTTYPE_AUTODETECT = 0,  // the platform's default output
  TUNE_OUTPUTTYPE_NOSOUND = 2,
  TUNE_OUTPUTTYPE_WAVWRITER = 3,
  TUNE_OUTPUTTYPE_NOSOUND_NRT = 4,
  TUNE_OUTPUTTYPE_WAVWRITER_NRT = 5,
  TUNE_OUTPUTTYPE_COREAUDIO = 14,
};

// A point or direction in the 3-D world: +z forward, +y up and +x to the right of a listener
// who has not turned.
struct TUNE_VECTOR {
  float x;
  float y;
  float z;
};

struct TUNE_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// The game's file callbacks. Handles and user data are opaque to the sound system.
typedef TUNE_RESULT (*TUNE_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned* fileSize,
                                              void** handle, void** userData);
typedef TUNE_RESULT (*TUNE_FILE_CLOSECALLBACK)(void* handle, void* userData);
typedef TUNE_RESULT (*TUNE_FILE_READCALLBACK)(void* handle, void* buffer, unsigned sizeBytes,
                                              unsigned* bytesRead, void* userData);
typedef TUNE_RESULT (*TUNE_FILE_SEEKCALLBACK)(void* handle, unsigned position, void* userData);
struct TUNE_ASYNCREADINFO;
typedef TUNE_RESULT (*TUNE_FILE_ASYNCREADCALLBACK)(TUNE_ASYNCREADINFO* info, void* userData);
typedef TUNE_RESULT (*TUNE_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userData);

TUNE_RESULT TUNE_System_Create(TUNE::System** system);
TUNE_RESULT TUNE_System_Release(TUNE::System* system);
TUNE_RESULT TUNE_System_SetOutput(TUNE::System* system, int outputType);
TUNE_RESULT TUNE_System_GetNumDrivers(TUNE::System* system, int* numDrivers);
TUNE_RESULT TUNE_System_GetDriverInfo(TUNE::System* system, int id, char* name, int nameLength,
                                      TUNE_GUID* guid);
TUNE_RESULT TUNE_System_GetDriver(TUNE::System* system, int* driver);
TUNE_RESULT TUNE_System_SetFileSystem(TUNE::System* system, TUNE_FILE_OPENCALLBACK open,
                                      TUNE_FILE_CLOSECALLBACK close, TUNE_FILE_READCALLBACK read,
                                      TUNE_FILE_SEEKCALLBACK seek, TUNE_FILE_ASYNCREADCALLBACK asyncRead,
                                      TUNE_FILE_ASYNCCANCELCALLBACK asyncCancel, int blockAlign);
// `extraDriverData` goes to the selected output: the WAV writers take it as their file name.
TUNE_RESULT TUNE_System_Init(TUNE::System* system, int maxChannels, unsigned flags, void* extraDriverData);
TUNE_RESULT TUNE_System_Update(TUNE::System* system);
TUNE_RESULT TUNE_System_CreateSoundGroup(TUNE::System* system, const char* name,
                                         TUNE::SoundGroup** soundGroup);
TUNE_RESULT TUNE_System_GetMasterChannelGroup(TUNE::System* system, TUNE::ChannelGroup** channelGroup);
TUNE_RESULT TUNE_System_GetMasterSoundGroup(TUNE::System* system, TUNE::SoundGroup** soundGroup);

// Sounds (sound/core/tune_sound_types.h has the mode bits, time units and the creation record).
// With TUNE_OPENMEMORY_POINT the sample plays from the caller's memory in place: the caller keeps
// that memory alive and unchanged until the sound is released. With TUNE_OPENFROMMEMORY the sound
// (a stream too) holds what it needs of the memory once it is open.
TUNE_RESULT TUNE_System_CreateSound(TUNE::System* system, const char* nameOrData, unsigned int mode,
                                    TUNE_CREATESOUNDEXINFO* exinfo, TUNE::Sound** sound);
TUNE_RESULT TUNE_System_CreateStream(TUNE::System* system, const char* nameOrData, unsigned int mode,
                                     TUNE_CREATESOUNDEXINFO* exinfo, TUNE::Sound** sound);
TUNE_RESULT TUNE_Sound_Release(TUNE::Sound* sound);
TUNE_RESULT TUNE_Sound_GetOpenState(TUNE::Sound* sound, int* openState, unsigned int* percentBuffered,
                                    int* starving, int* diskBusy);
TUNE_RESULT TUNE_Sound_ReadData(TUNE::Sound* sound, void* buffer, unsigned int length, unsigned int* read);
TUNE_RESULT TUNE_Sound_SeekData(TUNE::Sound* sound, unsigned int pcm);
TUNE_RESULT TUNE_Sound_GetLength(TUNE::Sound* sound, unsigned int* length, unsigned int lengthType);
// Each out pointer may be null.
TUNE_RESULT TUNE_Sound_GetDefaults(TUNE::Sound* sound, float* frequency, float* volume, float* pan,
                                   int* priority);
// The subsound at an index (null for an empty entry). A stream's subsounds share its decoder: asking
// for one moves the stream there.
TUNE_RESULT TUNE_Sound_GetSubSound(TUNE::Sound* sound, int index, TUNE::Sound** subSound);
// A null group is the system's master sound group.
TUNE_RESULT TUNE_Sound_SetSoundGroup(TUNE::Sound* sound, TUNE::SoundGroup* soundGroup);
TUNE_RESULT TUNE_Sound_SetMode(TUNE::Sound* sound, unsigned int mode);
TUNE_RESULT TUNE_Sound_GetMode(TUNE::Sound* sound, unsigned int* mode);
// Tags (sound/core/tune_metadata.h): ID3 frames, a playlist's entries, ... in the order found. Both
// counts may be null, not both. A name of null matches every tag; an index below 0 asks for the
// first tag not read since it changed. 78 when there is no such tag.
TUNE_RESULT TUNE_Sound_GetNumTags(TUNE::Sound* sound, int* numTags, int* numTagsUpdated);
TUNE_RESULT TUNE_Sound_GetTag(TUNE::Sound* sound, const char* name, int index, TUNE_TAG* tag);

// Playing. A channel is named by a 32-bit handle carried in the `TUNE::Channel*` value itself; it is
// never dereferenced. A handle kept after its sound ended gives 36, after its channel was taken for
// another sound 11.
TUNE_RESULT TUNE_System_PlaySound(TUNE::System* system, int channelIndex, TUNE::Sound* sound, int paused,
                                  TUNE::Channel** channel);
// Channel callback types: 0 the sound ended, 1 went virtual or real, 2 sync point, 3 occlusion.
typedef TUNE_RESULT (*TUNE_CHANNEL_CALLBACK)(TUNE::Channel* channel, int type, void* data1, void* data2);
TUNE_RESULT TUNE_Channel_Stop(TUNE::Channel* channel);
TUNE_RESULT TUNE_Channel_SetPaused(TUNE::Channel* channel, int paused);
// Volume (0..1), frequency and pan (-1..1) are held to their ranges; a NaN is refused with 35.
TUNE_RESULT TUNE_Channel_SetVolume(TUNE::Channel* channel, float volume);
TUNE_RESULT TUNE_Channel_SetFrequency(TUNE::Channel* channel, float frequency);
TUNE_RESULT TUNE_Channel_SetPan(TUNE::Channel* channel, float pan);
TUNE_RESULT TUNE_Channel_SetPosition(TUNE::Channel* channel, unsigned int position, unsigned int unit);
TUNE_RESULT TUNE_Channel_SetCallback(TUNE::Channel* channel, TUNE_CHANNEL_CALLBACK callback);
TUNE_RESULT TUNE_Channel_IsPlaying(TUNE::Channel* channel, int* playing);
TUNE_RESULT TUNE_Channel_SetMode(TUNE::Channel* channel, unsigned int mode);
TUNE_RESULT TUNE_Channel_GetMode(TUNE::Channel* channel, unsigned int* mode);
TUNE_RESULT TUNE_Channel_SetUserData(TUNE::Channel* channel, void* userData);
TUNE_RESULT TUNE_Channel_GetUserData(TUNE::Channel* channel, void** userData);

// 49 for a channel that does not play a 3-D sound. Either vector may be null (left as it was).
TUNE_RESULT TUNE_Channel_Set3DAttributes(TUNE::Channel* channel, const TUNE_VECTOR* position,
                                         const TUNE_VECTOR* velocity);

// Geometry: polygons that block the sound of 3-D channels (direct and reverb occlusion, 0 clear to
// 1 blocked) on the line between the listener and the sound. A geometry object holds at most the
// polygons and vertices it was made for; its polygons are given in its own space, which its
// position, rotation and scale put into the world. Objects go with their system when it closes.
// Floats that are no finite numbers give 35.
TUNE_RESULT TUNE_System_CreateGeometry(TUNE::System* system, int maxPolygons, int maxVertices,
                                       TUNE::Geometry** geometry);
// The occlusion the geometry gives between two points; either out pointer may be null.
TUNE_RESULT TUNE_System_GetGeometryOcclusion(TUNE::System* system, const TUNE_VECTOR* listener,
                                             const TUNE_VECTOR* source, float* direct, float* reverb);
TUNE_RESULT TUNE_Geometry_Release(TUNE::Geometry* geometry);
// A polygon's front is the side that (v1 - v0) x (v2 - v0) points to; a single-sided one blocks
// sound only for a listener behind it. `polygonIndex` (may be null) receives its index.
TUNE_RESULT TUNE_Geometry_AddPolygon(TUNE::Geometry* geometry, float directOcclusion, float reverbOcclusion,
                                     int doubleSided, int numVertices, const TUNE_VECTOR* vertices,
                                     int* polygonIndex);
TUNE_RESULT TUNE_Geometry_SetPolygonVertex(TUNE::Geometry* geometry, int polygonIndex, int vertexIndex,
                                           const TUNE_VECTOR* vertex);
TUNE_RESULT TUNE_Geometry_SetPolygonAttributes(TUNE::Geometry* geometry, int polygonIndex, float directOcclusion,
                                               float reverbOcclusion, int doubleSided);
TUNE_RESULT TUNE_Geometry_SetPosition(TUNE::Geometry* geometry, const TUNE_VECTOR* position);
// Where the object's +z and +y axes point in the world: unit vectors at right angles (41 when not).
TUNE_RESULT TUNE_Geometry_SetRotation(TUNE::Geometry* geometry, const TUNE_VECTOR* forward, const TUNE_VECTOR* up);
// 37 for a scale of 0 on any axis.
TUNE_RESULT TUNE_Geometry_SetScale(TUNE::Geometry* geometry, const TUNE_VECTOR* scale);

TUNE_RESULT TUNE_ChannelGroup_SetPaused(TUNE::ChannelGroup* channelGroup, int paused);

TUNE_RESULT TUNE_SoundGroup_Release(TUNE::SoundGroup* soundGroup);
// Held to 0..1; a NaN is refused with 35.
TUNE_RESULT TUNE_SoundGroup_SetVolume(TUNE::SoundGroup* soundGroup, float volume);
TUNE_RESULT TUNE_SoundGroup_GetVolume(TUNE::SoundGroup* soundGroup, float* volume);

// Current and peak bytes of the memory pool; either pointer may be null. With `blocking` every live
// system first carries out its queued graph changes. Always 0.
TUNE_RESULT TUNE_Memory_GetStats(unsigned* currentAllocated, unsigned* maxAllocated, int blocking);
