#include "standin/web_view_proxy.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/web_engine_functions.h"

namespace standin {

struct ProxyTunnel;

struct WebProxy {
  GSocketService* service = nullptr;
  std::string name;
  std::string password;
  WebProxyReceived received;
  std::vector<ProxyTunnel*> tunnels;
};

// File-local names in a namespace of their own: the library's sources are
// compiled in batches, where unnamed namespaces meet.
namespace {
namespace socks {

const WebEngineFunctions& proxyEngine() {
  return *webEngineFunctions();
}

// Bytes moved at one read.
constexpr size_t kPieceBytes = 64 * 1024;
// What a server may have sent that the proxy has not read yet sits in this
// buffer of the connection: kept small, so that a page cut for its bytes has
// not been sent much more than was counted.
constexpr int kServerReceiveBufferBytes = 256 * 1024;
// A handshake is a few short messages; a client that sends more is no
// client of ours.
constexpr size_t kMaxHandshakeBytes = 1024;

// The protocol's numbers (version 5, name and password login).
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kLoginVersion = 1;
constexpr std::uint8_t kLoginMethod = 2;
constexpr std::uint8_t kNoMethod = 0xFF;
constexpr std::uint8_t kConnectCommand = 1;
constexpr std::uint8_t kIPv4 = 1, kDomainName = 3, kIPv6 = 4;
constexpr std::uint8_t kSucceeded = 0, kGeneralFailure = 1, kNetworkUnreachable = 3, kHostUnreachable = 4,
                       kConnectionRefused = 5, kTimedOut = 6, kCommandNotSupported = 7;

enum class Stage { kGreeting, kLogin, kRequest, kConnecting, kOpen };

}  // namespace socks
}  // namespace

// One client's connection and, once it asked for it, the server's.
struct ProxyTunnel {
  WebProxy* proxy = nullptr;  // null once the proxy has stopped
  GSocketConnection* client = nullptr;
  GSocketConnection* server = nullptr;
  GSocketClient* connector = nullptr;
  GCancellable* cancellable = nullptr;
  socks::Stage stage = socks::Stage::kGreeting;
  std::vector<std::uint8_t> handshake;  // read and not yet understood
  std::vector<std::uint8_t> reply;      // being written to the client
  bool endAfterReply = false;
  std::string host;
  std::uint16_t port = 0;
  std::vector<std::uint8_t> up = std::vector<std::uint8_t>(socks::kPieceBytes);
  std::vector<std::uint8_t> down = std::vector<std::uint8_t>(socks::kPieceBytes);
  std::vector<std::uint64_t> countedFor;
  int pending = 0;  // calls of the event loop's under way
  bool ended = false;
};

namespace {
namespace socks {

GInputStream* inputOf(GSocketConnection* connection) {
  return proxyEngine().g_io_stream_get_input_stream(reinterpret_cast<GIOStream*>(connection));
}

GOutputStream* outputOf(GSocketConnection* connection) {
  return proxyEngine().g_io_stream_get_output_stream(reinterpret_cast<GIOStream*>(connection));
}

void closeConnection(GSocketConnection* connection) {
  if (!connection) return;
  proxyEngine().g_io_stream_close(reinterpret_cast<GIOStream*>(connection), nullptr, nullptr);
  proxyEngine().g_object_unref(connection);
}

// Goes once it has ended and no call of the event loop's is left to come.
void release(ProxyTunnel* tunnel) {
  if (!tunnel->ended || tunnel->pending > 0) return;
  closeConnection(tunnel->client);
  closeConnection(tunnel->server);
  if (tunnel->connector) proxyEngine().g_object_unref(tunnel->connector);
  proxyEngine().g_object_unref(tunnel->cancellable);
  delete tunnel;
}

void end(ProxyTunnel* tunnel) {
  if (tunnel->ended) return;
  tunnel->ended = true;
  proxyEngine().g_cancellable_cancel(tunnel->cancellable);
  if (tunnel->proxy) std::erase(tunnel->proxy->tunnels, tunnel);
  release(tunnel);
}

// Each answer of the event loop's: false when the tunnel has ended (and is
// gone if that was the last call under way).
bool answered(ProxyTunnel* tunnel) {
  tunnel->pending -= 1;
  if (!tunnel->ended) return true;
  release(tunnel);
  return false;
}

void readHandshake(ProxyTunnel* tunnel);
void sendReply(ProxyTunnel* tunnel);
void pumpDown(ProxyTunnel* tunnel);
void pumpUp(ProxyTunnel* tunnel);
void connectToServer(ProxyTunnel* tunnel);

void write(ProxyTunnel* tunnel, GSocketConnection* to, const std::uint8_t* bytes, size_t length,
           GAsyncReadyCallback done) {
  tunnel->pending += 1;
  proxyEngine().g_output_stream_write_all_async(outputOf(to), bytes, length, G_PRIORITY_DEFAULT,
                                                tunnel->cancellable, done, tunnel);
}

bool wrote(ProxyTunnel* tunnel, GObject* stream, GAsyncResult* result) {
  GError* error = nullptr;
  const gboolean ok = proxyEngine().g_output_stream_write_all_finish(reinterpret_cast<GOutputStream*>(stream),
                                                                     result, nullptr, &error);
  if (error) proxyEngine().g_error_free(error);
  if (!answered(tunnel)) return false;
  if (!ok) end(tunnel);
  return ok;
}

void read(ProxyTunnel* tunnel, GSocketConnection* from, std::vector<std::uint8_t>& into, GAsyncReadyCallback done) {
  tunnel->pending += 1;
  proxyEngine().g_input_stream_read_async(inputOf(from), into.data(), into.size(), G_PRIORITY_DEFAULT,
                                          tunnel->cancellable, done, tunnel);
}

// The bytes read; 0 (and the tunnel ended) at the end of the stream or on a failure.
size_t readBytes(ProxyTunnel* tunnel, GObject* stream, GAsyncResult* result) {
  GError* error = nullptr;
  const gssize count =
      proxyEngine().g_input_stream_read_finish(reinterpret_cast<GInputStream*>(stream), result, &error);
  if (error) proxyEngine().g_error_free(error);
  if (!answered(tunnel)) return 0;
  if (count <= 0) {
    end(tunnel);
    return 0;
  }
  return static_cast<size_t>(count);
}

bool takeHandshakeStep(ProxyTunnel* tunnel);

// Goes on with the stage the tunnel has come to, its reply sent.
void advance(ProxyTunnel* tunnel) {
  if (tunnel->endAfterReply) {
    end(tunnel);
  } else if (tunnel->stage == Stage::kOpen) {
    pumpDown(tunnel);
    pumpUp(tunnel);
  } else if (tunnel->stage == Stage::kConnecting) {
    connectToServer(tunnel);
  } else if (takeHandshakeStep(tunnel)) {
    sendReply(tunnel);
  } else {
    readHandshake(tunnel);
  }
}

// Writes the reply (if there is one), then goes on.
void sendReply(ProxyTunnel* tunnel) {
  if (tunnel->reply.empty()) {
    advance(tunnel);
    return;
  }
  write(tunnel, tunnel->client, tunnel->reply.data(), tunnel->reply.size(),
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          auto* tunnel = static_cast<ProxyTunnel*>(data);
          if (!wrote(tunnel, stream, result)) return;
          tunnel->reply.clear();
          advance(tunnel);
        });
}

bool constantTimeEqual(const std::uint8_t* bytes, size_t length, const std::string& expected) {
  if (length != expected.size()) return false;
  std::uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= bytes[i] ^ static_cast<std::uint8_t>(expected[i]);
  return difference == 0;
}

// Takes what it can of the handshake read so far; false when more is needed.
bool takeHandshakeStep(ProxyTunnel* tunnel) {
  const std::vector<std::uint8_t>& in = tunnel->handshake;
  size_t used = 0;
  switch (tunnel->stage) {
    case Stage::kGreeting: {
      if (in.size() < 2 || in.size() < 2u + in[1]) return false;
      used = 2u + in[1];
      const std::uint8_t* methods = in.data() + 2;
      const bool login =
          in[0] == kVersion && std::find(methods, in.data() + used, kLoginMethod) != in.data() + used;
      tunnel->reply = {kVersion, login ? kLoginMethod : kNoMethod};
      tunnel->endAfterReply = !login;
      tunnel->stage = Stage::kLogin;
      break;
    }
    case Stage::kLogin: {
      if (in.size() < 2 || in.size() < 3u + in[1]) return false;
      const size_t nameLength = in[1];
      const size_t passwordLength = in[2 + nameLength];
      if (in.size() < 3 + nameLength + passwordLength) return false;
      used = 3 + nameLength + passwordLength;
      const WebProxy* proxy = tunnel->proxy;
      const bool ok = in[0] == kLoginVersion && proxy && constantTimeEqual(&in[2], nameLength, proxy->name) &&
                      constantTimeEqual(&in[3 + nameLength], passwordLength, proxy->password);
      tunnel->reply = {kLoginVersion, static_cast<std::uint8_t>(ok ? 0 : 1)};
      tunnel->endAfterReply = !ok;
      tunnel->stage = Stage::kRequest;
      break;
    }
    case Stage::kRequest: {
      if (in.size() < 5) return false;
      const std::uint8_t type = in[3];
      const size_t addressLength = type == kIPv4 ? 4 : type == kIPv6 ? 16 : type == kDomainName ? 1u + in[4] : 0;
      if (in.size() < 4 + addressLength + 2) return false;
      used = 4 + addressLength + 2;
      const std::uint8_t* address = &in[4];
      if (type == kIPv4) {
        tunnel->host = std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                       std::to_string(address[2]) + "." + std::to_string(address[3]);
      } else if (type == kIPv6) {
        static const char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 16; i += 2) {
          if (i > 0) tunnel->host += ':';
          for (int j = i; j < i + 2; ++j) {
            tunnel->host += kHex[address[j] >> 4];
            tunnel->host += kHex[address[j] & 15];
          }
        }
      } else if (type == kDomainName) {
        tunnel->host.assign(reinterpret_cast<const char*>(address + 1), in[4]);
      }
      tunnel->port = static_cast<std::uint16_t>(in[used - 2] << 8 | in[used - 1]);
      const bool ok = in[0] == kVersion && in[1] == kConnectCommand && addressLength > 0 && !tunnel->host.empty();
      if (!ok) {
        tunnel->reply = {kVersion, kCommandNotSupported, 0, kIPv4, 0, 0, 0, 0, 0, 0};
        tunnel->endAfterReply = true;
      }
      tunnel->stage = Stage::kConnecting;
      break;
    }
    case Stage::kConnecting:
    case Stage::kOpen:
      return false;
  }
  tunnel->handshake.erase(tunnel->handshake.begin(), tunnel->handshake.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

void readHandshake(ProxyTunnel* tunnel) {
  read(tunnel, tunnel->client, tunnel->up, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count == 0) return;
    tunnel->handshake.insert(tunnel->handshake.end(), tunnel->up.begin(),
                             tunnel->up.begin() + static_cast<std::ptrdiff_t>(count));
    if (tunnel->handshake.size() > kMaxHandshakeBytes) {
      end(tunnel);
      return;
    }
    // The client waits for each reply before it goes on.
    if (takeHandshakeStep(tunnel)) {
      sendReply(tunnel);
    } else {
      readHandshake(tunnel);
    }
  });
}

std::uint8_t replyCodeFor(const GError* error) {
  if (!error) return kGeneralFailure;
  if (error->domain == proxyEngine().g_resolver_error_quark()) return kHostUnreachable;
  if (error->domain != proxyEngine().g_io_error_quark()) return kGeneralFailure;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED: return kConnectionRefused;
    case G_IO_ERROR_HOST_UNREACHABLE: return kHostUnreachable;
    case G_IO_ERROR_NETWORK_UNREACHABLE: return kNetworkUnreachable;
    case G_IO_ERROR_TIMED_OUT: return kTimedOut;
    default: return kGeneralFailure;
  }
}

