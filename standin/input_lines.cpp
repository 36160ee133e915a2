/*
 * Turns command lines from standard input into entries of the host's input queue. The pump keeps
 * its state in static variables, so a line split between two reads is put together over several
 * calls. Nothing guards that state, so the calls must not overlap.
 */
#include "standin/input_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "standin/application.h"
#include "standin/log_text.h"

namespace standin {
namespace {

constexpr size_t kMaxPendingLine = 4096;  // a longer line is no command of ours

std::optional<HostInput> touchLine(HostInput::Kind kind, std::istringstream& words) {
  HostInput input;
  input.kind = kind;
  std::string rest;
  // A word left after the two numbers refuses the line: "down 10 20" is a touch, "down 10 20 5" is
  // not.
  if (!(words >> input.x >> input.y) || (words >> rest)) return std::nullopt;
  return input;
}

}  // namespace

std::optional<HostInput> parseInputLine(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  if (!(words >> command)) return std::nullopt;
  if (command == "down") return touchLine(HostInput::Kind::kTouchBegan, words);
  if (command == "move") return touchLine(HostInput::Kind::kTouchMoved, words);
  if (command == "up") return touchLine(HostInput::Kind::kTouchEnded, words);
  HostInput input;
  // The 5 counts the four letters and one separator. The rest is cut from the line instead of read
  // by words, so its spaces stay: "text a  b" gives "a  b". A bare "text" falls through and is
  // refused.
  if (command == "shot" && line.size() > 5) {
    input.kind = HostInput::Kind::kFrameShot;
    input.text = line.substr(5);
    return input;
  }
  if (command == "text" && line.size() > 5) {
    input.kind = HostInput::Kind::kText;
    input.text = line.substr(5);
    return input;
  }
  std::string rest;
  if (words >> rest) return std::nullopt;
  if (command == "return") {
    input.kind = HostInput::Kind::kReturnKey;
    return input;
  }
  if (command == "backspace") {
    input.kind = HostInput::Kind::kBackspaceKey;
    return input;
  }
  return std::nullopt;
}

void pumpInputLines() {
  static std::string pending;
  static bool nonBlocking = false;
  static bool terminationQueued = false;
  if (!nonBlocking) {
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    // Without the flag, read would stop the run loop until input came. When setting it fails,
    // nothing is read and the next call tries again.
    if (flags < 0 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) return;
    nonBlocking = true;
  }
  static bool ended = false;
  char chunk[512];
  while (!ended) {
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0) break;  // nothing more for now
    if (count == 0) {
      ended = true;  // the input's end closes the application, as closing its window would
      // Completes a last line that came without its newline; otherwise this makes an empty line,
      // which is skipped below.
      pending += "\n";
      break;
    }
    pending.append(chunk, static_cast<size_t>(count));
  }
  // From "down 1 2\nup" the touch is queued and "up" stays pending for the next call.
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (line.empty()) continue;
    if (std::optional<HostInput> input = parseInputLine(line)) {
      queueInput(*input);
    } else {
      std::fprintf(stderr, "[input] not understood: %s\n", logSafe(line).c_str());
    }
  }
  if (pending.size() > kMaxPendingLine) pending.clear();
  // Queued after the lines' own input, so commands sent just before the end come first, and just
  // once, since ended stays set.
  if (ended && !terminationQueued) {
    terminationQueued = true;
    HostInput terminate;
    terminate.kind = HostInput::Kind::kTerminate;
    queueInput(terminate);
  }
}

}  // namespace standin
