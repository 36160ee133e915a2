// One call of the social network's REST interface: the standard parameters
// added, signed with an MD5 digest that includes a secret, sent through the
// session's throttle as a multipart POST (a plain post to a given URL goes
// as a GET with a query), the XML answer parsed, and the result or the error
// given to the delegate. Every message reaches the delegate on the host's
// run loop.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "social/sn_value.h"
#include "standin/url_connection.h"

namespace social {

class SNSession;
class SNRequest;

using SNParams = std::map<std::string, std::string>;

// Bytes sent with a call besides the parameters: an image (already PNG) or
// plain data.
struct SNDataParam {
  enum class Kind { kImagePng, kData };
  Kind kind = Kind::kData;
  std::string bytes;
};

// A delegate that goes away is forgotten by every request that reports to it.
class SNRequestDelegate {
 public:
  virtual ~SNRequestDelegate();
  virtual void requestLoading(SNRequest&) {}
  virtual void requestDidReceiveResponse(SNRequest&, long /*status*/) {}
  virtual void requestDidFailWithError(SNRequest&, const SNError&) {}
  virtual void requestDidLoad(SNRequest&, const SNValue& /*result*/) {}
  virtual void requestWasCancelled(SNRequest&) {}
};

class SNRequest : public std::enable_shared_from_this<SNRequest>, private standin::URLConnectionDelegate {
 public:
  static constexpr const char* kApiVersion = "1.0";
  static constexpr const char* kFormat = "XML";
  static constexpr const char* kUserAgent = "SocialConnect";
  static constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
  static constexpr double kTimeoutSeconds = 180.0;
  // Answers longer than this fail: nothing the network sends comes near it.
  static constexpr size_t kMaxAnswerBytes = 1u << 20;

  // On the shared session (null when there is none: such a request fails
  // when called).
  static std::shared_ptr<SNRequest> request();
  static std::shared_ptr<SNRequest> requestWithDelegate(SNRequestDelegate* delegate);
  static std::shared_ptr<SNRequest> requestWithSession(SNSession* session);
  static std::shared_ptr<SNRequest> requestWithSession(SNSession* session, SNRequestDelegate* delegate);
  ~SNRequest() override;

  void call(const std::string& method, const SNParams& params);
  void call(const std::string& method, const SNParams& params, const SNDataParam* dataParam);
  void post(const std::string& url, const SNParams& params);
  // Stops a request that is loading; the delegate hears requestWasCancelled.
  void cancel();
  bool loading() const { return connection_ != nullptr; }
  std::string description() const;

  SNSession* session() const { return session_; }
  SNRequestDelegate* delegate() const { return delegate_; }
  void setDelegate(SNRequestDelegate* delegate) { delegate_ = delegate; }
  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  const SNParams& params() const { return params_; }
  // Whatever the caller keeps with the request.
  const std::string& userInfo() const { return userInfo_; }
  void setUserInfo(std::string info) { userInfo_ = std::move(info); }
  // Seconds since 1970 of the last connect (0 before).
  double timestamp() const { return timestamp_; }

  // Started by the session's throttle.
  void connect();
  // The session is going: its requests are cancelled (their delegates hear
  // so) and forget it.
  static void sessionGoing(SNSession* session);

  // The pieces of a call, open for tests.
  static bool isSpecialMethod(const std::string& method);
  std::string urlForMethod(const std::string& method) const;
  std::string generateCallId() const;
  std::string generateSig() const;
  std::string generatePostBody() const;
  std::string generateGetURL() const;
  static std::string md5HexDigest(const std::string& text);
  // The answer's value, or false with the error: XML errors, and the
  // network's "error_response" (domain: the REST host).
  static bool parseXMLResponse(const std::string& data, const std::string& restHost, SNValue& result,
                               SNError& error);

 private:
  explicit SNRequest(SNSession* session);
  void failWithError(const SNError& error);
  void handleResponseData(const std::string& data);
  void finishConnection();

  void didReceiveResponse(standin::URLConnection&, long status) override;
  void didReceiveData(standin::URLConnection&, const std::string& bytes) override;
  void didFinishLoading(standin::URLConnection&) override;
  void didFailWithError(standin::URLConnection&, const standin::URLError& error) override;

  SNSession* session_ = nullptr;
  SNRequestDelegate* delegate_ = nullptr;  // not owned
  std::string url_;
  std::string method_;  // empty for a plain post
  std::string userInfo_;
  SNParams params_;
  bool hasDataParam_ = false;
  SNDataParam dataParam_;
  double timestamp_ = 0;
  std::unique_ptr<standin::URLConnection> connection_;
  std::string responseText_;
  // Holds the request while its connection runs, as a connection holds its delegate.
  std::shared_ptr<SNRequest> keepAlive_;
};

// Escapes every byte of a query value but the unreserved ones, so that a
// value can carry "&", "=" or "#" without changing the query.
std::string SNEscapeQueryValue(const std::string& value);

}  // namespace social
