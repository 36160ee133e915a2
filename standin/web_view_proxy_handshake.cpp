/*
 * Parses the client's half of a SOCKS5 handshake out of a byte buffer and builds the answers,
 * doing no input or output of its own. takeSocksMessage picks the parser by the stage held in
 * SocksHandshake; the parser waits for a whole message, then moves the stage on from greeting to
 * login to request. A parser that returns 0 has left the stage as it was, so the same bytes can be
 * offered again with more behind them. A refusal is final, whichever stage it came in.
 */
#include "standin/web_view_proxy_handshake.h"

#include <algorithm>

namespace standin {
namespace {

constexpr std::uint8_t kSocksVersion = 5;
constexpr std::uint8_t kLoginVersion = 1;
constexpr std::uint8_t kLoginMethod = 2;
constexpr std::uint8_t kNoAcceptableMethod = 0xFF;
constexpr std::uint8_t kLoginSucceeded = 0;
constexpr std::uint8_t kLoginFailed = 1;
constexpr std::uint8_t kConnectCommand = 1;
constexpr std::uint8_t kIPv4Address = 1;
constexpr std::uint8_t kDomainName = 3;
constexpr std::uint8_t kIPv6Address = 4;
constexpr std::uint8_t kCommandNotSupported = 7;
constexpr std::uint8_t kAddressTypeNotSupported = 8;

bool equalInConstantTime(const std::uint8_t* bytes, size_t length, const std::string& expected) {
  if (length != expected.size()) return false;
  std::uint8_t difference = 0;
  // Differences are gathered over the whole length, with no early exit, so the time taken does not
  // tell how many leading bytes matched.
  for (size_t i = 0; i < length; ++i) difference |= bytes[i] ^ static_cast<std::uint8_t>(expected[i]);
  return difference == 0;
}

// A host name as the engine sends them: printable, no blanks.
bool isPlainHostName(const std::string& name) {
  // Bytes of 0x80 and up fail whether char is signed (negative, so below the blank) or unsigned
  // (above 0x7F).
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

std::string addressText(std::uint8_t type, const std::uint8_t* address) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  if (type == kIPv4Address) {
    for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(address[i]);
    return text;
  }
  // IPv6 is written as eight full groups with no shortening: ::1 becomes
  // 0000:0000:0000:0000:0000:0000:0000:0001.
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && i % 2 == 0) text += ':';
    text += kHex[address[i] >> 4];
    text += kHex[address[i] & 15];
  }
  return text;
}

std::vector<std::uint8_t> requestReply(std::uint8_t code) {
  // After the reserved 0 come an IPv4 type, four address bytes and two port bytes, all zero: the
  // client is not told which local address is used.
  return {kSocksVersion, code, 0, kIPv4Address, 0, 0, 0, 0, 0, 0};
}

size_t takeGreeting(SocksHandshake& handshake, const std::uint8_t* in, size_t length,
                    std::vector<std::uint8_t>& reply) {
  // in[1] counts the methods offered: 5, 2, 0, 2 offers two and is taken as 4 bytes.
  if (length < 2 || length < 2u + in[1]) return 0;
  const std::uint8_t* methods = in + 2;
  const std::uint8_t* end = methods + in[1];
  const bool login = in[0] == kSocksVersion && std::find(methods, end, kLoginMethod) != end;
  reply = {kSocksVersion, login ? kLoginMethod : kNoAcceptableMethod};
  handshake.refused = !login;
  handshake.stage = SocksHandshake::Stage::kLogin;
  return 2u + in[1];
}

size_t takeLogin(SocksHandshake& handshake, const std::uint8_t* in, size_t length, const std::string& name,
                 const std::string& password, std::vector<std::uint8_t>& reply) {
  if (length < 2) return 0;
  const size_t nameLength = in[1];
  if (length < 3 + nameLength) return 0;
  const size_t passwordLength = in[2 + nameLength];
  // The 3 covers the version and the two length bytes: a name of 4 and a password of 8 make 15,
  // with the password starting at in[7].
  const size_t taken = 3 + nameLength + passwordLength;
  if (length < taken) return 0;
  handshake.loggedIn = in[0] == kLoginVersion && equalInConstantTime(in + 2, nameLength, name) &&
                       equalInConstantTime(in + 3 + nameLength, passwordLength, password);
  reply = {kLoginVersion, handshake.loggedIn ? kLoginSucceeded : kLoginFailed};
  handshake.refused = !handshake.loggedIn;
  handshake.stage = SocksHandshake::Stage::kRequest;
  return taken;
}

size_t takeRequest(SocksHandshake& handshake, const std::uint8_t* in, size_t length,
                   std::vector<std::uint8_t>& reply) {
  if (length < 5) return 0;
  const std::uint8_t type = in[3];
  size_t addressLength = 0;
  if (type == kIPv4Address) addressLength = 4;
  if (type == kIPv6Address) addressLength = 16;
  // A domain name carries its own length byte, hence the 1.
  if (type == kDomainName) addressLength = 1u + in[4];
  handshake.stage = SocksHandshake::Stage::kDone;
  if (in[0] != kSocksVersion || in[1] != kConnectCommand || addressLength == 0) {
    reply = requestReply(addressLength == 0 ? kAddressTypeNotSupported : kCommandNotSupported);
    handshake.refused = true;
    // With an unknown address type the end of the message cannot be found, so everything received
    // is taken.
    return length;
  }
  const size_t taken = 4 + addressLength + 2;
  if (length < taken) {
    // The stage was set to kDone early; it goes back so that the next call parses this request
    // again.
    handshake.stage = SocksHandshake::Stage::kRequest;
    return 0;
  }
  handshake.host = type == kDomainName ? std::string(reinterpret_cast<const char*>(in + 5), in[4])
                                       : addressText(type, in + 4);
  // The port comes high byte first: 1, 187 gives 443.
  handshake.port = static_cast<std::uint16_t>(in[taken - 2] << 8 | in[taken - 1]);
  // An empty domain name gets this far with an addressLength of 1 and is refused here.
  if (!isPlainHostName(handshake.host) || handshake.port == 0) {
    reply = requestReply(static_cast<std::uint8_t>(SocksFailure::kHostUnreachable));
    handshake.refused = true;
  }
  return taken;
}

}  // namespace

size_t takeSocksMessage(SocksHandshake& handshake, const std::uint8_t* in, size_t length, const std::string& name,
                        const std::string& password, std::vector<std::uint8_t>& reply) {
  reply.clear();
  if (handshake.refused) return 0;
  switch (handshake.stage) {
    case SocksHandshake::Stage::kGreeting:
      return takeGreeting(handshake, in, length, reply);
    case SocksHandshake::Stage::kLogin:
      return takeLogin(handshake, in, length, name, password, reply);
    case SocksHandshake::Stage::kRequest:
      return takeRequest(handshake, in, length, reply);
    case SocksHandshake::Stage::kDone:
      return 0;
  }
  return 0;
}

std::vector<std::uint8_t> socksConnectReply(SocksFailure failure) {
  return requestReply(static_cast<std::uint8_t>(failure));
}

}  // namespace standin