void connectToServer(ProxyTunnel* tunnel) {
  tunnel->connector = proxyEngine().g_socket_client_new();
  GSocketConnectable* address = proxyEngine().g_network_address_new(tunnel->host.c_str(), tunnel->port);
  tunnel->pending += 1;
  proxyEngine().g_socket_client_connect_async(
      tunnel->connector, address, tunnel->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* tunnel = static_cast<ProxyTunnel*>(data);
        GError* error = nullptr;
        GSocketConnection* server = proxyEngine().g_socket_client_connect_finish(
            reinterpret_cast<GSocketClient*>(source), result, &error);
        const std::uint8_t code = server ? kSucceeded : replyCodeFor(error);
        if (error) proxyEngine().g_error_free(error);
        if (!answered(tunnel)) {
          closeConnection(server);
          return;
        }
        if (server) {
          tunnel->server = server;
          proxyEngine().g_socket_set_option(proxyEngine().g_socket_connection_get_socket(server), SOL_SOCKET,
                                            SO_RCVBUF, kServerReceiveBufferBytes, nullptr);
          tunnel->stage = Stage::kOpen;
        }
        tunnel->endAfterReply = !server;
        tunnel->reply = {kVersion, code, 0, kIPv4, 0, 0, 0, 0, 0, 0};
        sendReply(tunnel);
      },
      tunnel);
  proxyEngine().g_object_unref(address);
}

