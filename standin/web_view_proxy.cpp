#include "standin/web_view_proxy.h"

#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "standin/web_engine_functions.h"
#include "standin/web_view_proxy_handshake.h"
#include "standin/web_view_proxy_upgrade.h"

namespace standin {

struct ProxyTunnel;

struct WebProxy {
  GSocketService* service = nullptr;
  WebKitWebsiteDataManager* data = nullptr;  // pointed at the proxy (a reference)
  std::string name;
  std::string password;
  WebProxyCounts counts;
  WebProxyAdmits admits;
  std::vector<ProxyTunnel*> tunnels;
  // Connections to servers made or being made, at most
  // kWebProxyMaxServerConnections; the clients that asked for one more, in
  // the order they asked, and the timer that looks for room while they wait.
  size_t serverConnections = 0;
  std::deque<ProxyTunnel*> waiting;
  guint roomTimer = 0;
};

// One client's connection and, once it asked for it, the server's.
struct ProxyTunnel {
  WebProxy* proxy = nullptr;  // null once the proxy has stopped
  GSocketConnection* client = nullptr;
  GSocketConnection* server = nullptr;
  GSocketClient* connector = nullptr;
  GCancellable* cancellable = nullptr;
  SocksHandshake handshake;
  std::vector<std::uint8_t> unread;  // of the handshake, read and not yet taken
  std::vector<std::uint8_t> reply;   // being written to the client
  guint loginTimer = 0;              // until the client has logged in
  // What goes up to the server and down to the client at one read (small
  // until the tunnel opens).
  std::vector<std::uint8_t> up;
  std::vector<std::uint8_t> down;
  std::vector<std::uint64_t> countedFor;
  int pending = 0;  // calls of the event loop's under way
  bool ended = false;
  bool holdsServerConnection = false;  // one of the proxy's, made or being made
  // A web socket's connection lives as long as its page keeps it, however
  // quiet: whether the client asked for one and the server's answer is
  // still to come, and whether the server opened it.
  bool webSocketAsked = false;
  bool webSocket = false;
  double lastMoved = 0;  // when bytes last went either way, in seconds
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
constexpr size_t kHandshakeReadBytes = 512;
// A handshake is a few short messages; a client that sends more is no
// client of ours.
constexpr size_t kMaxHandshakeBytes = 1024;
// Anything on the machine may connect to the proxy: one that has not logged
// in within this time goes, and no more than this many wait at once (the
// engine logs in at once), so that they cannot hold the program's files.
constexpr unsigned kLoginMilliseconds = 10000;
constexpr size_t kMaxWaitingForLogin = 32;
// While a client waits for its turn to connect, a connection to a server
// through which nothing has gone for this long is closed to make room (the
// engine keeps connections open between answers, and opens a new one when
// it finds one of its own closed), and the room is looked for this often.
constexpr double kQuietSeconds = 1.0;
constexpr unsigned kRoomCheckMilliseconds = 250;

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

void stopLoginTimer(ProxyTunnel* tunnel) {
  if (tunnel->loginTimer) proxyEngine().g_source_remove(tunnel->loginTimer);
  tunnel->loginTimer = 0;
}

void admitWaiting(WebProxy* proxy);

int fdOf(GSocketConnection* connection) {
  return proxyEngine().g_socket_get_fd(proxyEngine().g_socket_connection_get_socket(connection));
}

// Bytes that have reached the connection and wait to be read.
size_t unreadBytes(GSocketConnection* connection) {
  int waiting = 0;
  if (ioctl(fdOf(connection), FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<size_t>(waiting);
}

void end(ProxyTunnel* tunnel) {
  if (tunnel->ended) return;
  tunnel->ended = true;
  stopLoginTimer(tunnel);
  proxyEngine().g_cancellable_cancel(tunnel->cancellable);
  WebProxy* proxy = tunnel->proxy;
  // What the server sent that has reached the machine counts, read or not
  // (the engine may close a connection in the middle of an answer).
  if (proxy && tunnel->server) {
    const size_t unread = unreadBytes(tunnel->server);
    if (unread > 0) proxy->counts(tunnel->countedFor, unread);
  }
  const bool freesRoom = proxy && tunnel->holdsServerConnection;
  if (proxy) {
    std::erase(proxy->tunnels, tunnel);
    std::erase(proxy->waiting, tunnel);
    if (freesRoom) proxy->serverConnections -= 1;
  }
  release(tunnel);
  if (freesRoom) admitWaiting(proxy);
}

// Each answer of the event loop's: false when the tunnel has ended (and is
// gone if that was the last call under way).
bool answered(ProxyTunnel* tunnel) {
  tunnel->pending -= 1;
  if (!tunnel->ended) return true;
  release(tunnel);
  return false;
}

void write(ProxyTunnel* tunnel, GSocketConnection* to, const std::uint8_t* bytes, size_t length,
           GAsyncReadyCallback done) {
  tunnel->pending += 1;
  proxyEngine().g_output_stream_write_all_async(outputOf(to), bytes, length, G_PRIORITY_DEFAULT,
                                                tunnel->cancellable, done, tunnel);
}

// Whether the write went whole (the tunnel ended when not).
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

// The bytes read; 0 (and the tunnel ended) at the end of the stream or on a
// failure.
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

void readHandshake(ProxyTunnel* tunnel);
void askForServer(ProxyTunnel* tunnel);
void connectToServer(ProxyTunnel* tunnel);
void pumpDown(ProxyTunnel* tunnel);
void pumpUp(ProxyTunnel* tunnel);

// Takes the next message of the handshake read so far and answers it; reads
// more when it is not whole yet.
void takeHandshake(ProxyTunnel* tunnel) {
  WebProxy* proxy = tunnel->proxy;
  const size_t taken = proxy ? takeSocksMessage(tunnel->handshake, tunnel->unread.data(), tunnel->unread.size(),
                                                proxy->name, proxy->password, tunnel->reply)
                             : 0;
  tunnel->unread.erase(tunnel->unread.begin(),
                       tunnel->unread.begin() + static_cast<std::ptrdiff_t>(std::min(taken, tunnel->unread.size())));
  if (tunnel->handshake.loggedIn) stopLoginTimer(tunnel);
  if (tunnel->handshake.stage == SocksHandshake::Stage::kDone && !tunnel->handshake.refused) {
    askForServer(tunnel);
    return;
  }
  if (taken == 0) {
    readHandshake(tunnel);
    return;
  }
  write(tunnel, tunnel->client, tunnel->reply.data(), tunnel->reply.size(),
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          auto* tunnel = static_cast<ProxyTunnel*>(data);
          if (!wrote(tunnel, stream, result)) return;
          if (tunnel->handshake.refused) {
            end(tunnel);
          } else {
            takeHandshake(tunnel);
          }
        });
}

void readHandshake(ProxyTunnel* tunnel) {
  tunnel->up.resize(kHandshakeReadBytes);
  read(tunnel, tunnel->client, tunnel->up, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count == 0) return;
    tunnel->unread.insert(tunnel->unread.end(), tunnel->up.begin(),
                          tunnel->up.begin() + static_cast<std::ptrdiff_t>(count));
    if (tunnel->unread.size() > kMaxHandshakeBytes) {
      end(tunnel);
      return;
    }
    takeHandshake(tunnel);
  });
}

SocksFailure failureOf(const GError* error) {
  if (!error) return SocksFailure::kGeneral;
  if (error->domain == proxyEngine().g_resolver_error_quark()) return SocksFailure::kHostUnreachable;
  if (error->domain != proxyEngine().g_io_error_quark()) return SocksFailure::kGeneral;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED: return SocksFailure::kConnectionRefused;
    case G_IO_ERROR_HOST_UNREACHABLE: return SocksFailure::kHostUnreachable;
    case G_IO_ERROR_NETWORK_UNREACHABLE: return SocksFailure::kNetworkUnreachable;
    case G_IO_ERROR_TIMED_OUT: return SocksFailure::kTimedOut;
    default: return SocksFailure::kGeneral;
  }
}

