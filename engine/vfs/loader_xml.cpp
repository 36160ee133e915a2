/*
 * Turns an XML stream into an archive that is walked forward with a stack of frames. Parse reads
 * and checks the whole text, hands it to TinyXML and leaves the document frame's cursor on the
 * first element; an element frame's cursor likewise names the next child to visit. Entering pushes
 * a frame, LeaveNode pops it, and attribute and item frames are dropped by the next move.
 * PointValuesAt passes the chosen text to the value stream that callers read from. The first
 * failure is kept in error_ and makes later navigation return false.
 */
#include "engine/vfs/loader_xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "engine/vfs/paths.h"
#include "engine/vfs/xml_document_text.h"
#include "framework/content_limits.h"
#include "standin/log_text.h"

namespace VFS {

namespace {

// Documents are read whole into memory: a larger one is not read at all.
constexpr int64_t kMaxDocumentSize = static_cast<int64_t>(kMaxContentTextBytes);
// The document parser recurses once per level of elements, so a hostile file
// could exhaust the stack; documents nested deeper than this are refused
// before parsing (the loader itself follows only kMaxDepth levels).
constexpr int kMaxParseDepth = 256;

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Where the construct that starts at `at` ends (one past `terminator`), or
// npos when it never does.
size_t SkipPast(const std::string& text, size_t at, const char* terminator) {
  size_t found = text.find(terminator, at);
  return found == std::string::npos ? found : found + std::char_traits<char>::length(terminator);
}

bool StartsElement(unsigned char c) {
  return (c < 127 && std::isalpha(c)) || c == '_' || c >= 127;
}

// An upper bound of the element nesting the parser will recurse through:
// comments, character data, declarations and quoted attribute values hold no
// elements, and a start tag closed by "/>" opens no level.
bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    i = text.find('<', i);
    if (i == std::string::npos) break;
    if (StartsWith(text, i, "<!--")) {
      i = SkipPast(text, i + 4, "-->");
    } else if (StartsWith(text, i, "<![CDATA[")) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (StartsWith(text, i, "<!") || StartsWith(text, i, "<?")) {
      i = SkipPast(text, i + 2, ">");
    } else if (StartsWith(text, i, "</")) {
      if (depth > 0) --depth;
      i = SkipPast(text, i + 2, ">");
    } else if (i + 1 < text.size() && StartsElement(static_cast<unsigned char>(text[i + 1]))) {
      size_t j = i + 1;
      char quote = 0;
      for (; j < text.size(); ++j) {
        char c = text[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= text.size()) break;
      // The count rises only for a tag that stays open: "<a><b/><c>" gives 2. With a limit of 256
      // the 257th open level ends the scan. A '>' inside quotes did not stop the loop above, so
      // text[j] is the tag's real end.
      if (text[j - 1] != '/' && ++depth > limit) return false;
      i = j + 1;
    } else {
      ++i;
    }
  }
  return true;
}

// The first element, in document order, whose name or one of whose
// attributes' names holds bytes that are no UTF-8 (kContentNameNotUtf8).
const TiXmlElement* FirstNameNotUtf8(const TiXmlElement* element) {
  for (; element != nullptr; element = element->NextSiblingElement()) {
    if (!standin::isUtf8(element->ValueStr())) return element;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
      if (!standin::isUtf8(a->NameTStr())) return element;
    }
    if (const TiXmlElement* inside = FirstNameNotUtf8(element->FirstChildElement())) return inside;
  }
  return nullptr;
}

std::string TextOf(const TiXmlElement* element) {
  if (element == nullptr) return "";
  const TiXmlNode* child = element->FirstChild();
  // Only a first child that is text counts: "<a>x<b/></a>" gives "x", while "<a><b/>x</a>" gives
  // an empty string.
  if (child == nullptr || child->ToText() == nullptr) return "";
  return child->Value();
}

bool NameIs(const TiXmlElement* element, const char* name) {
  return PathCompare(element->Value(), name) == 0;
}

}  // namespace

