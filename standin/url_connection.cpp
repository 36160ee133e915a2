#include "standin/url_connection.h"

#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>

#include "standin/answer_header_watch.h"
#include "standin/run_loop.h"

namespace standin {

struct URLConnection::Transfer {
  URLConnection* owner = nullptr;
  URLConnectionDelegate* delegate = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;  // kept alive for the upload
  size_t maxAnswerBytes = 0;
  size_t answerBytes = 0;
  std::string pending;  // received since the delegate last heard
  bool responseSent = false;
  bool tooLong = false;
  // Only with redirectsStayOnHost: the origin the request may not leave,
  // the status of the response whose headers are coming, and whether a
  // redirect elsewhere ended the transfer.
  bool stayOnHost = false;
  std::string origin;
  long headerStatus = 0;
  bool redirectRefused = false;
  AnswerHeaderWatch header{kMaxAnswerHeaderBytes};
  char errorText[CURL_ERROR_SIZE] = {};  // what the transfer says of its failure
};

std::string escapeQueryValue(std::string_view value, bool lowerHex) {
  const char* digits = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

namespace {

constexpr long kMaxRedirects = 5;

struct Transfers {
  CURLM* multi = nullptr;
  std::list<URLConnection::Transfer*> running;
};

Transfers& transfers() {
  static Transfers* instance = new Transfers;
  return *instance;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<URLConnection::Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->answerBytes + bytes > transfer->maxAnswerBytes) {
    transfer->tooLong = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->answerBytes += bytes;
  transfer->pending.append(data, bytes);
  return bytes;
}

// "scheme://host:port" of an absolute URL, or of `reference` taken relative
// to `base` as the transfer itself takes a Location; empty when it does not
// parse.
std::string originOf(const char* base, const char* reference = nullptr) {
  CURLU* url = curl_url();
  std::string origin;
  bool parsed = url && curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK;
  if (parsed && reference)
    parsed = curl_url_set(url, CURLUPART_URL, reference, CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (parsed && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = std::string(scheme) + "://" + host + ":" + port;
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(url);
  return origin;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return text.size() >= length && strncasecmp(text.data(), prefix, length) == 0;
}

// Watches the header of every response: its size, and (for a request that
// stays on its host) a redirect off the request's origin. Either ends the
// transfer before more of it is taken.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<URLConnection::Transfer*>(user);
  const size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (!transfer->header.take(data, bytes)) return 0;  // ends the transfer with a write error
  if (startsWithNoCase(line, "HTTP/")) {
    const size_t space = line.find(' ');
    transfer->headerStatus =
        space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    return bytes;
  }
  if (!transfer->stayOnHost || transfer->headerStatus < 300 || transfer->headerStatus > 399 ||
      !startsWithNoCase(line, "Location:"))
    return bytes;
  size_t start = std::strlen("Location:");
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  char* current = nullptr;
  curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &current);
  if (current && !transfer->origin.empty() && originOf(current, line.c_str() + start) == transfer->origin)
    return bytes;
  transfer->redirectRefused = true;
  return 0;  // ends the transfer with a write error
}

URLError errorOf(CURLcode code, const URLConnection::Transfer& transfer) {
  const bool tooLong = transfer.tooLong;
  const bool redirectRefused = transfer.redirectRefused;
  URLError error{"NSURLErrorDomain", kURLErrorOther, curl_easy_strerror(code)};
  // The transfer holds a header line whole before it is handed on: one past
  // what it holds fails for want of memory after the header began and
  // before it ended.
  const bool headerTooLarge = transfer.header.tooLarge(code == CURLE_OUT_OF_MEMORY);
  if (redirectRefused) {
    error.description = kRedirectRefusedText;
  } else if (headerTooLarge) {
    error.code = kURLErrorTooLong;
    error.description = kAnswerHeaderTooLargeText;
  } else if (tooLong) {
    error.code = kURLErrorTooLong;
    error.description = "the answer is longer than allowed";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    error.code = kURLErrorTimedOut;
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
    error.code = kURLErrorCannotConnect;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
    error.code = kURLErrorCertificate;
  } else if (code == CURLE_SSL_CONNECT_ERROR) {
    // The server dropped the handshake or answered it with something else:
    // no certificate was judged.
    error.code = kURLErrorSecureConnectionFailed;
    error.description = std::string(kSecureConnectionFailedText) +
                        (transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code));
  }
  return error;
}

void release(URLConnection::Transfer* transfer) {
  Transfers& all = transfers();
  all.running.remove(transfer);
  curl_multi_remove_handle(all.multi, transfer->easy);
  curl_easy_cleanup(transfer->easy);
  curl_slist_free_all(transfer->headers);
  delete transfer;
}

// Tells each delegate what arrived, then who finished. A delegate may cancel
// or destroy any connection from its callback, so each step looks the
// transfer up again.
bool alive(URLConnection::Transfer* transfer) {
  for (auto* running : transfers().running)
    if (running == transfer) return true;
  return false;
}

void deliverProgress(URLConnection::Transfer* transfer) {
  if (!transfer->responseSent) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return;
    transfer->responseSent = true;
    transfer->delegate->didReceiveResponse(*transfer->owner, status);
    if (!alive(transfer)) return;
  }
  if (transfer->pending.empty()) return;
  std::string bytes;
  bytes.swap(transfer->pending);
  transfer->delegate->didReceiveData(*transfer->owner, bytes);
}

bool pollTransfers() {
  Transfers& all = transfers();
  if (all.running.empty()) return false;
  int stillRunning = 0;
  curl_multi_perform(all.multi, &stillRunning);
  const std::list<URLConnection::Transfer*> snapshot = all.running;
  for (auto* transfer : snapshot) {
    if (alive(transfer)) deliverProgress(transfer);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(all.multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    URLConnection::Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
    if (!transfer || !alive(transfer)) continue;
    const CURLcode result = message->data.result;
    URLConnection* owner = transfer->owner;
    URLConnectionDelegate* delegate = transfer->delegate;
    if (result == CURLE_OK) deliverProgress(transfer);
    if (!alive(transfer)) continue;
    const URLError error = errorOf(result, *transfer);
    owner->cancel();  // finished: the owner keeps nothing running
    if (result == CURLE_OK) {
      delegate->didFinishLoading(*owner);
    } else {
      delegate->didFailWithError(*owner, error);
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionDelegate* delegate) {
  const bool secure = request.url.rfind("https://", 0) == 0;
  const bool web = secure || request.url.rfind("http://", 0) == 0;
  if (!web || !delegate) return nullptr;
  Transfers& all = transfers();
  if (!all.multi) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    all.multi = curl_multi_init();
    addRunLoopSource(&all, pollTransfers);
  }
  std::unique_ptr<URLConnection> connection(new URLConnection);
  auto* transfer = new Transfer;
  transfer->owner = connection.get();
  transfer->delegate = delegate;
  transfer->maxAnswerBytes = request.maxAnswerBytes;
  transfer->body = request.body;
  transfer->easy = curl_easy_init();
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request stays secure: a redirect to plain HTTP would send the
  // body (signed calls carry keys) in clear, so it fails instead.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (request.redirectsStayOnHost) {
    transfer->stayOnHost = true;
    transfer->origin = originOf(request.url.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A cancel does not wait for a name lookup under way (the host's run loop
  // would stall as long as the resolver does): the lookup ends on its own.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000.0));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
  for (const auto& [name, value] : request.headers)
    transfer->headers = curl_slist_append(transfer->headers, (name + ": " + value).c_str());
  // No "Expect: 100-continue" pause before the body.
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_multi_add_handle(all.multi, easy);
  all.running.push_back(transfer);
  connection->transfer_ = transfer;
  return connection;
}

URLConnection::~URLConnection() {
  cancel();
}

void URLConnection::cancel() {
  if (!transfer_) return;
  release(transfer_);
  transfer_ = nullptr;
}

}  // namespace standin
