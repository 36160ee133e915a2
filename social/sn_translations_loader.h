// The network's translations of the application's native strings for a
// locale, and the upload of a set of native strings. Where the original
// interface raised an exception, these calls return false with the
// exception's name and message in `raised`.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "social/sn_request.h"
#include "social/sn_value.h"

namespace social {

class SNTranslationsLoaderDelegate {
 public:
  virtual ~SNTranslationsLoaderDelegate() = default;
  virtual void translationsDidLoad() {}
  virtual void translationsDidFailWithError(const SNError&) {}
};

class SNTranslationsLoader : private SNRequestDelegate {
 public:
  enum class State { kNone = 0, kLoading = 1, kLoaded = 2 };
  // The locale map and answers are small; anything longer fails.
  static constexpr size_t kMaxLocaleMapBytes = 256u << 10;

  static SNTranslationsLoader& shared();

  bool loadTranslations(SNTranslationsLoaderDelegate* delegate, SNError* raised);
  bool loadTranslationsForLocale(const std::string& locale, SNTranslationsLoaderDelegate* delegate,
                                 SNError* raised);
  bool supportsLocale(const std::string& locale);
  // The network's name of the locale, or none.
  std::optional<std::string> getFbtLocaleFor(const std::string& locale);
  // The translation, or the native string itself when there is none.
  bool getTranslationFor(const std::string& native, const std::string& description, std::string& out,
                         SNError* raised) const;
  bool stringWithString(const std::string* native, const std::string* comment, std::string& out,
                        SNError* raised) const;
  State state() const { return state_; }
  // The current locale's identifier ("KD_LOCALE", else the preferred language).
  static std::string detectLocale();
  // Forgets the locale map, table and state (tests).
  void reset();

 private:
  void readLocaleMap();
  void requestDidLoad(SNRequest&, const SNValue& result) override;
  void requestDidFailWithError(SNRequest&, const SNError& error) override;

  bool mapRead_ = false;
  std::map<std::string, std::string> localeMap_;  // the device's locale -> the network's
  std::map<std::string, std::string> table_;
  SNTranslationsLoaderDelegate* delegate_ = nullptr;
  State state_ = State::kNone;
  std::shared_ptr<SNRequest> request_;
};

// Uploads native strings (native string -> description) and waits for the
// answer: 0 on success, -1 with `error` set on failure.
class SNNativeStringUploader {
 public:
  static int uploadStringSet(const std::map<std::string, std::string>* strings, SNError* error,
                             SNError* raised);
  // The "native_strings" text: a JSON list of {"text", "description"} records.
  static std::string nativeStringsText(const std::map<std::string, std::string>& strings);
};

// Waits, turning the host's run-loop sources here, for one REST call to end.
class SNUploadResultReceiver : private SNRequestDelegate {
 public:
  int requestWithParams(const SNParams& params);
  const SNError& uploadError() const { return uploadError_; }

 private:
  void requestDidLoad(SNRequest&, const SNValue& result) override;
  void requestDidFailWithError(SNRequest&, const SNError& error) override;

  bool done_ = false;
  int uploadResult_ = 0;
  SNError uploadError_;
};

}  // namespace social