LoaderTxt::LoaderTxt(const std::string& fileName) : IOArchive(fileName, true), values_(&input_) {}

void LoaderTxt::PointValuesAt(const std::string& text) {
  // str() leaves the state flags alone, so without clear() an end of text reached by the previous
  // value would make the next read fail.
  input_.clear();
  input_.str(text);
}

LoaderXml::LoaderXml(IStream* stream, const std::string& fileName)
    : LoaderTxt(fileName), fileName_(fileName), document_(std::make_unique<TiXmlDocument>()) {
  Parse(stream);
}

LoaderXml::LoaderXml(const std::string& fileName, IStream* stream) : LoaderXml(stream, fileName) {}

// Defined here because the unique_ptr needs the complete TiXmlDocument, which the header only
// declares.
LoaderXml::~LoaderXml() = default;

void LoaderXml::Parse(IStream* stream) {
  // The document frame has to exist before the first early return, since the other methods index
  // stack_[depth_ - 1]; its null cursor makes a failed archive look ended.
  depth_ = 1;
  stack_[0] = Frame{};
  if (stream == nullptr) {
    Fail("no stream");
    return;
  }
  int64_t length = stream->Length();
  if (length < 0) {
    // No length to be had: the name is no regular file (or is gone).
    Fail("cannot be read");
    return;
  }
  if (length > kMaxDocumentSize) {
    Fail(kContentTextTooLarge);
    return;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  // A read may give fewer bytes than Length promised; cutting the string keeps the zero filler out
  // of the checks below.
  bytes.resize(stream->Read(bytes.data(), bytes.size()));
  if (!NestingWithin(bytes, kMaxParseDepth)) {
    Fail("elements nested too deeply");
    return;
  }
  // XML allows no control character but tab, line feed and carriage return;
  // the library would take one (a flipped bit in a tag, say) as text and
  // read on without the element.
  const auto control = std::find_if(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // This also refuses a zero byte, at which the parser would stop as the end of its C string.
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
  });
  if (control != bytes.end()) {
    Fail("Illegal Character on line " + std::to_string(1 + std::count(bytes.begin(), control, '\n')));
    return;
  }
  const std::string text = XmlDocumentText(std::move(bytes));
  document_->Parse(text.data(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (document_->Error()) {
    Fail(document_->ErrorDesc() != nullptr ? document_->ErrorDesc() : "parse error");
    return;
  }
  if (const TiXmlElement* named = FirstNameNotUtf8(document_->FirstChildElement())) {
    Fail(std::string(kContentNameNotUtf8) + " on line " + std::to_string(named->Row()));
    return;
  }
  stack_[0].cursor = document_->FirstChildElement();
}

void LoaderXml::Fail(const std::string& error) {
  // The first cause is kept, and an empty message is replaced because HasFailed tests whether
  // error_ has text.
  if (error_.empty()) error_ = error.empty() ? "failed" : error;
}

void LoaderXml::DropTransient() {
  if (depth_ > 1 && stack_[depth_ - 1].kind >= kAttribute) --depth_;
}

const LoaderXml::Frame& LoaderXml::CurrentElementFrame() const {
  if (depth_ > 1 && stack_[depth_ - 1].kind >= kAttribute) return stack_[depth_ - 2];
  return stack_[depth_ - 1];
}

bool LoaderXml::Push(Frame frame) {
  bool transient = frame.kind >= kAttribute;
  // With kMaxDepth 32, elements are pushed while depth_ is below 32 and a transient frame while it
  // is below 33, so one attribute or item fits on top of the deepest element. Callers drop the old
  // transient first, so two never stack.
  if (depth_ >= (transient ? kMaxDepth + 1 : kMaxDepth)) {
    Fail("elements nested deeper than the loader can follow");
    return false;
  }
  stack_[depth_++] = std::move(frame);
  return true;
}

// A missing element still gets a frame, with no cursor and no text, so a false result from
// EnterNode or EnterNextNode needs its LeaveNode too; only a full stack pushes nothing.
bool LoaderXml::PushElement(const TiXmlElement* element, const char* name) {
  Frame frame;
  frame.kind = kElement;
  frame.element = element;
  frame.cursor = element != nullptr ? element->FirstChildElement() : nullptr;
  frame.text = TextOf(element);
  frame.name = name;
  return Push(std::move(frame)) && !HasFailed() && element != nullptr;
}

const char* LoaderXml::GetNodeName() const {
  return stack_[depth_ - 1].name.c_str();
}

bool LoaderXml::AtEnd() const {
  return CurrentElementFrame().cursor == nullptr;
}

bool LoaderXml::EnterNextNode() {
  DropTransient();
  Frame& top = stack_[depth_ - 1];
  const TiXmlElement* element = top.cursor;
  if (element != nullptr) top.cursor = element->NextSiblingElement();
  return PushElement(element, element != nullptr ? element->Value() : "");
}

bool LoaderXml::EnterNode(const char* name) {
  DropTransient();
  if (name == nullptr) name = "";
  Frame& top = stack_[depth_ - 1];
  const TiXmlElement* element = top.cursor;
  while (element != nullptr && !NameIs(element, name)) element = element->NextSiblingElement();
  // The search goes forward only. With children a, b, c, entering "b" leaves the cursor on c; a
  // name not found uses up the rest, and a later EnterNode here fails until Rewind.
  top.cursor = element != nullptr ? element->NextSiblingElement() : nullptr;
  return PushElement(element, name);
}

void LoaderXml::LeaveNode() {
  // An attribute or item on top is not a level of its own: one call removes it and the element
  // below it.
  DropTransient();
  if (depth_ > 1) --depth_;
}

bool LoaderXml::EnterAttribute(const char* name) {
  DropTransient();
  const TiXmlElement* element = stack_[depth_ - 1].element;
  const char* value = (element != nullptr && name != nullptr) ? element->Attribute(name) : nullptr;
  Frame frame;
  frame.kind = kAttribute;
  frame.element = value != nullptr ? element : nullptr;
  frame.cursor = frame.element;
  frame.text = value != nullptr ? value : "";
  frame.name = name != nullptr ? name : "";
  if (!Push(std::move(frame))) return false;
  PointValuesAt(stack_[depth_ - 1].text);
  return !HasFailed() && value != nullptr;
}

bool LoaderXml::SelectText() {
  const Frame& top = stack_[depth_ - 1];
  PointValuesAt(top.text);
  return !HasFailed() && top.element != nullptr;
}

bool LoaderXml::Rewind() {
  DropTransient();
  Frame& top = stack_[depth_ - 1];
  if (top.kind == kDocument) {
    top.cursor = HasFailed() ? nullptr : document_->FirstChildElement();
    return false;
  }
  top.cursor = top.element != nullptr ? top.element->FirstChildElement() : nullptr;
  top.text = TextOf(top.element);
  return !HasFailed() && top.element != nullptr;
}

bool LoaderXml::NextItem(const char* name) {
  DropTransient();
  Frame& top = stack_[depth_ - 1];
  // Each child becomes one item; name only labels the frame and is not compared. Once the children
  // are used up, or if there were none, the element's own text is selected and the result is still
  // true, so a list's end shows in AtEnd.
  if (top.cursor != nullptr) {
    const TiXmlElement* element = top.cursor;
    top.cursor = element->NextSiblingElement();
    Frame item;
    item.kind = kItem;
    item.element = element;
    item.cursor = element;
    item.text = TextOf(element);
    item.name = name != nullptr ? name : "";
    if (!Push(std::move(item))) return false;
  }
  const Frame& current = stack_[depth_ - 1];
  PointValuesAt(current.text);
  return !HasFailed() && current.element != nullptr;
}

}  // namespace VFS
