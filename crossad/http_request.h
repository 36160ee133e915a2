// One blocking HTTP request over libcurl, with the limits that keep a slow or
// hostile server from holding the worker thread or memory without end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/url_connection.h"

namespace crossad {

struct HttpLimits {
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 60000;
  long maxRedirects = 5;
  size_t maxBodyBytes = 32u << 20;  // answers and request bodies alike
  size_t maxHeaderBytes = standin::kMaxAnswerHeaderBytes;  // an answer's status line and fields
};

// The limits every later request uses (tests shorten the time-outs).
HttpLimits GetHttpLimits();
void SetHttpLimits(const HttpLimits& limits);

struct HttpRequest {
  std::string url;
  std::string userAgent;
  bool post = false;
  std::vector<unsigned char> body;  // sent only with post
};

struct HttpAnswer {
  long status = 0;  // of the last answer after redirects; 0 when none came
  std::vector<unsigned char> body;
  bool headerTooLarge = false;  // the request failed on an answer's header past the limit
  bool bodyTooLarge = false;    // the request failed on an answer's body past the limit
};

// Sends the request and reads the whole answer. False on any transport
// failure, time-out, too many redirects, an answer or its header over the
// size limits, and while requests are abandoned.
bool PerformHttpRequest(const HttpRequest& request, HttpAnswer& answer);

// While set, requests in flight end at once and new ones fail unsent: the
// library is shutting down and waits for no server (any thread may set it).
void AbandonHttpRequests(bool abandon);

// Escapes the bytes that may not stand in a URL (controls, blanks, non-ASCII
// and a few delimiters); everything else, "%" included, is kept.
std::string EscapeUrl(const char* url);

}  // namespace crossad
