// The named-command registry: subscribes to the command generator, finds the
// callback bound to the longest matching command name (letter case ignored)
// and calls it with the rest of the text as its argument.
#pragma once

#include <boost/function.hpp>
#include <memory>

namespace Orix {

class GameCPU {
 public:
  using Callback = boost::function<void(const char* argument)>;
  using VoidCallback = boost::function<void()>;

  // The table reaches its entries through 8-bit child indices.
  static constexpr int kMaxEntries = 256;

  GameCPU();
  ~GameCPU();
  GameCPU(const GameCPU&) = delete;
  GameCPU& operator=(const GameCPU&) = delete;

  // name null: the fallback for texts where a prefix matched but no command;
  // name "": the fallback for texts where not even "cm:" matched; otherwise
  // binds (or rebinds) the command. False when the table is full.
  bool Bind(const char* name, Callback callback);
  bool BindVoid(const char* name, VoidCallback callback);
  // Index of the name's entry, made when new; -1 when the table is full.
  int GetCommandId(const char* name);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orix