// From the server to the client, each read counted; the next read only once
// the client has taken the last.
void pumpDown(ProxyTunnel* tunnel) {
  read(tunnel, tunnel->server, tunnel->down, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count == 0) return;
    if (!tunnel->proxy || !tunnel->proxy->received(tunnel->countedFor, count)) {
      end(tunnel);
      return;
    }
    write(tunnel, tunnel->client, tunnel->down.data(), count,
          [](GObject* stream, GAsyncResult* result, gpointer data) {
            auto* tunnel = static_cast<ProxyTunnel*>(data);
            if (wrote(tunnel, stream, result)) pumpDown(tunnel);
          });
  });
}

// From the client to the server, first what came after the handshake.
void pumpUp(ProxyTunnel* tunnel) {
  if (!tunnel->handshake.empty()) {
    tunnel->up.assign(tunnel->handshake.begin(), tunnel->handshake.end());
    tunnel->up.resize(std::max(tunnel->up.size(), kPieceBytes));
    const size_t count = tunnel->handshake.size();
    tunnel->handshake.clear();
    write(tunnel, tunnel->server, tunnel->up.data(), count, [](GObject* stream, GAsyncResult* result, gpointer data) {
      auto* tunnel = static_cast<ProxyTunnel*>(data);
      if (wrote(tunnel, stream, result)) pumpUp(tunnel);
    });
    return;
  }
  read(tunnel, tunnel->client, tunnel->up, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count == 0) return;
    write(tunnel, tunnel->server, tunnel->up.data(), count, [](GObject* stream, GAsyncResult* result, gpointer data) {
      auto* tunnel = static_cast<ProxyTunnel*>(data);
      if (wrote(tunnel, stream, result)) pumpUp(tunnel);
    });
  });
}

gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* proxy = static_cast<WebProxy*>(data);
  auto* tunnel = new ProxyTunnel;
  tunnel->proxy = proxy;
  tunnel->client = static_cast<GSocketConnection*>((proxyEngine().g_object_ref)(connection));
  tunnel->cancellable = proxyEngine().g_cancellable_new();
  proxy->tunnels.push_back(tunnel);
  readHandshake(tunnel);
  return TRUE;
}

// Random letters for the proxy's name and password; empty when the system
// gives no randomness.
std::string randomWord(size_t bytes) {
  std::vector<std::uint8_t> random(bytes);
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string word;
  for (const std::uint8_t byte : random) {
    word += kHex[byte >> 4];
    word += kHex[byte & 15];
  }
  return word;
}

}  // namespace socks
}  // namespace

using socks::proxyEngine;

WebProxy* startWebProxy(WebKitWebsiteDataManager* data, WebProxyReceived received) {
  if (!webEngineFunctions()) return nullptr;
  auto* proxy = new WebProxy;
  proxy->name = socks::randomWord(8);
  proxy->password = socks::randomWord(16);
  proxy->received = std::move(received);
  proxy->service = proxyEngine().g_socket_service_new();
  GInetAddress* loopback = proxyEngine().g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* wanted = proxyEngine().g_inet_socket_address_new(loopback, 0);
  GSocketAddress* listening = nullptr;
  const bool listens =
      !proxy->name.empty() && !proxy->password.empty() &&
      proxyEngine().g_socket_listener_add_address(reinterpret_cast<GSocketListener*>(proxy->service), wanted,
                                                  G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                                  &listening, nullptr);
  proxyEngine().g_object_unref(wanted);
  proxyEngine().g_object_unref(loopback);
  if (!listens) {
    stopWebProxy(proxy);
    return nullptr;
  }
  const unsigned port = proxyEngine().g_inet_socket_address_get_port(reinterpret_cast<GInetSocketAddress*>(listening));
  proxyEngine().g_object_unref(listening);
  proxyEngine().g_signal_connect_data(proxy->service, "incoming", G_CALLBACK(socks::onIncoming), proxy, nullptr,
                                      GConnectFlags(0));
  const std::string uri = "socks5://" + proxy->name + ":" + proxy->password + "@127.0.0.1:" + std::to_string(port);
  WebKitNetworkProxySettings* settings = proxyEngine().webkit_network_proxy_settings_new(uri.c_str(), nullptr);
  proxyEngine().webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                                       settings);
  proxyEngine().webkit_network_proxy_settings_free(settings);
  return proxy;
}

void stopWebProxy(WebProxy* proxy) {
  if (!proxy) return;
  auto* listener = reinterpret_cast<GSocketListener*>(proxy->service);
  proxyEngine().g_signal_handlers_disconnect_matched(proxy->service, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                     proxy);
  proxyEngine().g_socket_service_stop(proxy->service);
  proxyEngine().g_socket_listener_close(listener);
  proxyEngine().g_object_unref(proxy->service);
  const std::vector<ProxyTunnel*> tunnels = std::move(proxy->tunnels);
  for (ProxyTunnel* tunnel : tunnels) {
    tunnel->proxy = nullptr;
    socks::end(tunnel);
  }
  delete proxy;
}

}  // namespace standin
