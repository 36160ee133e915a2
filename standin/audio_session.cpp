/*
 * Keeps one process-wide set of audio settings behind a mutex and reads or writes them by property
 * code, checking the caller's size against the value's type. Getting, setting, adding a listener
 * and activating are refused until initialization has run. Changes of input availability and route
 * are stored under the lock, which is released before the matching listeners are called from a
 * copied list. Setting a property notifies nobody. Activation succeeds unless a queued answer says
 * otherwise, and a reset puts the same object back to its starting state.
 */
#include "standin/audio_session.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "standin/audio_unit_instance.h"

namespace standin {

namespace {

constexpr char kDefaultRoute[] = "Speaker";

// The three fields together identify a registration, so one function can be registered for several
// properties, or several times with different user data.
struct PropertyListenerEntry {
  uint32_t property;
  SessionPropertyListener listener;
  void* userData;
};

// audioSessionReset restates these starting values by hand, so a field added here needs a line
// there too. The mutex is not recursive: code holding it must not call another function that locks
// the session.
struct Session {
  std::mutex mutex;
  bool initialized = false;
  bool active = false;
  SessionInterruptionListener interruptionListener = nullptr;
  void* interruptionUserData = nullptr;
  uint32_t category = kCategorySoloAmbient;
  uint32_t mixWithOthers = 0;
  float bufferDuration = 0.023f;
  double sampleRate = 44100.0;
  uint32_t inputAvailable = 0;
  uint32_t routeOverride = 0;
  std::string route = kDefaultRoute;
  std::vector<PropertyListenerEntry> listeners;
  // Taken from the front by audioSessionSetActive, one for each activation.
  std::deque<int32_t> activationAnswers;
};

Session& session() {
  // Built on first use and never replaced, because the mutex cannot be assigned; a reset therefore
  // works field by field.
  static Session instance;
  return instance;
}

template <typename T>
int32_t readValue(uint32_t size, const void* data, T* out) {
  // The size must match exactly. On failure `out` is untouched, which lets callers pass a session
  // field directly.
  if (!data || size != sizeof(T)) return kSessionBadSize;
  std::memcpy(out, data, sizeof(T));
  return 0;
}

template <typename T>
int32_t writeValue(const T& value, uint32_t* size, void* data) {
  // A larger buffer is accepted and the size corrected: 8 bytes offered for the category come back
  // as 4. On failure the size stays as it was.
  if (!size || !data || *size < sizeof(T)) return kSessionBadSize;
  std::memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return 0;
}

// Listeners run without the session's lock: they call back into the session.
std::vector<PropertyListenerEntry> listenersOf(uint32_t property) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A copy, so a listener may add or remove entries while the caller walks it. An entry removed
  // during that walk is still called.
  std::vector<PropertyListenerEntry> found;
  for (const PropertyListenerEntry& entry : s.listeners) {
    if (entry.property == property) found.push_back(entry);
  }
  return found;
}

}  // namespace

int32_t audioSessionInitialize(SessionInterruptionListener listener, void* userData) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A second call changes nothing: the first interruption listener stays until a reset.
  if (s.initialized) return kSessionAlreadyInitialized;
  s.initialized = true;
  // On the desktop the microphone is SDL's capture device; with the device in a test's hands the
  // test says whether there is one.
  if (!audioDeviceModeIsManual()) s.inputAvailable = sdlCaptureAvailable();
  s.interruptionListener = listener;
  s.interruptionUserData = userData;
  return 0;
}

int32_t audioSessionGetProperty(uint32_t property, uint32_t* size, void* data) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.initialized) return kSessionNotInitialized;
  switch (property) {
    case kSessionCategory:
      return writeValue(s.category, size, data);
    case kSessionMixWithOthers:
      return writeValue(s.mixWithOthers, size, data);
    case kSessionBufferDuration:
      return writeValue(s.bufferDuration, size, data);
    case kSessionSampleRate:
    case kSessionCurrentSampleRate:  // the stand-in's hardware runs at the rate asked for
      return writeValue(s.sampleRate, size, data);
    case kSessionInputAvailable:
      return writeValue(s.inputAvailable, size, data);
    case kSessionRouteOverride:
      return writeValue(s.routeOverride, size, data);
    case kSessionRoute: {
      // Size 0 has no room for the terminator, and subtracting 1 from it below would wrap to a
      // huge length.
      if (!size || !data || *size == 0) return kSessionBadSize;
      // Longer text is cut to fit. "Speaker" in a 4-byte buffer gives "Spe" and size 4; in a
      // 32-byte buffer it comes whole with size 8, terminator included.
      const size_t length = std::min<size_t>(s.route.size(), *size - 1);
      std::memcpy(data, s.route.data(), length);
      static_cast<char*>(data)[length] = '\0';
      *size = static_cast<uint32_t>(length + 1);
      return 0;
    }
    default:
      return kSessionUnknownProperty;
  }
}