// Tells the client that it is not connected, and ends the tunnel.
void refuse(ProxyTunnel* tunnel, SocksFailure why) {
  tunnel->reply = socksConnectReply(why);
  write(tunnel, tunnel->client, tunnel->reply.data(), tunnel->reply.size(),
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          auto* tunnel = static_cast<ProxyTunnel*>(data);
          if (wrote(tunnel, stream, result)) end(tunnel);
        });
}

// Connects a client whose turn it is, unless its server may not be reached
// any more.
void admit(ProxyTunnel* tunnel) {
  if (!tunnel->proxy->admits()) {
    refuse(tunnel, SocksFailure::kNotAllowed);
    return;
  }
  connectToServer(tunnel);
}

// Whether a waiting client has gone (it sends nothing until it has heard,
// so what it sent is only looked at).
bool clientHasGone(ProxyTunnel* tunnel) {
  char byte = 0;
  const ssize_t peeked = recv(fdOf(tunnel->client), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Gives the room that has come free to the clients waiting, first come
// first served.
void admitWaiting(WebProxy* proxy) {
  while (!proxy->waiting.empty() && proxy->serverConnections < kWebProxyMaxServerConnections) {
    ProxyTunnel* next = proxy->waiting.front();
    proxy->waiting.pop_front();
    if (clientHasGone(next)) {
      end(next);
    } else {
      admit(next);
    }
  }
}

// While clients wait: lets go of those that have gone, and closes the
// connections to servers that have been quiet longest, one for each client
// still waiting, while they have been quiet long enough. A connection whose
// server has sent what was not read yet is not quiet (its client has
// stopped reading for a while): closing it would leave the server's last
// bytes sent and never read. Nor is a web socket's, which waits quietly for
// what either side has to say: only the engine's connections kept between
// answers are closed (a socket inside TLS looks like one of those).
void makeRoom(WebProxy* proxy) {
  std::vector<ProxyTunnel*> gone;
  for (ProxyTunnel* tunnel : proxy->waiting)
    if (clientHasGone(tunnel)) gone.push_back(tunnel);
  for (ProxyTunnel* tunnel : gone) end(tunnel);
  const double now = nowSeconds();
  while (!proxy->waiting.empty() && proxy->serverConnections >= kWebProxyMaxServerConnections) {
    ProxyTunnel* quietest = nullptr;
    for (ProxyTunnel* tunnel : proxy->tunnels) {
      if (!tunnel->server || tunnel->webSocket || now - tunnel->lastMoved < kQuietSeconds ||
          unreadBytes(tunnel->server) > 0)
        continue;
      if (!quietest || tunnel->lastMoved < quietest->lastMoved) quietest = tunnel;
    }
    if (!quietest) return;
    end(quietest);
  }
}

gboolean onRoomCheck(gpointer data) {
  auto* proxy = static_cast<WebProxy*>(data);
  makeRoom(proxy);
  if (!proxy->waiting.empty()) return G_SOURCE_CONTINUE;
  proxy->roomTimer = 0;
  return G_SOURCE_REMOVE;
}

// The client's connect request has been taken: refused when its server may
// not be reached any more, connected when there is room, else it waits.
void askForServer(ProxyTunnel* tunnel) {
  WebProxy* proxy = tunnel->proxy;
  if (!proxy) {
    end(tunnel);
    return;
  }
  if (proxy->waiting.empty() && proxy->serverConnections < kWebProxyMaxServerConnections) {
    admit(tunnel);
    return;
  }
  if (!proxy->admits()) {
    refuse(tunnel, SocksFailure::kNotAllowed);
    return;
  }
  proxy->waiting.push_back(tunnel);
  makeRoom(proxy);
  if (!proxy->waiting.empty() && !proxy->roomTimer)
    proxy->roomTimer = proxyEngine().g_timeout_add(kRoomCheckMilliseconds, onRoomCheck, proxy);
}

// The socket's receive buffer is set before it connects, so that the window
// the server is offered is small from the first.
void onConnectorEvent(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                      gpointer) {
  if (event != G_SOCKET_CLIENT_CONNECTING || !connection) return;
  proxyEngine().g_socket_set_option(
      proxyEngine().g_socket_connection_get_socket(reinterpret_cast<GSocketConnection*>(connection)), SOL_SOCKET,
      SO_RCVBUF, kWebProxyReceiveBufferBytes, nullptr);
}

// Connects to the server the client asked for and tells the client how it
// went; the tunnel opens once the client has heard.
void connectToServer(ProxyTunnel* tunnel) {
  tunnel->holdsServerConnection = true;
  tunnel->proxy->serverConnections += 1;
  tunnel->connector = proxyEngine().g_socket_client_new();
  proxyEngine().g_signal_connect_data(tunnel->connector, "event", G_CALLBACK(onConnectorEvent), nullptr, nullptr,
                                      GConnectFlags(0));
  GSocketConnectable* address =
      proxyEngine().g_network_address_new(tunnel->handshake.host.c_str(), tunnel->handshake.port);
  tunnel->pending += 1;
  proxyEngine().g_socket_client_connect_async(
      tunnel->connector, address, tunnel->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* tunnel = static_cast<ProxyTunnel*>(data);
        GError* error = nullptr;
        GSocketConnection* server = proxyEngine().g_socket_client_connect_finish(
            reinterpret_cast<GSocketClient*>(source), result, &error);
        const SocksFailure failure = server ? SocksFailure::kNone : failureOf(error);
        if (error) proxyEngine().g_error_free(error);
        if (!answered(tunnel)) {
          closeConnection(server);
          return;
        }
        tunnel->server = server;
        tunnel->lastMoved = nowSeconds();
        tunnel->reply = socksConnectReply(failure);
        write(tunnel, tunnel->client, tunnel->reply.data(), tunnel->reply.size(),
              [](GObject* stream, GAsyncResult* result, gpointer data) {
                auto* tunnel = static_cast<ProxyTunnel*>(data);
                if (!wrote(tunnel, stream, result)) return;
                if (!tunnel->server) {
                  end(tunnel);
                  return;
                }
                pumpDown(tunnel);
                pumpUp(tunnel);
              });
      },
      tunnel);
  proxyEngine().g_object_unref(address);
}

// From the server to the client, each read counted; the next read only once
// the client has taken the last.
void pumpDown(ProxyTunnel* tunnel) {
  tunnel->down.resize(kPieceBytes);
  read(tunnel, tunnel->server, tunnel->down, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count == 0) return;
    tunnel->lastMoved = nowSeconds();
    if (!tunnel->proxy || !tunnel->proxy->counts(tunnel->countedFor, count)) {
      end(tunnel);
      return;
    }
    if (tunnel->webSocketAsked) {
      tunnel->webSocket = switchesProtocols(tunnel->down.data(), count);
      tunnel->webSocketAsked = false;
    }
    write(tunnel, tunnel->client, tunnel->down.data(), count,
          [](GObject* stream, GAsyncResult* result, gpointer data) {
            auto* tunnel = static_cast<ProxyTunnel*>(data);
            if (wrote(tunnel, stream, result)) pumpDown(tunnel);
          });
  });
}

