// IPv4 TCP sockets of the sound system's operating-system layer. A socket is a
// file descriptor, -1 for none. Failures come back as 44 (no socket), 52
// (cannot connect), 53 (socket error), 54 (host not found) and 55 (a
// non-blocking socket has nothing to give yet). Partial transfers report the
// count already moved.
#pragma once

#include "sound/core/tune_result.h"

constexpr int TUNE_OS_NET_NO_SOCKET = -1;
// How long a connect waits for the host to answer.
constexpr unsigned int TUNE_OS_NET_CONNECT_TIMEOUT_MS = 5000;

// The first init creates the lock that serialises host look-ups; the last
// shutdown frees it.
TUNE_RESULT TUNE_OS_Net_Init();
TUNE_RESULT TUNE_OS_Net_Shutdown();
// Host as a dotted address or a name to look up.
TUNE_RESULT TUNE_OS_Net_Connect(const char* host, unsigned short port, int* socket);
// A non-blocking listening socket on the port, bound to the loopback address
// unless the caller names another address (dotted form).
TUNE_RESULT TUNE_OS_Net_Listen(unsigned short port, int* socket, const char* address = nullptr);
// The accepted connection is non-blocking.
TUNE_RESULT TUNE_OS_Net_Accept(int listeningSocket, int* socket);
// Receives until exactly length bytes came; 22 when the peer closed first.
TUNE_RESULT TUNE_OS_Net_Read(int socket, void* buffer, unsigned int length, unsigned int* received);
// What ended a line that was read.
enum TUNE_OS_NET_LINE_END {
  TUNE_OS_NET_LINE_FEED,
  TUNE_OS_NET_LINE_PEER_CLOSED,
  TUNE_OS_NET_LINE_BUFFER_FULL
};
// One line into the buffer, NUL-terminated: LF ends it, CR is dropped, a
// closed peer or a full buffer ends it too (the rest of the line is left for
// the next call). On TUNE_OK, `end` (when given) tells which of these it was.
TUNE_RESULT TUNE_OS_Net_ReadLine(int socket, char* buffer, unsigned int bufferSize,
                                 TUNE_OS_NET_LINE_END* end = nullptr);
TUNE_RESULT TUNE_OS_Net_Write(int socket, const void* buffer, unsigned int length, unsigned int* sent);
TUNE_RESULT TUNE_OS_Net_Close(int socket);
// Ends the socket's traffic both ways, waking a read blocked on it; the descriptor stays open (and
// its number taken) until TUNE_OS_Net_Close, so another thread never reads a reused number.
TUNE_RESULT TUNE_OS_Net_Interrupt(int socket);
