/*
 * Runs each request as a libcurl easy handle inside a multi handle of its own, so that the calling
 * thread gets control back between short waits. PerformHttpRequest takes a copy of the limits,
 * sets up the handle and leaves the transfer to RunTransfer; meanwhile libcurl calls ReceiveBody,
 * WatchHeader and CheckAbandoned on that same thread. Requests share only the limits, under a
 * mutex, and the atomic abandon flag. That flag stays set until AbandonHttpRequests(false) clears
 * it, and until then every request fails.
 */
#include "crossad/http_request.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "crossad/text_utils.h"
#include "standin/answer_header_watch.h"

namespace crossad {
namespace {

std::mutex limitsMutex;
HttpLimits limits;
std::atomic<bool> abandoned{false};

// How long one wait for the network lasts at most before the abandon flag is
// looked at again.
constexpr int kPollMilliseconds = 50;

void InitCurlOnce() {
  // Threads that make their first request together wait here until one of them has initialised
  // libcurl.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Receiver {
  std::vector<unsigned char>* body;
  size_t maxBytes;
  bool tooLarge = false;
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
  Receiver* receiver = static_cast<Receiver*>(user);
  const size_t bytes = size * count;  // libcurl guarantees size == 1
  // The body never grows past maxBytes, so the subtraction cannot wrap. With a limit of 100 and 90
  // bytes held, a block of 10 is taken and one of 11 ends the transfer.
  if (bytes > receiver->maxBytes - receiver->body->size()) {
    receiver->tooLarge = true;
    return 0;  // aborts the transfer
  }
  receiver->body->insert(receiver->body->end(), data, data + bytes);
  return bytes;
}

size_t WatchHeader(char* data, size_t size, size_t count, void* user) {
  const size_t bytes = size * count;
  return static_cast<standin::AnswerHeaderWatch*>(user)->take(data, bytes) ? bytes : 0;  // 0 aborts
}

int CheckAbandoned(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return abandoned.load() ? 1 : 0;  // non-zero aborts the transfer
}

// Runs the transfer, looking at the abandon flag between short waits.
CURLcode RunTransfer(CURL* curl) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, curl);
  // Stands when the loop ends because of the abandon flag, so an abandoned transfer is never taken
  // for a success.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (!abandoned.load()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* message = curl_multi_info_read(multi, &left);
      // The result is copied out here because the message does not outlive the removal of the
      // handle below.
      result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
      break;
    }
    // Returns early when the network has something, so the wait delays no data and only bounds how
    // late the flag is seen.
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // Only detached here: the easy handle stays the caller's, which still reads the status from it.
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  return result;
}

bool StandsInAUrl(unsigned char c) {
  // "%" passes, so an address that is already escaped is not escaped twice.
  return c > 0x20 && c < 0x7F && std::strchr("\"<>\\^`{|}", c) == nullptr;
}

}  // namespace

HttpLimits GetHttpLimits() {
  std::lock_guard<std::mutex> lock(limitsMutex);
  return limits;
}

void SetHttpLimits(const HttpLimits& newLimits) {
  // A request under way keeps the copy it took at its start.
  std::lock_guard<std::mutex> lock(limitsMutex);
  limits = newLimits;
}

void AbandonHttpRequests(bool abandon) {
  abandoned.store(abandon);
}

std::string EscapeUrl(const char* url) {
  return PercentEscape(url, StandsInAUrl);
}

bool PerformHttpRequest(const HttpRequest& request, HttpAnswer& answer) {
  InitCurlOnce();
  const HttpLimits current = GetHttpLimits();
  answer.status = 0;
  answer.body.clear();
  if (request.post && request.body.size() > current.maxBodyBytes) return false;
  if (abandoned.load()) return false;

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  Receiver receiver{&answer.body, current.maxBodyBytes};
  standin::AnswerHeaderWatch header(current.maxHeaderBytes);
  // A field name without a value removes the field: libcurl would otherwise announce a larger POST
  // with "Expect: 100-continue" and wait for the server's go-ahead.
  struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // HttpFile::Open checks only that a name begins with "http"; other schemes fail here, also when
  // a redirect leads to them.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, current.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, current.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, current.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  // An abandoned transfer does not wait for a name lookup under way (quitting
  // would wait as long as the resolver does): the lookup ends on its own.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  // An answer that tells a length past the limit fails before its body comes.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(current.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WatchHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbandoned);
  // Progress calls are off by default; without this line CheckAbandoned would never run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (request.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size is given because the body may hold zero bytes, at which libcurl would otherwise
    // stop.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl keeps this pointer and copies nothing, so request.body must stay unchanged until
    // RunTransfer returns. An empty body is passed as "" because a null pointer would make libcurl
    // ask a read callback for the data.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
  }

  const CURLcode result = RunTransfer(curl);
  if (result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  // Freed after the handle, which refers to the list and does not copy it.
  curl_slist_free_all(headers);
  if (result != CURLE_OK) {
    answer.status = 0;
    // A part of a body may have arrived before the failure; the caller gets none of it.
    answer.body.clear();
    answer.headerTooLarge = header.tooLarge(result == CURLE_OUT_OF_MEMORY);
    // The first case is a length told in advance, the second a body that outgrew the limit as it
    // came, which libcurl reports only as a write error.
    answer.bodyTooLarge = result == CURLE_FILESIZE_EXCEEDED || receiver.tooLarge;
    return false;
  }
  return true;
}

}  // namespace crossad
