// The web views' proxy's side of a SOCKS handshake (version 5, a name and
// password login, a connect request), in bytes: what a client sent, what to
// answer, and where the client asked to be connected. Anything on the
// machine may connect to the proxy, so every byte is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct SocksHandshake {
  enum class Stage { kGreeting, kLogin, kRequest, kDone };
  Stage stage = Stage::kGreeting;
  // The client is refused: once the reply has gone, the connection ends.
  bool refused = false;
  bool loggedIn = false;
  // What the connect request asked for, once the stage is kDone.
  std::string host;
  std::uint16_t port = 0;
};

// Takes the next message of the handshake from the start of `in` (what the
// client sent and was not taken yet): the bytes taken, 0 when more are
// needed (or the handshake is over), with the answer to send in `reply`.
// A connect request that is taken is not answered here: the answer waits
// for the connection (socksConnectReply).
size_t takeSocksMessage(SocksHandshake& handshake, const std::uint8_t* in, size_t length, const std::string& name,
                        const std::string& password, std::vector<std::uint8_t>& reply);

// Why a connection to the server could not be made, in the protocol's words.
enum class SocksFailure : std::uint8_t {
  kNone = 0,
  kGeneral = 1,
  kNotAllowed = 2,
  kNetworkUnreachable = 3,
  kHostUnreachable = 4,
  kConnectionRefused = 5,
  kTimedOut = 6,
};
std::vector<std::uint8_t> socksConnectReply(SocksFailure failure);

}  // namespace standin
