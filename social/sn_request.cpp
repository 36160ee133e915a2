/*
 * Builds, signs and sends calls to the network's service and reports the outcome to a delegate. A
 * call gets common parameters and a signature, while a post goes to a given URL with its
 * parameters as they are; both are handed to the session, and connect opens the connection. Answer
 * bytes gather until loading finishes and are then parsed as XML. While a connection runs, the
 * request holds a shared pointer to itself, which finishing, failing or cancelling releases. A
 * list of existing requests lets a dying delegate or session be cleared from them.
 */
#include "social/sn_request.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "social/sn_session.h"
#include "social/sn_xml_handler.h"

namespace social {
namespace {

const char* const kGetSessionMethod = "social.auth.getSession";
const char* const kCreateTokenMethod = "social.auth.createToken";
const char* const kVideoUploadMethod = "social.video.upload";
const char* const kErrorRoot = "error_response";

SNError transportError(const standin::URLError& error) {
  return SNError{error.domain, error.code, error.description, SNValue()};
}

// Every request that exists, so that a session or a delegate going away can
// be forgotten by the requests that point at it (all on the host's run loop).
std::vector<SNRequest*>& liveRequests() {
  // Allocated once and not freed, so a request or delegate destroyed during program exit still
  // finds the list.
  static std::vector<SNRequest*>* requests = new std::vector<SNRequest*>;
  return *requests;
}

bool isLive(const SNRequest* request) {
  const std::vector<SNRequest*>& live = liveRequests();
  return std::find(live.begin(), live.end(), request) != live.end();
}

}  // namespace

// Clears this delegate from the requests that point at it; otherwise a running request would call
// a destroyed object.
SNRequestDelegate::~SNRequestDelegate() {
  for (SNRequest* request : liveRequests())
    if (request->delegate() == this) request->setDelegate(nullptr);
}

std::string SNEscapeQueryValue(const std::string& value) {
  return standin::escapeQueryValue(value);
}

SNRequest::SNRequest(SNSession* session) : session_(session) {
  liveRequests().push_back(this);
}

SNRequest::~SNRequest() {
  std::erase(liveRequests(), this);
}

void SNRequest::sessionGoing(SNSession* session) {
  // Cancelling may let a request go, and its delegate may let others go.
  const std::vector<SNRequest*> snapshot = liveRequests();
  for (SNRequest* request : snapshot) {
    // The snapshot may hold pointers to requests already destroyed, so each is looked up in the
    // live list before it is dereferenced, and again after cancel, whose delegate call may have
    // freed it.
    if (!isLive(request) || request->session_ != session) continue;
    request->cancel();
    if (isLive(request)) request->session_ = nullptr;
  }
}

std::shared_ptr<SNRequest> SNRequest::request() {
  return requestWithSession(SNSession::session(), nullptr);
}

std::shared_ptr<SNRequest> SNRequest::requestWithDelegate(SNRequestDelegate* delegate) {
  return requestWithSession(SNSession::session(), delegate);
}

std::shared_ptr<SNRequest> SNRequest::requestWithSession(SNSession* session) {
  return requestWithSession(session, nullptr);
}

std::shared_ptr<SNRequest> SNRequest::requestWithSession(SNSession* session, SNRequestDelegate* delegate) {
  // Owned by a shared pointer from the start, because call, post and connect use shared_from_this.
  std::shared_ptr<SNRequest> request(new SNRequest(session));
  request->delegate_ = delegate;
  return request;
}

// These two methods carry no session key or call id, and generateSig signs them with the API
// secret even when a session secret exists.
bool SNRequest::isSpecialMethod(const std::string& method) {
  return method == kGetSessionMethod || method == kCreateTokenMethod;
}

std::string SNRequest::urlForMethod(const std::string& method) const {
  if (!session_) return std::string();
  return method == kVideoUploadMethod ? session_->videoURL() : session_->apiSecureURL();
}

std::string SNRequest::generateCallId() const {
  char buffer[32];
  // The clock's reading rounded to a whole number: 1234.6 gives "1235". Without a session the id
  // is "0".
  std::snprintf(buffer, sizeof buffer, "%.0f", session_ ? session_->clock().now() : 0.0);
  return buffer;
}

std::string SNRequest::md5HexDigest(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return std::string();
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    // Two digits with a leading zero, so the byte 0x0a gives "0a" and the 16 bytes of an MD5
    // digest give 32 characters.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// Joins the parameters as name=value with no separator, sorted by name ignoring case, appends the
// secret and takes the MD5. With v=1, api_key=k and the secret s, the hashed text is
// "api_key=kv=1s". It reads params_ as it stands, so "sig" itself must not be in there yet.
std::string SNRequest::generateSig() const {
  std::vector<const SNParams::value_type*> sorted;
  for (const auto& entry : params_) sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return strcasecmp(a->first.c_str(), b->first.c_str()) < 0;
  });
  std::string text;
  for (const auto* entry : sorted) text += entry->first + "=" + entry->second;
  const std::optional<std::string>* secret = nullptr;
  if (session_) {
    if (isSpecialMethod(method_)) {
      secret = &session_->apiSecret();
    } else {
      // The session's own secret wins over the API secret; call sets "ss" under the same
      // condition, and the two must stay in step.
      secret = session_->sessionSecret() ? &session_->sessionSecret() : &session_->apiSecret();
    }
  }
  if (secret && *secret) text += **secret;
  return md5HexDigest(text);
}

