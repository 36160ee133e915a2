// Keeps every command text sent through the command generator, as key
// bindings and buttons send them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/game_events.h"
#include "engine/generator.h"

namespace restest {

class CommandLog : public Orix::Subscriber<Orix::Game::Command> {
 public:
  CommandLog() { Orix::Generator<Orix::Game::Command>::Instance().Subscribe(this); }
  void OnEvent(Orix::Game::Command& command) override { texts.push_back(command.text); }
  // What was sent since the last call.
  std::vector<std::string> Take() { return std::exchange(texts, {}); }

  std::vector<std::string> texts;
};

}  // namespace restest
