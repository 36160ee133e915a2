// Meeting a server before a web view loads from it: a TLS handshake of our
// own that says whether the server's certificate is one the system trusts,
// one a view's trusted certificates vouch for (signed by one of them, in its
// dates, naming the host), or neither. The engine is then told to take the
// vouched-for certificate for that host, or is never let near the server.
// Only the web views use this (it works on the web engine's event loop).
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace standin {

// Refused: the server's certificate is not one to trust. Failed: the
// handshake went wrong otherwise (the server dropped it, or answered with
// something that is no TLS). Unreachable: no connection was made.
enum class ServerTrust { kTrusted, kRefused, kFailed, kUnreachable };

// The trusted certificates of a PEM file (references of their own), empty
// when the file holds none.
std::vector<GTlsCertificate*> loadTrustedCertificates(const std::string& pemFile);
void releaseTrustedCertificates(std::vector<GTlsCertificate*>& certificates);

struct ServerTrustCheck;
// Meets "host:port" (443 when no port is given) over TLS. `done` hears once,
// on the engine's event loop, the verdict, when the trusted certificates
// vouched for it the server's certificate (valid during the call only), and
// for a failed handshake what went wrong. Null when no check could be
// started.
using ServerTrustDone =
    std::function<void(ServerTrust, GTlsCertificate* vouched, const std::string& failure)>;
ServerTrustCheck* startServerTrustCheck(const std::string& hostAndPort, const std::string& host,
                                        const std::vector<GTlsCertificate*>& trusted, ServerTrustDone done);
// `done` is not called any more; the check ends on its own.
void cancelServerTrustCheck(ServerTrustCheck* check);

}  // namespace standin
