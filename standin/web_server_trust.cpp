#include "standin/web_server_trust.h"

#include "standin/web_engine_functions.h"

namespace standin {

struct ServerTrustCheck {
  std::string host;
  std::vector<GTlsCertificate*> trusted;  // references of the check's own
  ServerTrustDone done;
  GSocketClient* client = nullptr;
  GCancellable* cancellable = nullptr;
  GTlsCertificate* vouched = nullptr;  // a reference, once vouched for
  bool refused = false;
  bool cancelled = false;
  bool handshaking = false;  // the server took the connection
};

namespace {

const WebEngineFunctions& webEngine() {
  return *webEngineFunctions();
}

// Whether one of the trusted certificates signed the server's certificate,
// and that certificate is in its dates and names the host. The handshake
// found nothing wrong with it but that no authority of the system's signed it.
bool vouchedFor(const ServerTrustCheck& check, GTlsCertificate* certificate, GTlsCertificateFlags errors) {
  if (!certificate || errors != G_TLS_CERTIFICATE_UNKNOWN_CA || check.host.empty()) return false;
  const std::string& host = check.host;
  const std::string name = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  GSocketConnectable* identity = webEngine().g_network_address_new(name.c_str(), 443);
  bool vouched = false;
  for (GTlsCertificate* authority : check.trusted) {
    if (webEngine().g_tls_certificate_verify(certificate, identity, authority) ==
        G_TLS_CERTIFICATE_NO_FLAGS) {
      vouched = true;
      break;
    }
  }
  webEngine().g_object_unref(identity);
  return vouched;
}

gboolean onAcceptCertificate(GTlsConnection*, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                             gpointer data) {
  auto* check = static_cast<ServerTrustCheck*>(data);
  if (check->cancelled || !vouchedFor(*check, certificate, errors)) {
    check->refused = true;
    return FALSE;
  }
  if (!check->vouched)
    check->vouched = static_cast<GTlsCertificate*>((webEngine().g_object_ref)(certificate));
  return TRUE;
}

void onClientEvent(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                   gpointer data) {
  if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !connection) return;
  static_cast<ServerTrustCheck*>(data)->handshaking = true;
  webEngine().g_signal_connect_data(connection, "accept-certificate", G_CALLBACK(onAcceptCertificate), data,
                                    nullptr, GConnectFlags(0));
}

void finish(ServerTrustCheck* check) {
  webEngine().g_object_unref(check->client);
  webEngine().g_object_unref(check->cancellable);
  if (check->vouched) webEngine().g_object_unref(check->vouched);
  releaseTrustedCertificates(check->trusted);
  delete check;
}

void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  auto* check = static_cast<ServerTrustCheck*>(data);
  GError* error = nullptr;
  GSocketConnection* connection =
      webEngine().g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &error);
  ServerTrust verdict = ServerTrust::kTrusted;
  std::string failure;
  if (!connection) {
    // A certificate refused here or by the TLS layer is a refusal. A server
    // that took the connection and then dropped the handshake or answered
    // it with something else failed it; an unreachable server is the
    // engine's to report.
    const bool certificate = check->refused || (error && error->domain == webEngine().g_tls_error_quark() &&
                                                error->code == G_TLS_ERROR_BAD_CERTIFICATE);
    if (certificate) {
      verdict = ServerTrust::kRefused;
    } else if (check->handshaking) {
      verdict = ServerTrust::kFailed;
      failure = error && error->message ? error->message : "the handshake failed";
    } else {
      verdict = ServerTrust::kUnreachable;
    }
  }
  if (connection) webEngine().g_object_unref(connection);  // closes it: nothing is asked of the server
  if (error) webEngine().g_error_free(error);
  if (!check->cancelled)
    check->done(verdict, verdict == ServerTrust::kTrusted ? check->vouched : nullptr, failure);
  finish(check);
}

}  // namespace

std::vector<GTlsCertificate*> loadTrustedCertificates(const std::string& pemFile) {
  std::vector<GTlsCertificate*> certificates;
  GList* list = webEngine().g_tls_certificate_list_new_from_file(pemFile.c_str(), nullptr);
  for (GList* item = list; item; item = item->next)
    certificates.push_back(static_cast<GTlsCertificate*>(item->data));
  webEngine().g_list_free(list);  // the references go to the vector
  return certificates;
}

void releaseTrustedCertificates(std::vector<GTlsCertificate*>& certificates) {
  for (GTlsCertificate* certificate : certificates) webEngine().g_object_unref(certificate);
  certificates.clear();
}

ServerTrustCheck* startServerTrustCheck(const std::string& hostAndPort, const std::string& host,
                                        const std::vector<GTlsCertificate*>& trusted, ServerTrustDone done) {
  if (!webEngineFunctions() || hostAndPort.empty()) return nullptr;
  auto* check = new ServerTrustCheck;
  check->host = host;
  for (GTlsCertificate* certificate : trusted)
    check->trusted.push_back(static_cast<GTlsCertificate*>((webEngine().g_object_ref)(certificate)));
  check->done = std::move(done);
  check->client = webEngine().g_socket_client_new();
  check->cancellable = webEngine().g_cancellable_new();
  webEngine().g_socket_client_set_tls(check->client, TRUE);
  webEngine().g_signal_connect_data(check->client, "event", G_CALLBACK(onClientEvent), check, nullptr,
                                    GConnectFlags(0));
  webEngine().g_socket_client_connect_to_host_async(check->client, hostAndPort.c_str(), 443,
                                                    check->cancellable, onConnected, check);
  return check;
}

void cancelServerTrustCheck(ServerTrustCheck* check) {
  if (!check) return;
  check->cancelled = true;
  webEngine().g_cancellable_cancel(check->cancellable);
}

}  // namespace standin
