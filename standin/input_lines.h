// Input as lines of text, for driving the whole program from another process
// (a test reads what the program prints and answers with touches). Selected
// by AL_STANDIN_INPUT=stdin: standard input is read each run-loop turn.
//   down X Y | move X Y | up X Y   finger 0, in window points
//   text WORDS                     typed into the first responder
//   return | backspace             the keyboard's keys
//   shot PATH                      the next presented frame written to PATH (PPM)
// The end of standard input closes the application, as closing its window would.
#pragma once

#include <optional>
#include <string>

#include "standin/host_input.h"

namespace standin {

// The input one line asks for; nothing for a line that is not understood.
std::optional<HostInput> parseInputLine(const std::string& line);

// Reads what standard input holds without waiting and queues the input of
// every complete line. Lines not understood are reported and skipped.
void pumpInputLines();

}  // namespace standin
