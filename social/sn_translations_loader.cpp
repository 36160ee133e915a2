/*
 * Loads translated strings for a locale and uploads native ones. A load first needs the network's
 * name for the locale, found in a map that is downloaded once while the caller waits; the
 * translations then come through a request that answers later. Lookups work only after that
 * answer. An upload instead blocks its caller, turning the run loop until the answer or a time
 * limit, so other callbacks can run inside it.
 */
#include "social/sn_translations_loader.h"

#include <expat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/kd_file.h"
#include "social/sn_json.h"
#include "social/sn_session.h"
#include "standin/application.h"
#include "standin/run_loop.h"
#include "standin/url_connection.h"

namespace social {
namespace {

constexpr double kWaitStepSeconds = 0.002;

// Turns the run loop's sources here until `done` or the time is up.
template <typename Done>
bool turnSourcesUntil(Done done, double seconds) {
  const double deadline = standin::uptimeSeconds() + seconds;
  // The condition is tested before the time, so an answer that came in the last turn still counts.
  while (!done()) {
    if (standin::uptimeSeconds() > deadline) return false;
    if (!standin::runLoopSources()) usleep(static_cast<useconds_t>(kWaitStepSeconds * 1e6));
  }
  return true;
}

// Throws nothing: it only builds the error that callers copy out through a raised pointer, if they
// were given one.
SNError raise(const char* name, const char* message) {
  return SNError{name, 0, message, SNValue()};
}

// One GET whose whole answer is wanted now.
class WholeAnswer : public standin::URLConnectionDelegate {
 public:
  // Good for one fetch, as done_ and ok_ are never reset. The body can be filled even when the
  // result is false, so callers must go by the result.
  bool fetch(const std::string& url, const std::string& caFile, size_t limit, std::string& body) {
    standin::URLRequest request;
    request.url = url;
    request.caFile = caFile;
    request.maxAnswerBytes = limit;
    request.timeoutSeconds = 30.0;
    auto connection = standin::URLConnection::start(request, this);
    // Waits up to 35 seconds, five past the request's own limit, which leaves the connection time
    // to report its timeout itself.
    if (!connection || !turnSourcesUntil([this] { return done_; }, request.timeoutSeconds + 5)) return false;
    body = std::move(body_);
    // An error page also finishes loading, so the status is checked as well.
    return ok_ && status_ == 200;
  }
  void didReceiveResponse(standin::URLConnection&, long status) override { status_ = status; }
  void didReceiveData(standin::URLConnection&, const std::string& bytes) override { body_ += bytes; }
  void didFinishLoading(standin::URLConnection&) override {
    ok_ = true;
    done_ = true;
  }
  void didFailWithError(standin::URLConnection&, const standin::URLError&) override { done_ = true; }

 private:
  bool done_ = false;
  bool ok_ = false;
  long status_ = 0;
  std::string body_;
};

// The locale map is a property list: a dictionary from the device's locale to
// a dictionary whose "sntLocale" is the network's name for it.
class LocaleMapReader {
 public:
  bool read(const std::string& xml, std::map<std::string, std::string>& map) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return false;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char**) {
          auto* self = static_cast<LocaleMapReader*>(user);
          self->path_.emplace_back(name);
          self->text_.clear();
        },
        [](void* user, const XML_Char*) { static_cast<LocaleMapReader*>(user)->endElement(); });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
      // Expat may deliver one text in several pieces, so they are joined here.
      static_cast<LocaleMapReader*>(user)->text_.append(text, static_cast<size_t>(length));
    });
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // A broken document leaves the caller's map untouched, whatever entries were already read.
    if (ok) map = std::move(map_);
    return ok;
  }

 private:
  void endElement() {
    // plist > dict > key: a device locale; plist > dict > dict > key/string: its entry.
    const size_t depth = path_.size();
    const std::string& name = path_.back();
    // A key "xx_YY" at depth 3 (plist, dict, key) is remembered while its dictionary is read;
    // there the key "sntLocale" followed by the string "xx_ZZ", both at depth 4, maps xx_YY to
    // xx_ZZ.
    if (depth == 3 && name == "key") outerKey_ = text_;
    if (depth == 4 && name == "key") innerKey_ = text_;
    if (depth == 4 && name == "string" && innerKey_ == "sntLocale" && !outerKey_.empty()) map_[outerKey_] = text_;
    path_.pop_back();
    text_.clear();
  }

  std::vector<std::string> path_;
  std::string text_;
  std::string outerKey_;
  std::string innerKey_;
  std::map<std::string, std::string> map_;
};

}  // namespace

