// URL connections of the host: one HTTP(S) request whose answer arrives in
// pieces on the host's run loop, as the phone's URL connections report to
// their delegates. Certificates are checked (against the system's store, or
// the given file); answers over the size limit fail.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

struct URLRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  double timeoutSeconds = 60.0;
  size_t maxAnswerBytes = 1u << 20;
  std::string caFile;  // empty: the system's trusted certificates
  // Redirects are followed only on the request's own scheme, host and port;
  // one that leads elsewhere fails the request before anything is sent
  // there (a signed call would otherwise carry its keys to that host).
  bool redirectsStayOnHost = false;
};

struct URLError {
  std::string domain;  // "NSURLErrorDomain"
  long code = 0;       // negative, as the phone's codes
  std::string description;
};
inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorCannotConnect = -1004;
inline constexpr long kURLErrorCertificate = -1202;
inline constexpr long kURLErrorSecureConnectionFailed = -1200;
inline constexpr long kURLErrorTooLong = -1103;
inline constexpr long kURLErrorSecureConnectionRequired = -1022;
inline constexpr long kURLErrorOther = -1;
inline constexpr const char* kRedirectRefusedText = "the answer was sent to another host";
inline constexpr const char* kCertificateRefusedText = "the server's certificate is not trusted";
// Followed by what went wrong.
inline constexpr const char* kSecureConnectionFailedText = "the secure connection to the server failed: ";
// An answer whose header (status line and fields) runs past this fails with
// kURLErrorTooLong and this text; no server of ours sends more than a few
// hundred bytes.
inline constexpr size_t kMaxAnswerHeaderBytes = 64 * 1024;
inline constexpr const char* kAnswerHeaderTooLargeText = "the answer's header is larger than allowed";

class URLConnection;

class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;
  virtual void didReceiveResponse(URLConnection&, long /*status*/) {}
  virtual void didReceiveData(URLConnection&, const std::string& /*bytes*/) {}
  virtual void didFinishLoading(URLConnection&) = 0;
  virtual void didFailWithError(URLConnection&, const URLError&) = 0;
};

class URLConnection {
 public:
  // Starts at once; the delegate hears from it on later run-loop turns. Null
  // when the request cannot be made (not an http or https URL).
  static std::unique_ptr<URLConnection> start(const URLRequest& request, URLConnectionDelegate* delegate);
  // Cancels a connection still running; its delegate hears nothing more.
  ~URLConnection();
  void cancel();

  struct Transfer;

 private:
  URLConnection() = default;
  Transfer* transfer_ = nullptr;
};

// A value as a URL's query carries it: every byte but the unreserved ones
// (letters, digits, "-._~") as %XX, with upper- or lower-case hex digits.
std::string escapeQueryValue(std::string_view value, bool lowerHex = false);

}  // namespace standin
