// The web views' way to the network: a SOCKS proxy of the program's own on
// the loopback, through which the engine of a web context makes every
// connection (http, https and web sockets alike). Each read from a server is
// counted as it arrives, and what still waits unread when a connection ends,
// which is what a page really brings; so is each read from the engine, what
// a page sends (a form, a script's uploads), before it goes on. The engine's
// own reports come from its web process as that takes the bytes in, and its
// network side reads far ahead of it (a page that never ends had brought
// over a hundred MiB by the time the web process had taken in 16).
// Only the web views use this (it works on the web engine's event loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace standin {

// What a server may have sent that the proxy has not read yet waits in the
// buffers of the connection: the server's own and the proxy's receive
// buffer. So that a page cut for its bytes has not been sent much more than
// was counted, those are few and small: at most this many connections to
// servers are open at once through one proxy (a client that asks for one
// more waits until one ends; one that has been quiet for a while is closed
// to make room), and each asks the system for this receive buffer before it
// connects (the system books twice as much, for its own overhead).
inline constexpr size_t kWebProxyMaxServerConnections = 6;
inline constexpr int kWebProxyReceiveBufferBytes = 64 * 1024;

// Told of each read from a server (and of what waits unread as a
// connection ends) and of each read from the client before it goes on to
// the server, with the bytes it moved and the connection's own record of
// whom they were counted for (empty at first, kept by the proxy for the
// counter); false ends that connection at once (what the client sent then
// goes no further).
using WebProxyCounts = std::function<bool(std::vector<std::uint64_t>& countedFor, size_t bytes)>;
// Asked as a client asks to be connected to a server, again when it has
// waited for its turn, and as it sends more: false refuses it before the
// server is reached, or ends its connection before what it sent goes on.
using WebProxyAdmits = std::function<bool()>;

struct WebProxy;
// Listens on 127.0.0.1 at a port the system picks, for clients that give
// the proxy's own random name and password, and points the data manager's
// engine at it. Null when it cannot listen (the context must then not be
// used: its pages would go uncounted).
WebProxy* startWebProxy(WebKitWebsiteDataManager* data, WebProxyCounts counts, WebProxyAdmits admits);
// Stops listening and ends every connection; `counts` is not called any
// more. The data manager's engine is left pointed at no proxy that can be.
void stopWebProxy(WebProxy* proxy);

}  // namespace standin