SNTranslationsLoader& SNTranslationsLoader::shared() {
  static SNTranslationsLoader* loader = new SNTranslationsLoader;
  return *loader;
}

void SNTranslationsLoader::reset() {
  // A running connection keeps its request alive, so dropping request_ alone would still let the
  // old answer reach this loader.
  if (request_) request_->setDelegate(nullptr);
  request_.reset();
  mapRead_ = false;
  localeMap_.clear();
  table_.clear();
  delegate_ = nullptr;
  state_ = State::kNone;
}

void SNTranslationsLoader::readLocaleMap() {
  if (mapRead_) return;
  // Set before the fetch: a failed download is not tried again until reset(), and a call made
  // while the run loop turns does not start a second one.
  mapRead_ = true;
  const SNSettings settings = SNReadSettings();
  if (settings.webHost.empty()) return;
  std::string xml;
  WholeAnswer answer;
  if (!answer.fetch("https://" + settings.webHost + "/translations/AppleToSnLocales.plist", settings.caFile,
                    kMaxLocaleMapBytes, xml))
    return;
  LocaleMapReader().read(xml, localeMap_);
}

std::string SNTranslationsLoader::detectLocale() {
  const char* locale = kdGetLocale();
  return locale ? locale : "";
}

bool SNTranslationsLoader::supportsLocale(const std::string& locale) {
  return getFbtLocaleFor(locale).has_value();
}

// The first call may block on the map's download; an empty locale is refused before that. The
// locale must match a key of the map exactly.
std::optional<std::string> SNTranslationsLoader::getFbtLocaleFor(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  readLocaleMap();
  auto it = localeMap_.find(locale);
  if (it == localeMap_.end()) return std::nullopt;
  return it->second;
}

bool SNTranslationsLoader::loadTranslations(SNTranslationsLoaderDelegate* delegate, SNError* raised) {
  return loadTranslationsForLocale(detectLocale(), delegate, raised);
}

// True means only that loading has begun; the outcome comes through the delegate. For an unknown
// locale the earlier state, table and delegate stay as they were.
bool SNTranslationsLoader::loadTranslationsForLocale(const std::string& locale,
                                                     SNTranslationsLoaderDelegate* delegate, SNError* raised) {
  const std::optional<std::string> mapped = getFbtLocaleFor(locale);
  if (!mapped) {
    if (raised)
      *raised = raise("NoLocaleException",
                      "Locale was empty string, nil, not recognized, or could not be detected.");
    return false;
  }
  delegate_ = delegate;
  state_ = State::kLoading;
  // An older load's late answer must not overwrite what the new one brings.
  if (request_) request_->setDelegate(nullptr);
  request_ = SNRequest::requestWithDelegate(this);
  request_->call("social.intl.getTranslations", {{"locale", *mapped}});
  return true;
}

bool SNTranslationsLoader::getTranslationFor(const std::string& native, const std::string& description,
                                             std::string& out, SNError* raised) const {
  // A table from an earlier load is still held during a new one, but is not read until loading has
  // succeeded again.
  if (state_ != State::kLoaded) {
    if (raised)
      *raised = raise("TranslationsNotLoadedException",
                      "Translations have not been loaded yet. See      loadTranslations:, "
                      "loadTranslationsForLocale:, and your      SNTranslationsLoaderDelegate implementation.");
    return false;
  }
  // The key must be built just as in requestDidLoad(). A missing translation gives back the native
  // text and still counts as success.
  auto it = table_.find(native + " " + description);
  out = it == table_.end() ? native : it->second;
  return true;
}

