// The host's audio session: the application-wide audio settings (category,
// mixing with other programs, preferred buffer duration and rate, the route)
// with listeners for interruptions and property changes. A desktop has no
// other program taking the sound away, so interruptions, route changes and the
// activation answers only happen when a test asks for them.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// Session properties.
constexpr uint32_t kSessionCategory = fourCharCode("acat");        // u32 category code
constexpr uint32_t kSessionMixWithOthers = fourCharCode("cmix");   // u32 flag
constexpr uint32_t kSessionBufferDuration = fourCharCode("iobd");  // float seconds
constexpr uint32_t kSessionSampleRate = fourCharCode("hwsr");      // double hertz
constexpr uint32_t kSessionInputAvailable = fourCharCode("aiav");  // u32 flag
constexpr uint32_t kSessionCurrentSampleRate = fourCharCode("chsr");  // double hertz, read only
constexpr uint32_t kSessionRouteChange = fourCharCode("roch");     // listener only
constexpr uint32_t kSessionRoute = fourCharCode("rout");           // text
constexpr uint32_t kSessionRouteOverride = fourCharCode("ovrd");   // u32 route code
// Categories and the speaker route.
constexpr uint32_t kCategoryAmbient = fourCharCode("ambi");
constexpr uint32_t kCategorySoloAmbient = fourCharCode("solo");
constexpr uint32_t kCategoryMedia = fourCharCode("medi");
constexpr uint32_t kCategoryPlayAndRecord = fourCharCode("plar");
constexpr uint32_t kRouteSpeaker = fourCharCode("spkr");
// Answers besides 0.
constexpr int32_t kSessionAlreadyInitialized = static_cast<int32_t>(fourCharCode("init"));
constexpr int32_t kSessionCannotActivate = static_cast<int32_t>(fourCharCode("!cat"));
constexpr int32_t kSessionUnknownProperty = static_cast<int32_t>(fourCharCode("pty?"));
constexpr int32_t kSessionNotInitialized = static_cast<int32_t>(fourCharCode("!ini"));
constexpr int32_t kSessionBadSize = static_cast<int32_t>(fourCharCode("!siz"));
constexpr int32_t kSessionCategoryRefused = -12983;
constexpr int32_t kSessionNoHardware = -12986;

// Interruption states.
constexpr uint32_t kInterruptionEnded = 0;
constexpr uint32_t kInterruptionBegan = 1;

using SessionInterruptionListener = void (*)(void* userData, uint32_t state);
using SessionPropertyListener = void (*)(void* userData, uint32_t property, uint32_t size, const void* value);

int32_t audioSessionInitialize(SessionInterruptionListener listener, void* userData);
// `size` is in/out: the buffer's size, then the bytes written. The route is a
// zero-terminated text.
int32_t audioSessionGetProperty(uint32_t property, uint32_t* size, void* data);
int32_t audioSessionSetProperty(uint32_t property, uint32_t size, const void* data);
int32_t audioSessionAddPropertyListener(uint32_t property, SessionPropertyListener listener, void* userData);
int32_t audioSessionRemovePropertyListener(uint32_t property, SessionPropertyListener listener,
                                           void* userData);
int32_t audioSessionSetActive(bool active);
bool audioSessionIsActive();
// The host's capture devices came or went: looks again whether SDL has one and tells the listeners
// when that changed (nothing while tests drive the device). The session starts with the answer.
void audioSessionRefreshInputAvailable();

// Test controls. Each activation takes the next queued answer (0 once none is left).
void audioSessionQueueActivationAnswers(const std::vector<int32_t>& answers);
// Calls the interruption listener as the device would.
void audioSessionInterrupt(uint32_t state);
// Says whether a microphone is there and tells the input-availability listeners.
void audioSessionSetInputAvailable(uint32_t available);
// Sets the route text and tells the route-change listeners.
void audioSessionChangeRoute(const char* route);
// Forgets every setting, listener and queued answer (a fresh process).
void audioSessionReset();

}  // namespace standin
