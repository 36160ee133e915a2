// A small pull reader for XML files: the whole file is read into memory and
// handed out one element per call (start tag, end tag, text, processing
// instruction or comment), with the path of open elements, a line count and
// the first error as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/content_limits.h"

// The path of open elements, names joined by "/". Elements share the parser's
// open-element chain rather than copying the path, so deep or long paths cost
// nothing per element until the joined text is asked for.
class XMLSection {
 public:
  XMLSection() = default;

  bool empty() const { return size() == 0; }
  size_t size() const;
  // How many elements are open (0 at the top level).
  size_t depth() const;
  // The joined path, built once per open element on first use.
  const std::string& str() const;
  operator const std::string&() const { return str(); }  // NOLINT: reads like the plain string it was
  friend bool operator==(const XMLSection& section, std::string_view text);

  // The path with one more element name appended.
  XMLSection Push(const std::string& name) const;
  // The part of the path after its last "/".
  std::string_view Last() const;
  // The path without its last component (and that component's "/").
  XMLSection Pop() const;

 private:
  struct Node;
  explicit XMLSection(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

struct XMLElement {
  enum Kind : int32_t { kNone = 0, kStart = 1, kEnd = 2, kText = 3, kInstruction = 4, kComment = 5 };

  int32_t kind = kNone;
  // The elements open when this one began, joined by "/".
  XMLSection section;
  // Tag name, text, instruction target or comment text.
  std::string value;
  // The rest of a processing instruction after its target.
  std::string instruction;
  std::map<std::string, std::string> attributes;
};

class XMLParser {
 public:
  // Start tags open at once beyond which a document is refused ("Elements
  // Nested Too Deeply"): no file the game reads nests nearly as deep, and a
  // reader that joins the path of each element would otherwise pay for every
  // level again at every level.
  static constexpr size_t kDefaultMaxDepth = 256;

  // The error of a file that ends inside a tag, comment or instruction.
  static constexpr char kUnexpectedEndOfFile[] = "Unexpected End of File";
  // The most of a file that is read: a larger one is opened in the failed
  // state with the error kContentTextTooLarge, unread.
  static constexpr size_t kMaxFileBytes = kMaxContentTextBytes;

  XMLParser() = default;
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;
  virtual ~XMLParser();

  // Reads the whole file through the platform's files and mounts; false
  // when it cannot be opened or read. A file larger than kMaxFileBytes is
  // opened (true) with the parser failed.
  bool OpenFile(const std::string& fileName);
  // Takes a document already in memory, named for error reports.
  bool OpenMemory(const std::string& fileName, const void* bytes, size_t size);

  // The next element; false at the end of the input (no error) or on an
  // error (HasFailed, with the error text and line kept).
  bool NextElement(XMLElement& element);
  // Inserts or replaces an attribute; true when the name was new.
  static bool AddAttribute(XMLElement& element, const std::string& name, const std::string& value);

  const std::string& GetFileName() const { return fileName_; }
  // OpenFile found the file, whether or not it could then be read: a false
  // OpenFile with this true is a file that is there but does not read.
  bool WasOpened() const { return opened_; }
  const std::string& GetErrorText() const { return errorText_; }
  int32_t GetLineNumber() const { return lineNumber_; }
  const std::string& GetSection() const { return section_.str(); }
  bool HasFailed() const { return hasFailed_; }
  // The input ended without an error but with elements still open (a file
  // cut at the end of a tag): NextElement answered false as at a proper end,
  // yet the document was not read whole.
  bool EndedInsideElement() const { return endedCleanly_ && !section_.empty(); }
  void SetAllowComments(bool allow) { allowComments_ = allow; }
  // 0: no limit.
  void SetMaxDepth(size_t depth) { maxDepth_ = depth; }
  bool GetAllowComments() const { return allowComments_; }

 private:
  void Reset();
  // The next byte, or -1 at the end of the input.
  int ReadChar();
  bool Fail(const std::string& text);
  bool ReadElement(XMLElement& element);
  bool CloseSection(const std::string& name);

  std::string fileName_;
  std::string errorText_;
  int32_t lineNumber_ = 0;
  std::string buffer_;
  uint32_t position_ = 0;
  bool hasFailed_ = false;
  bool opened_ = false;
  bool endedCleanly_ = false;  // NextElement found the end of the input between elements
  bool allowComments_ = false;
  size_t maxDepth_ = kDefaultMaxDepth;
  // Read again before the buffer, last pushed first.
  std::string pushBack_;
  XMLSection section_;
  // The end tag owed for a self-closing start tag, returned by the next call.
  bool owesEndTag_ = false;
  std::string owedEndTag_;
};