std::string SNRequest::generatePostBody() const {
  const std::string boundary = kBoundary;
  // The first part is opened here, and each part then ends with the boundary line that opens the
  // next. The boundary must be the one connect names in the Content-Type header.
  std::string body = "--" + boundary + "\r\n";
  for (const auto& [name, value] : params_) {
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n--" + boundary + "\r\n";
  }
  // The data part travels beside the parameters and is not covered by the signature, which is made
  // from params_ alone.
  if (hasDataParam_) {
    if (dataParam_.kind == SNDataParam::Kind::kImagePng) {
      body += "Content-Disposition: form-data; filename=\"photo\"\r\n";
      body += "Content-Type: image/png\r\n\r\n";
    } else {
      body += "Content-Disposition: form-data; filename=\"data\"\r\n";
      body += "Content-Type: content/unknown\r\n\r\n";
    }
    body += dataParam_.bytes;
    body += "\r\n--" + boundary + "\r\n";
  }
  return body;
}

std::string SNRequest::generateGetURL() const {
  std::string url = url_;
  // A URL that already has a query is extended: "page?x=1" with a=2 becomes "page?x=1&a=2".
  url += url_.find('?') == std::string::npos ? "?" : "&";
  bool first = true;
  for (const auto& [name, value] : params_) {
    if (!first) url += "&";
    first = false;
    // Escaped, so that a value cannot add parameters of its own.
    url += name + "=" + SNEscapeQueryValue(value);
  }
  return url;
}

void SNRequest::call(const std::string& method, const SNParams& params) {
  call(method, params, nullptr);
}

void SNRequest::call(const std::string& method, const SNParams& params, const SNDataParam* dataParam) {
  url_ = urlForMethod(method);
  method_ = method;
  params_ = params;
  hasDataParam_ = dataParam != nullptr;
  if (dataParam) dataParam_ = *dataParam;
  // Set after the caller's parameters are copied, so these values replace any the caller gave
  // under the same names.
  params_["method"] = method;
  params_["api_key"] = session_ ? session_->apiKey() : std::string();
  params_["v"] = kApiVersion;
  params_["format"] = kFormat;
  if (!isSpecialMethod(method) && session_) {
    params_["session_key"] = session_->sessionKey().value_or("");
    params_["call_id"] = generateCallId();
    if (session_->sessionSecret()) params_["ss"] = "1";
  }
  // Comes last, because the signature covers the parameters set above; one changed afterwards
  // would no longer match it.
  params_["sig"] = generateSig();
  if (session_) {
    session_->send(shared_from_this());
  } else {
    failWithError(SNError{"SNRequestErrorDomain", 1, "no session", SNValue()});
  }
}

void SNRequest::post(const std::string& url, const SNParams& params) {
  url_ = url;
  // An empty method name makes connect put the parameters in the URL and send no form body.
  // Nothing is added or signed on this path.
  method_.clear();
  params_ = params;
  hasDataParam_ = false;
  if (session_) {
    session_->send(shared_from_this());
  } else {
    failWithError(SNError{"SNRequestErrorDomain", 1, "no session", SNValue()});
  }
}

