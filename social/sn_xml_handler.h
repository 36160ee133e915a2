// Turns a REST answer (XML) into values: an element with the attribute
// list="true" becomes an array of its children, other elements with children
// dictionaries by child name, text-only elements their text, and empty ones
// null. Bounded: nesting deeper than kMaxDepth is a parse error.
#pragma once

#include <string>
#include <vector>

#include "social/sn_value.h"

namespace social {

class SNXMLHandler {
 public:
  static constexpr int kMaxDepth = 64;

  // False with `error` set when the text is not well-formed XML.
  bool parse(const std::string& data);
  const SNValue& rootObject() const { return rootObject_; }
  const std::string& rootName() const { return rootName_; }
  const SNError& parseError() const { return parseError_; }

  // The parser's events.
  void elementStart(const char* name, const char** attributes);
  void elementEnd();
  void characters(const char* text, int length);

 private:
  void flushCharacters();
  // The object of the element below the open one, a placeholder made a dictionary.
  SNValue& containerOfOpenElement();

  std::vector<SNValue> stack_;
  std::vector<std::string> nameStack_;
  SNValue rootObject_;
  std::string rootName_;
  std::string chars_;
  SNError parseError_;
  bool failed_ = false;
};

}  // namespace social