void onSentUp(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* tunnel = static_cast<ProxyTunnel*>(data);
  if (wrote(tunnel, stream, result)) pumpUp(tunnel);
}

// Sends on what the client sent, once it is counted; a request made once no
// page may bring more (on a connection kept open from before), or that
// takes a page past what it may move, reaches no server.
void sendUp(ProxyTunnel* tunnel, size_t count) {
  if (!tunnel->proxy || !tunnel->proxy->admits() || !tunnel->proxy->counts(tunnel->countedFor, count)) {
    end(tunnel);
    return;
  }
  tunnel->lastMoved = nowSeconds();
  if (!tunnel->webSocket && asksForWebSocket(tunnel->up.data(), count)) tunnel->webSocketAsked = true;
  write(tunnel, tunnel->server, tunnel->up.data(), count, onSentUp);
}

// From the client to the server, first what came after the handshake.
void pumpUp(ProxyTunnel* tunnel) {
  if (!tunnel->unread.empty()) {
    tunnel->up = std::move(tunnel->unread);
    tunnel->unread.clear();
    sendUp(tunnel, tunnel->up.size());
    return;
  }
  tunnel->up.resize(kPieceBytes);
  read(tunnel, tunnel->client, tunnel->up, [](GObject* stream, GAsyncResult* result, gpointer data) {
    auto* tunnel = static_cast<ProxyTunnel*>(data);
    const size_t count = readBytes(tunnel, stream, result);
    if (count > 0) sendUp(tunnel, count);
  });
}