// Tells the delegate first, then starts the connection. The delegate can therefore hear of loading
// and, if the URL cannot be used, of the failure within this one call.
void SNRequest::connect() {
  if (delegate_) delegate_->requestLoading(*this);
  standin::URLRequest request;
  request.url = method_.empty() ? generateGetURL() : url_;
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxAnswerBytes = kMaxAnswerBytes;
  request.caFile = session_ ? session_->settings().caFile : std::string();
  // The call carries the keys: it is answered by the host it was sent to.
  request.redirectsStayOnHost = true;
  request.headers.emplace_back("User-Agent", kUserAgent);
  request.headers.emplace_back("Cache-Control", "no-cache");
  if (!method_.empty()) {
    request.method = "POST";
    request.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    request.body = generatePostBody();
  }
  timestamp_ = session_ ? session_->clock().now() : 0.0;
  responseText_.clear();
  connection_ = standin::URLConnection::start(request, this);
  if (!connection_) {
    failWithError(SNError{"NSURLErrorDomain", standin::kURLErrorOther, "unsupported URL", SNValue()});
    return;
  }
  // Taken only once a connection exists, so a failed start leaves no self-reference behind. Each
  // way a connection ends moves this pointer out, which lets the request be freed.
  keepAlive_ = shared_from_this();
}

// Does nothing, and reports nothing, when no connection is open. The local pointer keeps the
// request alive until the delegate has been told; a caller that wants no report clears the
// delegate first, as the log-in dialog does.
void SNRequest::cancel() {
  if (!connection_) return;
  std::shared_ptr<SNRequest> self = std::move(keepAlive_);
  finishConnection();
  if (delegate_) delegate_->requestWasCancelled(*this);
}

std::string SNRequest::description() const {
  return "<SNRequest " + (method_.empty() ? url_ : method_) + ">";
}

void SNRequest::finishConnection() {
  if (connection_) connection_->cancel();
  connection_.reset();
  // Drops the text received so far and gives its memory back, so whoever needs the answer must
  // move it out beforehand.
  responseText_.clear();
  responseText_.shrink_to_fit();
}

void SNRequest::failWithError(const SNError& error) {
  if (delegate_) delegate_->requestDidFailWithError(*this, error);
}

// Returns true with the result filled in, or false with the error filled in, either for text that
// does not parse or for an answer whose root element is the service's error.
bool SNRequest::parseXMLResponse(const std::string& data, const std::string& restHost, SNValue& result,
                                 SNError& error) {
  SNXMLHandler handler;
  if (!handler.parse(data)) {
    error = handler.parseError();
    return false;
  }
  if (handler.rootName() == kErrorRoot) {
    const SNValue& root = handler.rootObject();
    const std::string code = root.textOf("error_code");
    // The REST host serves as the error's domain, which sets service errors apart from transport
    // ones. A code with no leading digits is read as 0.
    error = SNError{restHost, std::strtol(code.c_str(), nullptr, 10), root.textOf("error_msg"), SNValue()};
    if (const SNValue* args = root.find("request_args")) error.requestArgs = *args;
    return false;
  }
  result = handler.rootObject();
  return true;
}

void SNRequest::handleResponseData(const std::string& data) {
  SNValue result;
  SNError error;
  const std::string host = session_ ? session_->settings().restHost : std::string();
  if (!parseXMLResponse(data, host, result, error)) {
    failWithError(error);
  } else if (delegate_) {
    // The result is a local, so the delegate must copy whatever it wants to keep beyond this call.
    delegate_->requestDidLoad(*this, result);
  }
}

void SNRequest::didReceiveResponse(standin::URLConnection&, long status) {
  // Starts the text afresh for each response. The status is only passed on: it does not decide how
  // the body is handled.
  responseText_.clear();
  if (delegate_) delegate_->requestDidReceiveResponse(*this, status);
}

void SNRequest::didReceiveData(standin::URLConnection&, const std::string& bytes) {
  responseText_ += bytes;
}

void SNRequest::didFinishLoading(standin::URLConnection&) {
  // The request may be let go by its delegate while it reports.
  std::shared_ptr<SNRequest> self = std::move(keepAlive_);
  // Moved out before finishConnection, which clears the text.
  std::string data = std::move(responseText_);
  finishConnection();
  handleResponseData(data);
}

void SNRequest::didFailWithError(standin::URLConnection&, const standin::URLError& error) {
  std::shared_ptr<SNRequest> self = std::move(keepAlive_);
  finishConnection();
  failWithError(transportError(error));
}

}  // namespace social
