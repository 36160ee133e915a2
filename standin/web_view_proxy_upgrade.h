// What the web views' proxy sees of a web socket: the request that asks for
// one and the server's answer that opens it. Only a plain connection shows
// them; inside TLS (a "wss" address) the proxy sees neither.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

// Whether the bytes a client sends begin a request whose connection is to
// become a web socket's (a GET with "Upgrade: websocket" among its header
// fields, read as far as the bytes go).
bool asksForWebSocket(const std::uint8_t* bytes, size_t length);

// Whether the bytes a server sends begin an answer that hands the
// connection over to another protocol (status 101).
bool switchesProtocols(const std::uint8_t* bytes, size_t length);

}  // namespace standin
