/*
 * Reads a text buffer as a run of elements, one for each ReadElement call, and checks that end
 * tags match their starts. ReadElement is a character loop whose state is the element's kind plus
 * a few flags; comments and instructions are handled first, then quotes, then tags and words. The
 * open elements form an XMLSection, a chain of shared nodes, so an element keeps its path cheaply
 * after the parser moves on. The first failure sticks, and later reads return false until the
 * parser is opened again or reset.
 */
#include "framework/xml_parser.h"

#include <cstdint>
#include <limits>

#include "platform/kd_file.h"
#include "standin/log_text.h"

namespace {

bool IsWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool EndsWith(const std::string& text, const char* tail, size_t length) {
  // The size test comes first, as the start offset would wrap around for a shorter text.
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
    // Decoding is a single pass: the output is not looked at again, so &amp;lt; becomes &lt; and
    // not a bare bracket.
    i = semicolon + 1;
  }
  return out;
}

}  // namespace

// One open element: its name (which may itself hold a "/") below its parent.
// `length` is the size of the joined path; a chain whose joined path is empty
// is represented by no node at all.
struct XMLSection::Node {
  // The length counts one "/" between parent and name: below "a/b" (3), the name "cd" gives 3 + 1
  // + 2 = 6, the size of "a/b/cd".
  Node(std::string nodeName, std::shared_ptr<const Node> parentNode)
      : name(std::move(nodeName)),
        parent(std::move(parentNode)),
        length((parent ? parent->length + 1 : 0) + name.size()),
        depth((parent ? parent->depth : 0) + 1) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Unlinks the chain iteratively: a deep document must not recurse once per level.
  ~Node() {
    // Each step takes the parent out of a node before letting go of it, so that node's own
    // destructor finds nothing to unlink. The loop stops at the first node that another section
    // still shares.
    std::shared_ptr<const Node> next = std::move(parent);
    while (next && next.use_count() == 1) next = std::move(next->parent);
  }

  // Order matters: length and depth are initialised from name and parent, so they must stay
  // declared after them.
  std::string name;
  // Mutable because nodes are held as const, yet the destructor has to move the link out of them.
  mutable std::shared_ptr<const Node> parent;
  size_t length;
  size_t depth;
  // The joined path, built on the first str() call and kept, since name and length do not change
  // afterwards.
  mutable std::string joined;
  mutable bool built = false;
};

size_t XMLSection::size() const {
  return node_ ? node_->length : 0;
}

size_t XMLSection::depth() const {
  return node_ ? node_->depth : 0;
}

const std::string& XMLSection::str() const {
  static const std::string kEmpty;
  if (!node_) return kEmpty;
  if (!node_->built) {
    std::string& out = node_->joined;
    // Filled with slashes first, so only the names need writing, from the last one back. For
    // "a/b/cd", "cd" goes to offset 4, "b" to 2 and "a" to 0.
    out.assign(node_->length, '/');
    size_t end = node_->length;
    for (const Node* node = node_.get(); node; node = node->parent.get()) {
      end -= node->name.size();
      out.replace(end, node->name.size(), node->name);
      if (end > 0) --end;  // the "/" before this name
    }
    node_->built = true;
  }
  return node_->joined;
}

// Compares from the last name backwards, without building the joined path. Equal sizes are checked
// first, which keeps the offsets from running below zero. No node equals the empty text.
bool operator==(const XMLSection& section, std::string_view text) {
  if (section.size() != text.size()) return false;
  size_t end = text.size();
  for (const XMLSection::Node* node = section.node_.get(); node; node = node->parent.get()) {
    end -= node->name.size();
    if (text.compare(end, node->name.size(), node->name) != 0) return false;
    if (end > 0 && text[--end] != '/') return false;
  }
  return true;
}

XMLSection XMLSection::Push(const std::string& name) const {
  std::shared_ptr<const Node> parent = empty() ? nullptr : node_;
  // Keeps the rule that an empty path has no node. An empty name below a parent does get one, and
  // adds just the "/".
  if (!parent && name.empty()) return XMLSection();
  // The new node points at the old chain instead of copying it, so the section pushed onto stays
  // valid.
  return XMLSection(std::make_shared<const Node>(name, std::move(parent)));
}