bool SNTranslationsLoader::stringWithString(const std::string* native, const std::string* comment,
                                            std::string& out, SNError* raised) const {
  if (!native || !comment) {
    if (raised) *raised = raise("NilArgumentException", "Key or comment was null.");
    return false;
  }
  return getTranslationFor(*native, *comment, out, raised);
}

void SNTranslationsLoader::requestDidLoad(SNRequest&, const SNValue& result) {
  request_.reset();
  // The answer may be the object itself or a list that holds it first.
  const SNValue* first = result.isArray() && !result.items.empty() ? &result.items.front() : &result;
  std::map<std::string, std::string> table;
  if (const SNValue* strings = first->find("strings"); strings && strings->isArray()) {
    for (const SNValue& entry : strings->items) {
      const std::string native = entry.textOf("native_string");
      const SNValue* translations = entry.find("translations");
      if (!translations || !translations->isArray()) continue;
      for (const SNValue& item : translations->items)
        table[native + " " + item.textOf("description")] = item.textOf("translation");
    }
  }
  // The new table replaces the old one whole. An answer without a "strings" list still ends as
  // loaded, with an empty table, so lookups return the native text.
  table_ = std::move(table);
  state_ = State::kLoaded;
  // Told last, when the state already allows lookups from within the callback.
  if (delegate_) delegate_->translationsDidLoad();
}

void SNTranslationsLoader::requestDidFailWithError(SNRequest&, const SNError& error) {
  request_.reset();
  state_ = State::kNone;
  if (delegate_) delegate_->translationsDidFailWithError(error);
}

// The two values get no quotes here, so SNJsonString() has to supply them. An empty map gives
// "[]".
std::string SNNativeStringUploader::nativeStringsText(const std::map<std::string, std::string>& strings) {
  std::string text = "[";
  bool first = true;
  for (const auto& [native, description] : strings) {
    if (!first) text += ", ";
    first = false;
    text += "{\"text\" : " + SNJsonString(native) + ", \"description\" : " + SNJsonString(description) + "}";
  }
  return text + "]";
}

// Returns 0 on success and -1 otherwise. Only a null dictionary fills raised, and only a failed
// upload fills error.
int SNNativeStringUploader::uploadStringSet(const std::map<std::string, std::string>* strings, SNError* error,
                                            SNError* raised) {
  if (!strings) {
    if (raised) *raised = raise("NilDictionaryException", "dictionary was nil.");
    return -1;
  }
  SNUploadResultReceiver receiver;
  const int result = receiver.requestWithParams({{"native_strings", nativeStringsText(*strings)}});
  if (result != 0 && error) *error = receiver.uploadError();
  return result;
}

int SNUploadResultReceiver::requestWithParams(const SNParams& params) {
  auto request = SNRequest::requestWithDelegate(this);
  request->call("social.intl.uploadNativeStrings", params);
  if (!turnSourcesUntil([this] { return done_; }, SNRequest::kTimeoutSeconds + 5)) {
    // The receiver sits on the stack of uploadStringSet(), so the request must forget it before it
    // is cancelled and the receiver goes away.
    request->setDelegate(nullptr);
    request->cancel();
    uploadError_ = SNError{"NSURLErrorDomain", standin::kURLErrorTimedOut, "no answer", SNValue()};
    return -1;
  }
  return uploadResult_;
}

void SNUploadResultReceiver::requestDidLoad(SNRequest&, const SNValue&) {
  // An answer that loads counts as success; its content is not looked at.
  uploadResult_ = 0;
  done_ = true;
}

void SNUploadResultReceiver::requestDidFailWithError(SNRequest&, const SNError& error) {
  uploadError_ = error;
  uploadResult_ = -1;
  done_ = true;
}

}  // namespace social