gboolean onLoginTimedOut(gpointer data) {
  auto* tunnel = static_cast<ProxyTunnel*>(data);
  tunnel->loginTimer = 0;
  end(tunnel);
  return G_SOURCE_REMOVE;
}

gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* proxy = static_cast<WebProxy*>(data);
  const auto waiting = std::count_if(proxy->tunnels.begin(), proxy->tunnels.end(),
                                     [](const ProxyTunnel* t) { return t->loginTimer != 0; });
  // Not taken, the connection is let go, and so closed.
  if (static_cast<size_t>(waiting) >= kMaxWaitingForLogin) return FALSE;
  auto* tunnel = new ProxyTunnel;
  tunnel->proxy = proxy;
  tunnel->client = static_cast<GSocketConnection*>((proxyEngine().g_object_ref)(connection));
  tunnel->cancellable = proxyEngine().g_cancellable_new();
  tunnel->loginTimer = proxyEngine().g_timeout_add(kLoginMilliseconds, onLoginTimedOut, tunnel);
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

// Every connection of the data manager's engine goes through the proxy at `uri`.
void pointEngineAt(WebKitWebsiteDataManager* data, const std::string& uri) {
  WebKitNetworkProxySettings* settings = proxyEngine().webkit_network_proxy_settings_new(uri.c_str(), nullptr);
  proxyEngine().webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                                       settings);
  proxyEngine().webkit_network_proxy_settings_free(settings);
}

}  // namespace socks
}  // namespace