int32_t audioSessionSetProperty(uint32_t property, uint32_t size, const void* data) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.initialized) return kSessionNotInitialized;
  switch (property) {
    case kSessionCategory: {
      // Read into a local first, so a refused category leaves the current one in force.
      uint32_t category = 0;
      if (int32_t result = readValue(size, data, &category); result != 0) return result;
      if (category != kCategoryAmbient && category != kCategorySoloAmbient && category != kCategoryMedia &&
          category != kCategoryPlayAndRecord) {
        return kSessionCategoryRefused;
      }
      s.category = category;
      return 0;
    }
    case kSessionMixWithOthers:
      return readValue(size, data, &s.mixWithOthers);
    case kSessionBufferDuration:
      // Stored without a range check; preferredDeviceFrames falls back to its own default when the
      // duration is not above 0.
      return readValue(size, data, &s.bufferDuration);
    case kSessionSampleRate:
      return readValue(size, data, &s.sampleRate);
    case kSessionRouteOverride:
      return readValue(size, data, &s.routeOverride);
    // The current sample rate, input availability and route text can be read but end up here, as
    // this call does not change them.
    default:
      return kSessionUnknownProperty;
  }
}

int32_t audioSessionAddPropertyListener(uint32_t property, SessionPropertyListener listener, void* userData) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.initialized) return kSessionNotInitialized;
  if (!listener) return kSessionBadSize;
  // Registering the same triple again succeeds without a second entry, so a change calls it once
  // and one removal is enough.
  for (const PropertyListenerEntry& entry : s.listeners) {
    if (entry.property == property && entry.listener == listener && entry.userData == userData) return 0;
  }
  s.listeners.push_back({property, listener, userData});
  return 0;
}

int32_t audioSessionRemovePropertyListener(uint32_t property, SessionPropertyListener listener,
                                           void* userData) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Removing something that was not registered also answers 0, and this works before
  // initialization.
  std::erase_if(s.listeners, [&](const PropertyListenerEntry& entry) {
    return entry.property == property && entry.listener == listener && entry.userData == userData;
  });
  return 0;
}

int32_t audioSessionSetActive(bool active) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.initialized) return kSessionNotInitialized;
  // Deactivation leaves the queue alone. With answers -5 and 0 queued, the first activation
  // returns -5 and keeps the old active state, the second succeeds, and so does a third with the
  // queue empty.
  if (active && !s.activationAnswers.empty()) {
    const int32_t answer = s.activationAnswers.front();
    s.activationAnswers.pop_front();
    if (answer != 0) return answer;
  }
  s.active = active;
  return 0;
}

bool audioSessionIsActive() {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.active;
}

void audioSessionQueueActivationAnswers(const std::vector<int32_t>& answers) {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Added behind answers still waiting, so earlier ones are used first.
  s.activationAnswers.insert(s.activationAnswers.end(), answers.begin(), answers.end());
}

void audioSessionInterrupt(uint32_t state) {
  // Copied out so the listener runs unlocked and can call the session again. The active flag is
  // not touched here.
  SessionInterruptionListener listener = nullptr;
  void* userData = nullptr;
  {
    Session& s = session();
    std::lock_guard<std::mutex> lock(s.mutex);
    listener = s.interruptionListener;
    userData = s.interruptionUserData;
  }
  if (listener) listener(userData, state);
}

void audioSessionSetInputAvailable(uint32_t available) {
  {
    Session& s = session();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.inputAvailable = available;
  }
  // Listeners are called even if the value is the same as before. The pointer they get is to this
  // call's parameter, so it is valid only during the call.
  for (const PropertyListenerEntry& entry : listenersOf(kSessionInputAvailable)) {
    entry.listener(entry.userData, kSessionInputAvailable, sizeof(available), &available);
  }
}

void audioSessionRefreshInputAvailable() {
  if (audioDeviceModeIsManual()) return;
  const uint32_t available = sdlCaptureAvailable();
  {
    Session& s = session();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unchanged answer ends here without a notification. Otherwise the block must close before
    // audioSessionSetInputAvailable, which takes the same mutex.
    if (s.inputAvailable == available) return;
  }
  audioSessionSetInputAvailable(available);
}

void audioSessionChangeRoute(const char* route) {
  {
    Session& s = session();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null pointer cannot be assigned to a std::string, so it is stored as empty text.
    s.route = route ? route : "";
  }
  // The value handed to the listeners says why the route changed; nothing here reads it.
  const uint32_t reason = 0;
  for (const PropertyListenerEntry& entry : listenersOf(kSessionRouteChange)) {
    entry.listener(entry.userData, kSessionRouteChange, sizeof(reason), &reason);
  }
}

// Listeners are dropped without being told. The device mode belongs to the output unit and is not
// reset here.
void audioSessionReset() {
  Session& s = session();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.initialized = false;
  s.active = false;
  s.interruptionListener = nullptr;
  s.interruptionUserData = nullptr;
  s.category = kCategorySoloAmbient;
  s.mixWithOthers = 0;
  s.bufferDuration = 0.023f;
  s.sampleRate = 44100.0;
  s.inputAvailable = 0;
  s.routeOverride = 0;
  s.route = kDefaultRoute;
  s.listeners.clear();
  s.activationAnswers.clear();
}

}  // namespace standin
