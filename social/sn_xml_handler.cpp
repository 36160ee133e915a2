/*
 * Builds a tree of values from XML while expat reads it. The callbacks pass each event to the
 * handler, which keeps two parallel stacks, one of the open elements' values and one of their
 * names. Text gathers in a buffer that is flushed at the next start or end tag, and a finished
 * element moves into the one below it, or becomes the root. The first failure sets a flag that
 * makes later events do nothing.
 */
#include "social/sn_xml_handler.h"

#include <expat.h>

#include <cstring>

namespace social {
namespace {

const char* const kXMLErrorDomain = "NSXMLParserErrorDomain";

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
  static_cast<SNXMLHandler*>(user)->elementStart(name, attributes);
}
void XMLCALL onEnd(void* user, const XML_Char*) {
  static_cast<SNXMLHandler*>(user)->elementEnd();
}
void XMLCALL onCharacters(void* user, const XML_Char* text, int length) {
  static_cast<SNXMLHandler*>(user)->characters(text, length);
}

bool onlyBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

bool SNXMLHandler::parse(const std::string& data) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) {
    parseError_ = SNError{kXMLErrorDomain, 1, "out of memory", SNValue()};
    return false;
  }
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onCharacters);
  const bool parsed = XML_Parse(parser, data.data(), static_cast<int>(data.size()), XML_TRUE) == XML_STATUS_OK;
  // A depth failure has already stored its own error, which expat's must not replace.
  if (!parsed && !failed_) {
    parseError_ = SNError{kXMLErrorDomain, static_cast<long>(XML_GetErrorCode(parser)),
                          XML_ErrorString(XML_GetErrorCode(parser)), SNValue()};
    failed_ = true;
  }
  XML_ParserFree(parser);
  return !failed_;
}

void SNXMLHandler::elementStart(const char* name, const char** attributes) {
  if (failed_) return;
  // With 64 elements open, the 65th start tag fails here.
  if (static_cast<int>(stack_.size()) >= kMaxDepth) {
    parseError_ = SNError{kXMLErrorDomain, 2, "elements nested too deep", SNValue()};
    failed_ = true;
    return;
  }
  flushCharacters();
  bool list = false;
  // Expat passes names and values alternately, ended by a null name.
  for (const char** attribute = attributes; attribute && attribute[0]; attribute += 2) {
    if (std::strcmp(attribute[0], "list") == 0 && std::strcmp(attribute[1], "true") == 0) list = true;
  }
  stack_.push_back(list ? SNValue::array() : SNValue());
  nameStack_.emplace_back(name);
}

void SNXMLHandler::characters(const char* text, int length) {
  // Expat may deliver one run of text in several calls, so the pieces are joined.
  if (!failed_) chars_.append(text, static_cast<size_t>(length));
}

SNValue& SNXMLHandler::containerOfOpenElement() {
  SNValue& container = stack_[stack_.size() - 2];
  if (container.isNull()) container = SNValue::dictionary();
  return container;
}

void SNXMLHandler::flushCharacters() {
  std::string text;
  // The swap empties the buffer even when the text is then dropped as blank.
  text.swap(chars_);
  if (stack_.empty() || onlyBlank(text)) return;
  const bool inList = stack_.size() >= 2 && containerOfOpenElement().isArray();
  if (inList) {
    SNValue entry = SNValue::dictionary();
    // A list drops its children's names, so a text child keeps its own as a key: <a
    // list="true"><b>x</b></a> gives [{b: x}].
    entry.entries[nameStack_.back()] = SNValue::string(std::move(text));
    stack_.back() = std::move(entry);
  } else {
    stack_.back() = SNValue::string(std::move(text));
  }
}

void SNXMLHandler::elementEnd() {
  if (failed_ || stack_.empty()) return;
  flushCharacters();
  SNValue finished = std::move(stack_.back());
  std::string name = std::move(nameStack_.back());
  if (stack_.size() == 1) {
    stack_.pop_back();
    nameStack_.pop_back();
    rootObject_ = std::move(finished);
    rootName_ = std::move(name);
    return;
  }
  SNValue& container = containerOfOpenElement();
  if (container.isArray()) {
    container.items.push_back(std::move(finished));
  } else if (container.isDictionary()) {
    // Of siblings with the same name, the last one stays.
    container.entries[name] = std::move(finished);
  } else {
    // An element that held text and then an element: the text gives way.
    container = SNValue::dictionary();
    container.entries[name] = std::move(finished);
  }
  stack_.pop_back();
  nameStack_.pop_back();
}

}  // namespace social
