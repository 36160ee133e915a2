#include "framework/xml_parser.h"

#include <cstdint>
#include <limits>

#include "platform/kd_file.h"

namespace {

constexpr char kUnexpectedEof[] = "Unexpected End of File";

bool IsWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool EndsWith(const std::string& text, const char* tail, size_t length) {
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// Replaces &name; by its character; unknown names leave a lone '&', and an
// '&' without a later ';' stays as it is.
std::string DecodeEntities(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string::npos) {
      out += text[i++];
      continue;
    }
    std::string name = text.substr(i + 1, semicolon - i - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name == "nbsp") {
      out += ' ';
    } else if (name == "cr") {
      out += '\n';
    } else {
      out += '&';
    }
    i = semicolon + 1;
  }
  return out;
}

// The attribute being read inside a start tag.
struct PendingAttribute {
  std::string name;
  std::string value;
  bool afterEquals = false;
  bool valueQuoted = false;     // a closed quote pair: present even when empty
  bool lastCharQuoted = false;  // the value's last character came from inside quotes

  bool Exists() const { return !name.empty() || afterEquals || valueQuoted; }
};

}  // namespace

XMLParser::~XMLParser() {
  Reset();
}

void XMLParser::Reset() {
  buffer_.clear();
  position_ = 0;
  fileName_.clear();
  section_.clear();
  lineNumber_ = 1;
  hasFailed_ = false;
  errorText_.clear();
  pushBack_.clear();
  owesEndTag_ = false;
  owedEndTag_.clear();
}

bool XMLParser::OpenFile(const std::string& fileName) {
  Reset();
  KDFile* file = kdFopen(fileName.c_str(), "rb");
  if (file == nullptr) {
    lineNumber_ = 0;
    hasFailed_ = true;
    errorText_ = "Unable to open file " + fileName;
    return false;
  }
  // Read to the end rather than trust a size asked beforehand.
  char chunk[16384];
  bool tooLarge = false;
  for (;;) {
    KDsize count = kdFread(chunk, 1, sizeof chunk, file);
    if (count == 0) break;
    if (buffer_.size() + count > std::numeric_limits<uint32_t>::max()) {
      tooLarge = true;
      break;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + count);
  }
  kdFclose(file);
  if (tooLarge) {
    Reset();
    lineNumber_ = 0;
    hasFailed_ = true;
    errorText_ = "Unable to open file " + fileName;
    return false;
  }
  fileName_ = fileName;
  return true;
}

bool XMLParser::OpenMemory(const std::string& fileName, const void* bytes, size_t size) {
  Reset();
  if (size > std::numeric_limits<uint32_t>::max() || (bytes == nullptr && size != 0)) {
    lineNumber_ = 0;
    hasFailed_ = true;
    errorText_ = "Unable to open file " + fileName;
    return false;
  }
  const char* data = static_cast<const char*>(bytes);
  buffer_.assign(data, data + size);
  fileName_ = fileName;
  return true;
}

bool XMLParser::AddAttribute(XMLElement& element, const std::string& name, const std::string& value) {
  auto [where, inserted] = element.attributes.insert_or_assign(name, value);
  (void)where;
  return inserted;
}

int XMLParser::ReadChar() {
  if (!pushBack_.empty()) {
    unsigned char c = static_cast<unsigned char>(pushBack_.back());
    pushBack_.pop_back();
    return c;
  }
  if (position_ >= buffer_.size()) return -1;
  unsigned char c = static_cast<unsigned char>(buffer_[position_++]);
  if (c == '\n') ++lineNumber_;
  return c;
}

bool XMLParser::Fail(const std::string& text) {
  if (!hasFailed_) errorText_ = text;
  hasFailed_ = true;
  return false;
}

bool XMLParser::NextElement(XMLElement& element) {
  for (;;) {
    if (!ReadElement(element)) return false;
    if (element.kind != XMLElement::kComment || allowComments_) return true;
  }
}

bool XMLParser::CloseSection(const std::string& name) {
  if (section_.empty()) return Fail("Unexpected End");
  size_t slash = section_.rfind('/');
  std::string last = slash == std::string::npos ? section_ : section_.substr(slash + 1);
  if (last != name) return Fail("End '" + name + "' Doesn't Match Start '" + last + "'");
  section_.erase(slash == std::string::npos ? 0 : slash);
  return true;
}