std::string_view XMLSection::Last() const {
  if (!node_) return {};
  std::string_view name = node_->name;
  size_t slash = name.rfind('/');
  // The view points into the node, so it must not outlive the sections that hold that node.
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

XMLSection XMLSection::Pop() const {
  if (!node_) return XMLSection();
  size_t slash = node_->name.rfind('/');
  // The common case drops one node. Otherwise "b/c" below "a" is replaced by a new node "b",
  // giving "a/b".
  if (slash == std::string::npos) return XMLSection(node_->parent);
  // A name that held a "/" keeps the part before it, as the joined path would.
  return XMLSection(node_->parent).Push(node_->name.substr(0, slash));
}

namespace {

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

// Clears the document and its state. maxDepth_ and allowComments_ are not touched, so these
// settings outlast an opening.
void XMLParser::Reset() {
  buffer_.clear();
  position_ = 0;
  fileName_.clear();
  section_ = XMLSection();
  lineNumber_ = 1;
  hasFailed_ = false;
  opened_ = false;
  endedCleanly_ = false;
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
  // Read to the end rather than trust a size asked beforehand, but never
  // past what a content file may hold.
  const KDint read = fileReadAtMost(file, kMaxFileBytes, &buffer_);
  // Closed before the result is judged, so the early returns below need not do it.
  kdFclose(file);
  fileName_ = fileName;
  if (read == KD_EFBIG) {
    // Opened, but it reads as no element: its reader tells it as any other
    // file that does not parse.
    opened_ = true;
    // Makes the first ReadElement return false, although this call returns true.
    hasFailed_ = true;
    errorText_ = kContentTextTooLarge;
    return true;
  }
  if (read != 0) {
    // Drops what was read so far, along with the file name.
    Reset();
    lineNumber_ = 0;
    hasFailed_ = true;
    opened_ = true;
    errorText_ = "Unable to read file " + fileName;
    return false;
  }
  opened_ = true;
  return true;
}

bool XMLParser::OpenMemory(const std::string& fileName, const void* bytes, size_t size) {
  Reset();
  // A null pointer is accepted with size 0, which opens an empty document.
  if (size > std::numeric_limits<uint32_t>::max() || (bytes == nullptr && size != 0)) {
    lineNumber_ = 0;
    hasFailed_ = true;
    errorText_ = "Unable to open file " + fileName;
    return false;
  }
  const char* data = static_cast<const char*>(bytes);
  // A copy, so the caller may free its bytes afterwards.
  buffer_.assign(data, data + size);
  fileName_ = fileName;
  return true;
}

bool XMLParser::AddAttribute(XMLElement& element, const std::string& name, const std::string& value) {
  // A repeated name overwrites the earlier value; the result tells whether the name was new.
  auto [where, inserted] = element.attributes.insert_or_assign(name, value);
  (void)where;
  return inserted;
}

int XMLParser::ReadChar() {
  if (!pushBack_.empty()) {
    // Through unsigned char, so bytes from 128 up stay positive and -1 can only mean the end.
    unsigned char c = static_cast<unsigned char>(pushBack_.back());
    pushBack_.pop_back();
    return c;
  }
  if (position_ >= buffer_.size()) return -1;
  unsigned char c = static_cast<unsigned char>(buffer_[position_++]);
  // Counted only when taken from the buffer; a pushed back character does not pass here again.
  if (c == '\n') ++lineNumber_;
  return c;
}

bool XMLParser::Fail(const std::string& text) {
  // Keeps the first message, which belongs to the failure that stopped the reading.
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
  std::string_view last = section_.Last();
  // The view into section_ is used up here, before the next line replaces the section.
  if (last != name) return Fail("End '" + name + "' Doesn't Match Start '" + std::string(last) + "'");
  section_ = section_.Pop();
  return true;
}

bool XMLParser::ReadElement(XMLElement& element) {
  element.kind = XMLElement::kNone;
  // Taken before any change to the section: a start tag carries the path of its parents, an end
  // tag one that still includes the element it closes.
  element.section = section_;
  element.value.clear();
  element.instruction.clear();
  element.attributes.clear();
  if (hasFailed_) return false;

  // A self-closing tag is told as two elements. Its end comes from this call, which reads no
  // character.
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
    // Judged on the raw value: a closing slash inside quotes belongs to the value, an unquoted one
    // ends the tag.
    lastAddedSlash = !attribute.value.empty() && attribute.value.back() == '/' && !attribute.lastCharQuoted;
    AddAttribute(element, DecodeEntities(attribute.name), value);
    attribute = PendingAttribute();
  };
  auto attributeChar = [&](char c, bool isQuoted) {
    // Only the first unquoted "=" separates name from value, so a=b=c has the value "b=c".
    // Dropping the blank lets "a = b" read as one attribute.
    if (!isQuoted && c == '=' && !attribute.afterEquals) {
      attribute.afterEquals = true;
      blank = false;
      return;
    }
    if (blank) {
      blank = false;
      // A blank ends the attribute if it has no "=" or already has a value. So "a b=1" gives an
      // empty a and then b, while a blank right after "=" is skipped.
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
      // The end is clean only between elements; white space before it leaves the kind at none.
      if (kind == XMLElement::kNone) {
        endedCleanly_ = true;
        return false;
      }
      return Fail(kUnexpectedEndOfFile);
    }
    char ch = static_cast<char>(c);

    // Comes before the quote handling, so quotes and brackets in a comment are plain content.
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
      // The first white space splits target from content: in <?xml version="1.0"?> the value is
      // "xml" and the rest goes to the instruction. Only the target has its entities decoded.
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
      // Records an empty pair of quotes. Without it, a="" followed by b would look like an a still
      // waiting for its value.
      if (!quoted && kind == XMLElement::kStart && nameDone && attribute.afterEquals)
        attribute.valueQuoted = true;
      continue;
    }
    // Inside quotes brackets and white space are content. The blanks pass as ordinary characters
    // and are not merged.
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
        // The bracket ends the text but belongs to the next tag, so the next call reads it again.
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
      // White space straight after "<" does not end the name, which has not begun yet.
      if (kind == XMLElement::kStart && !nameDone && !element.value.empty()) nameDone = true;
      continue;
    }
    // White space is dealt with above, so this catches the other control characters. Quoted text,
    // comments and instructions do not get this far.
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
          // By now "!-" has been collected as a name, so it is cleared for the comment's own text.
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
    // The slash arrives in one of three places: alone after a blank, as in <a b=1 />, where it is
    // pending as a name; at the end of an unquoted value, as in <a b=1/>; or at the end of the
    // element name, as in <a/>.
    if (attribute.name == "/" && !attribute.afterEquals) {
      selfClosing = true;
    } else {
      // Copied first, because flushAttribute empties the pending attribute and the name is needed
      // to find the stored value.
      std::string name = DecodeEntities(attribute.name);
      flushAttribute();
      if (lastAddedSlash) {
        std::string& value = element.attributes[name];
        // The value was stored with its slash, so "1/" is cut to "1" here.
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
  // Checked after decoding, on the name that the section and the reader will get.
  if (!standin::isUtf8(element.value)) return Fail(kContentNameNotUtf8);
  for (const auto& [name, value] : element.attributes) {
    if (!standin::isUtf8(name)) return Fail(kContentNameNotUtf8);
  }
  // Tested before the push: with a limit of 2, a third nested element fails, a self-closing one
  // included. Zero means no limit.
  if (maxDepth_ != 0 && section_.depth() >= maxDepth_) return Fail("Elements Nested Too Deeply");
  if (selfClosing) {
    owesEndTag_ = true;
    owedEndTag_ = element.value;
  }
  // Also done for a self-closing tag, as the owed end tag will look for its name in the section.
  section_ = section_.Push(element.value);
  return true;
}