using socks::pointEngineAt;
using socks::proxyEngine;

WebProxy* startWebProxy(WebKitWebsiteDataManager* data, WebProxyCounts counts, WebProxyAdmits admits) {
  if (!webEngineFunctions()) return nullptr;
  auto* proxy = new WebProxy;
  proxy->name = socks::randomWord(8);
  proxy->password = socks::randomWord(16);
  proxy->counts = std::move(counts);
  proxy->admits = std::move(admits);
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
  const unsigned port =
      proxyEngine().g_inet_socket_address_get_port(reinterpret_cast<GInetSocketAddress*>(listening));
  proxyEngine().g_object_unref(listening);
  proxyEngine().g_signal_connect_data(proxy->service, "incoming", G_CALLBACK(socks::onIncoming), proxy, nullptr,
                                      GConnectFlags(0));
  proxy->data = static_cast<WebKitWebsiteDataManager*>((proxyEngine().g_object_ref)(data));
  pointEngineAt(data, "socks5://" + proxy->name + ":" + proxy->password + "@127.0.0.1:" + std::to_string(port));
  return proxy;
}

void stopWebProxy(WebProxy* proxy) {
  if (!proxy) return;
  proxyEngine().g_signal_handlers_disconnect_matched(proxy->service, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                     proxy);
  proxyEngine().g_socket_service_stop(proxy->service);
  proxyEngine().g_socket_listener_close(reinterpret_cast<GSocketListener*>(proxy->service));
  proxyEngine().g_object_unref(proxy->service);
  if (proxy->data) {
    // A connection the engine may still make reaches no one (no program can
    // listen on port 0), rather than whoever listens on the port next.
    pointEngineAt(proxy->data, "socks5://127.0.0.1:0");
    proxyEngine().g_object_unref(proxy->data);
  }
  if (proxy->roomTimer) proxyEngine().g_source_remove(proxy->roomTimer);
  proxy->waiting.clear();
  const std::vector<ProxyTunnel*> tunnels = std::move(proxy->tunnels);
  for (ProxyTunnel* tunnel : tunnels) {
    tunnel->proxy = nullptr;
    socks::end(tunnel);
  }
  delete proxy;
}

}  // namespace standin