bool XMLParser::ReadElement(XMLElement& element) {
  element.kind = XMLElement::kNone;
  element.section = section_;
  element.value.clear();
  element.instruction.clear();
  element.attributes.clear();
  if (hasFailed_) return false;

  if (owesEndTag_) {
    owesEndTag_ = false;
    element.kind = XMLElement::kEnd;
    element.value = owedEndTag_;
    return CloseSection(element.value);
  }

  int32_t& kind = element.kind;
  bool quoted = false;
  bool blank = false;             // white space seen since the last word character
  bool nameDone = false;          // start tag: the name is complete, attributes follow
  bool instructionTarget = true;  // instruction: still reading the target
  bool lastAddedSlash = false;    // the attribute added last ends in an unquoted '/'
  PendingAttribute attribute;

  // Text and end-tag names: a run of white space becomes one blank, and
  // leading and trailing blanks are dropped.
  auto appendWord = [&](char c) {
    if (blank && !element.value.empty()) element.value += ' ';
    blank = false;
    element.value += c;
  };
  auto flushAttribute = [&]() {
    if (!attribute.Exists()) return;
    std::string value = DecodeEntities(attribute.value);
    lastAddedSlash = !attribute.value.empty() && attribute.value.back() == '/' && !attribute.lastCharQuoted;
    AddAttribute(element, DecodeEntities(attribute.name), value);
    attribute = PendingAttribute();
  };
  auto attributeChar = [&](char c, bool isQuoted) {
    if (!isQuoted && c == '=' && !attribute.afterEquals) {
      attribute.afterEquals = true;
      blank = false;
      return;
    }
    if (blank) {
      blank = false;
      bool hasValue = !attribute.value.empty() || attribute.valueQuoted;
      if (!attribute.name.empty() && (!attribute.afterEquals || hasValue)) flushAttribute();
    }
    if (!attribute.afterEquals) {
      attribute.name += c;
    } else {
      attribute.value += c;
      attribute.lastCharQuoted = isQuoted;
    }
  };

  for (;;) {
    int c = ReadChar();
    if (c < 0) {
      if (kind == XMLElement::kNone) return false;
      return Fail(kUnexpectedEof);
    }
    char ch = static_cast<char>(c);

    if (kind == XMLElement::kComment) {
      element.value += ch;
      if (EndsWith(element.value, "-->", 3)) {
        element.value.erase(element.value.size() - 3);
        element.value = DecodeEntities(element.value);
        return true;
      }
      continue;
    }
    if (kind == XMLElement::kInstruction) {
      if (instructionTarget && IsWhiteSpace(c)) {
        instructionTarget = false;
        continue;
      }
      std::string& receiver = instructionTarget ? element.value : element.instruction;
      receiver += ch;
      if (EndsWith(receiver, "?>", 2)) {
        receiver.erase(receiver.size() - 2);
        element.value = DecodeEntities(element.value);
        return true;
      }
      continue;
    }

    if (ch == '"') {
      if (kind == XMLElement::kNone) kind = XMLElement::kText;
      quoted = !quoted;
      if (!quoted && kind == XMLElement::kStart && nameDone && attribute.afterEquals)
        attribute.valueQuoted = true;
      continue;
    }
    if (quoted) {
      if (kind == XMLElement::kStart && nameDone) {
        attributeChar(ch, true);
      } else if (kind == XMLElement::kStart) {
        element.value += ch;
      } else {
        appendWord(ch);
      }
      continue;
    }

    if (ch == '<') {
      if (kind == XMLElement::kText) {
        pushBack_ += ch;
        element.value = DecodeEntities(element.value);
        return true;
      }
      if (kind != XMLElement::kNone) return Fail("Unexpected '<'");
      kind = XMLElement::kStart;
      continue;
    }
    if (ch == '>') {
      if (kind == XMLElement::kStart) break;
      if (kind == XMLElement::kEnd) {
        element.value = DecodeEntities(element.value);
        return CloseSection(element.value);
      }
      return Fail("Unexpected '>'");
    }
    if (IsWhiteSpace(c)) {
      blank = true;
      if (kind == XMLElement::kStart && !nameDone && !element.value.empty()) nameDone = true;
      continue;
    }
    if (c < 33) return Fail("Illegal Character");

    switch (kind) {
      case XMLElement::kNone:
        kind = XMLElement::kText;
        blank = false;
        element.value += ch;
        break;
      case XMLElement::kStart:
        if (nameDone) {
          attributeChar(ch, false);
        } else if (ch == '/' && element.value.empty()) {
          kind = XMLElement::kEnd;
          blank = false;
        } else if (ch == '?' && element.value.empty()) {
          kind = XMLElement::kInstruction;
        } else if (ch == '-' && element.value == "!-") {
          kind = XMLElement::kComment;
          element.value.clear();
        } else {
          blank = false;
          element.value += ch;
        }
        break;
      default:  // text and end-tag names
        appendWord(ch);
        break;
    }
  }

  // The end of a start tag.
  bool selfClosing = false;
  if (attribute.Exists()) {
    if (attribute.name == "/" && !attribute.afterEquals) {
      selfClosing = true;
    } else {
      std::string name = DecodeEntities(attribute.name);
      flushAttribute();
      if (lastAddedSlash) {
        std::string& value = element.attributes[name];
        if (!value.empty() && value.back() == '/') value.pop_back();
        selfClosing = true;
      }
    }
  }
  if (!element.value.empty() && element.value.back() == '/') {
    element.value.pop_back();
    selfClosing = true;
  }
  element.value = DecodeEntities(element.value);
  if (selfClosing) {
    owesEndTag_ = true;
    owedEndTag_ = element.value;
  }
  if (!section_.empty()) section_ += '/';
  section_ += element.value;
  return true;
}
