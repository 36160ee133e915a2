// Records the calls that make a replaced file last, fsync and rename, in the
// order the code under test makes them. The program's own definitions of the
// two C library calls stand in front of the library's (which they then call),
// so nothing in the code under test changes and no process tracer is needed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One call: "fsync" with the path of the file or folder synced, or "rename"
// with both names as given.
struct SyncCall {
  std::string call;
  std::string path;
  std::string to;
  bool operator==(const SyncCall&) const = default;
};

// Records while it lives; one at a time.
class SyncRecorder {
 public:
  SyncRecorder();
  ~SyncRecorder();
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  std::vector<SyncCall> calls() const;
};

}  // namespace testsupport
