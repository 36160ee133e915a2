// The web views' way to the network: a SOCKS proxy of the program's own on
// the loopback, through which the engine of a web context makes every
// connection (http, https and web sockets alike). Each read from a server is
// counted as it arrives, which is what a page really brings: the engine's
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

// Told of each read from a server, with the bytes it brought and the
// connection's own record of whom they were counted for (empty at first,
// kept by the proxy for the counter); false ends that connection at once.
using WebProxyReceived = std::function<bool(std::vector<std::uint64_t>& countedFor, size_t bytes)>;

struct WebProxy;
// Listens on 127.0.0.1 at a port the system picks, for clients that give
// the proxy's own random name and password, and points the data manager's
// engine at it. Null when it cannot listen (the context must then not be
// used: its pages would go uncounted).
WebProxy* startWebProxy(WebKitWebsiteDataManager* data, WebProxyReceived received);
// Stops listening and ends every connection; `received` is not called any
// more. The data manager's engine is left pointed at no proxy that can be.
void stopWebProxy(WebProxy* proxy);

}  // namespace standin
