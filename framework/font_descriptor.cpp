/*
 * Cuts descriptor text into commands and turns their values into strings, lists and numbers. Each
 * command is parsed and handed to HandleCommand before the next one is cut, so a define stored by
 * one is there for those after it, and a false result stops the load. Tokenize builds a tree whose
 * values keep their quotes; the conversion methods then look up names and strip quotes while they
 * copy. currentLine and currentLineNum describe the command at hand, for error reports.
 */
#include "framework/font_descriptor.h"

#include <algorithm>
#include <cctype>

#include "framework/content_limits.h"
#include "framework/string_utils.h"
#include "platform/kd_file.h"

namespace Stage {

ListDataElement::~ListDataElement() {
  Clear();
}

// Deleting a child list runs its destructor, which calls Clear again, so the whole subtree goes
// with it.
void ListDataElement::Clear() {
  for (DataElement* child : children) delete child;
  children.clear();
}

// The caller owns the copy, which shares no element with the source.
DataElement* ListDataElement::Duplicate() const {
  auto* copy = new ListDataElement();
  copy->children.reserve(children.size());
  for (const DataElement* child : children) copy->children.push_back(child->Duplicate());
  return copy;
}

DescParser::~DescParser() = default;

// A load clears the message but not errorCount, so compare the count before and after a
// conversion, not with 0.
bool DescParser::Error(const std::string& message) {
  error = message;
  ++errorCount;
  return false;
}

// Line number 0 means no command text is held. The report has to be made while the command runs,
// because RunCommand clears both fields right after it.
std::string DescParser::LineReport(const std::string& header, const std::string& message) const {
  std::string report = header + message;
  if (currentLineNum != 0) {
    report += " on Line " + std::to_string(currentLineNum) + ":\r\n\r\n" + currentLine;
  }
  return report;
}

DataElement* DescParser::GetDefine(const std::string& name) {
  auto it = defines.find(StringToUpper(name));
  return it == defines.end() ? nullptr : it->second.get();
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool DescParser::LoadDescriptor(const std::string& fileName) {
  KDFile* file = kdFopen(fileName.c_str(), "rb");
  if (file == nullptr) return false;
  std::string text;
  const KDint read = fileReadAtMost(file, kMaxContentTextBytes, &text);
  kdFclose(file);
  if (read == KD_EFBIG) return Error(kContentTextTooLarge);
  return read == 0 && LoadDescriptorText(text);
}

// Quotes and escapes are tracked here just to tell whether a separator counts; the marks stay in
// the text for Tokenize to interpret.
bool DescParser::LoadDescriptorText(const std::string& text) {
  error.clear();
  currentLineNum = 0;
  currentLine.clear();
  int newlines = 0;
  bool atLineStart = true;
  bool lineHadBlank = false;
  bool inComment = false;
  bool inSingle = false;
  bool inDouble = false;
  bool escapePending = false;

  auto append = [&](char c) {
    if (currentLine.empty()) currentLineNum = newlines + 1;
    currentLine.push_back(c);
  };
  auto endCommand = [&]() {
    inSingle = inDouble = escapePending = false;
    return RunCommand();
  };

  for (char c : text) {
    // Dropped inside quotes too, so CRLF and LF files give the same commands.
    if (c == '\r') continue;
    if (inComment) {
      if (c == '\n') {
        inComment = false;
        atLineStart = true;
        lineHadBlank = false;
        ++newlines;
      }
      continue;
    }
    // Leading blanks and empty lines do not enter the command text. A '#' opens a comment only
    // here, at a line start or after a ';', and is an ordinary character elsewhere.
    if (atLineStart) {
      if (IsBlank(c)) {
        lineHadBlank = true;
        continue;
      }
      if (c == '\n') {
        ++newlines;
        lineHadBlank = false;
        continue;
      }
      if (c == '#') {
        inComment = true;
        continue;
      }
      atLineStart = false;
      // With bit 1 set, a line starting in its first column ends the command before it, while an
      // indented line continues it. The current character then goes on to start the new command.
      if ((cmdSepFlags & 2) != 0 && !lineHadBlank && !currentLine.empty() && !inSingle && !inDouble) {
        if (!endCommand()) return false;
      }
    }
    if (escapePending) {
      escapePending = false;
      // Both characters are kept because Tokenize needs the escape as well. An escaped quote skips
      // the toggling below.
      append('\\');
      append(c);
      if (c == '\n') {
        ++newlines;
        atLineStart = true;
        lineHadBlank = false;
      }
      continue;
    }
    if (c == '\\' && (inSingle || inDouble)) {
      escapePending = true;
      continue;
    }
    if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (c == '"' && !inSingle) {
      inDouble = !inDouble;
    } else if (c == ';' && !inSingle && !inDouble && (cmdSepFlags & 1) != 0) {
      if (!endCommand()) return false;
      atLineStart = true;
      lineHadBlank = true;  // the rest of this line is not a line start of its own
      continue;
    }
    append(c);
    if (c == '\n') {
      ++newlines;
      atLineStart = true;
      lineHadBlank = false;
    }
  }
  if (escapePending) append('\\');
  // The last command needs no separator after it.
  return endCommand();
}

bool DescParser::RunCommand() {
  if (currentLine.empty()) return true;
  // The text is cleared only after the handler returns, so that LineReport can still quote it.
  bool ok = ParseCommand(currentLine);
  currentLine.clear();
  currentLineNum = 0;
  return ok;
}

// The tree is freed on return, so a handler that keeps a value needs its own copy. Text of
// separators alone, such as a single comma, counts as no command and succeeds.
bool DescParser::ParseCommand(const std::string& text) {
  ListDataElement params;
  size_t pos = 0;
  if (!Tokenize(text, &pos, &params, 0)) return false;
  if (params.children.empty()) return true;
  if (params.children.front()->isList) return Error("Missing Command");
  return HandleCommand(&params);
}

// Reads one nesting level. The recursive calls share pos, so the outer level resumes right behind
// the ')'. Elements join target as soon as they are created, so a failure part way leaks nothing.
bool DescParser::Tokenize(const std::string& text, size_t* pos, ListDataElement* target, int depth) {
  const bool nested = depth > 0;
  SingleDataElement* token = nullptr;
  bool inSingle = false;
  bool inDouble = false;
  auto add = [&](char c) {
    if (token == nullptr) {
      token = new SingleDataElement();
      target->children.push_back(token);
    }
    token->value.push_back(c);
  };
  while (*pos < text.size()) {
    char c = text[(*pos)++];
    if (c == '\\') {
      // The backslash goes and the next character loses its meaning: outside quotes, a\,b is one
      // value, a,b.
      if (*pos < text.size()) add(text[(*pos)++]);
      continue;
    }
    if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
      add(c);
      continue;
    }
    if (c == '"' && !inSingle) {
      inDouble = !inDouble;
      add(c);
      continue;
    }
    if (inSingle || inDouble) {
      add(c);
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case ',':
      case '\n':
        token = nullptr;
        break;
      case '(': {
        // A list must stand apart from the word before it: "a (1)" passes, "a(1)" fails.
        if (token != nullptr) return Error("Unexpected List Start");
        if (depth + 1 > kMaxListDepth) return Error(kTooDeepMessage);
        auto* list = new ListDataElement();
        target->children.push_back(list);
        if (!Tokenize(text, pos, list, depth + 1)) return false;
        break;
      }
      case ')':
        if (!nested) return Error("Unexpected List End");
        return true;
      default:
        add(c);
    }
  }
  // Checked before the list, since an open quote also swallows the ')' that would have closed it.
  if (inSingle) return Error("Unterminated Single Quotes");
  if (inDouble) return Error("Unterminated Double Quotes");
  if (nested) return Error("Unterminated List");
  return true;
}

// Each run of the opening quote character loses its first and keeps the rest, so 'it''s' becomes
// it's. A value that does not begin with a quote is returned unchanged.
std::string DescParser::Unquote(const std::string& value) {
  if (value.empty() || (value[0] != '\'' && value[0] != '"')) return value;
  const char quote = value[0];
  std::string out;
  bool inRun = false;
  for (char c : value) {
    if (c == quote) {
      if (inRun) out.push_back(c);
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  return out;
}

// The first character alone decides: -5 and 2x are immediate, x2 is a name.
bool DescParser::IsImmediate(const std::string& value) {
  if (value.empty()) return false;
  const char c = value[0];
  return c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '\'' || c == '"';
}

// Lookup goes one step: names inside a define are copied, not looked up again. With A defined as
// (1, 3), the source (A, 2) gives ((1, 3), 2), so the result can be deeper than the source. On
// failure out still owns what was added so far.
bool DescParser::SubstituteDefines(const ListDataElement* source, ListDataElement* out) {
  for (const DataElement* child : source->children) {
    if (child->isList) {
      auto* nested = new ListDataElement();
      out->children.push_back(nested);
      if (!SubstituteDefines(static_cast<const ListDataElement*>(child), nested)) return false;
      continue;
    }
    const std::string& value = static_cast<const SingleDataElement*>(child)->value;
    if (value.empty()) continue;
    if (value[0] == '\'' || value[0] == '"') {
      out->children.push_back(new SingleDataElement(Unquote(value)));
    } else if (IsImmediate(value)) {
      out->children.push_back(new SingleDataElement(value));
    } else {
      DataElement* define = GetDefine(value);
      if (define == nullptr) return Error("Unable to Dereference \"" + value + "\"");
      out->children.push_back(define->Duplicate());
    }
  }
  return true;
}

// A word that names no define stands for itself here, whereas SubstituteDefines reports it. A
// list, written out or behind a define, fails without a report.
bool DescParser::DataToString(const DataElement* node, std::string* out) {
  out->clear();
  if (node == nullptr || node->isList) return false;
  std::string value = static_cast<const SingleDataElement*>(node)->value;
  if (const DataElement* define = GetDefine(value)) {
    if (define->isList) return false;
    value = static_cast<const SingleDataElement*>(define)->value;
  }
  *out = Unquote(value);
  return true;
}

// A written list has its names substituted; a name has to refer to a list define, whose children
// are copied as stored.
bool DescParser::DataToList(const DataElement* node, ListDataElement* out) {
  out->Clear();
  if (node == nullptr) return false;
  if (node->isList) return SubstituteDefines(static_cast<const ListDataElement*>(node), out);
  const DataElement* define = GetDefine(static_cast<const SingleDataElement*>(node)->value);
  if (define == nullptr || !define->isList) return false;
  for (const DataElement* child : static_cast<const ListDataElement*>(define)->children) {
    out->children.push_back(child->Duplicate());
  }
  return true;
}

bool DescParser::DataToStringVector(const DataElement* node, std::vector<std::string>* out) {
  out->clear();
  if (node == nullptr) return false;
  if (!node->isList) {
    const std::string& name = static_cast<const SingleDataElement*>(node)->value;
    // Reported here because DataToList fails silently on an unknown name.
    if (GetDefine(name) == nullptr) return Error("Unable to Dereference \"" + name + "\"");
  }
  ListDataElement list;
  if (!DataToList(node, &list)) return false;
  for (const DataElement* child : list.children) {
    if (child->isList) {
      out->clear();
      return false;
    }
    out->push_back(static_cast<const SingleDataElement*>(child)->value);
  }
  return true;
}

// One text that StringToInt turns down empties the whole result. That failure is not reported, so
// the caller has to do it.
bool DescParser::DataToIntVector(const DataElement* node, std::vector<int>* out) {
  out->clear();
  std::vector<std::string> texts;
  if (!DataToStringVector(node, &texts)) return false;
  for (const std::string& text : texts) {
    int value = 0;
    if (!StringToInt(text, &value)) {
      out->clear();
      return false;
    }
    out->push_back(value);
  }
  return true;
}

bool DescParser::DataToDoubleVector(const DataElement* node, std::vector<double>* out) {
  out->clear();
  std::vector<std::string> texts;
  if (!DataToStringVector(node, &texts)) return false;
  for (const std::string& text : texts) {
    double value = 0;
    if (!StringToDouble(text, &value)) {
      out->clear();
      return false;
    }
    out->push_back(value);
  }
  return true;
}

// A single value counts 0, () counts 1 and (1, (2)) counts 2.
int DescParser::ListDepth(const DataElement* node) {
  if (node == nullptr || !node->isList) return 0;
  int deepest = 0;
  for (const DataElement* child : static_cast<const ListDataElement*>(node)->children) {
    deepest = std::max(deepest, ListDepth(child));
  }
  return deepest + 1;
}

std::string DescParser::DataElementToString(const DataElement* node) {
  if (node == nullptr) return "";
  if (!node->isList) return static_cast<const SingleDataElement*>(node)->value;
  std::string out = "(";
  const auto& children = static_cast<const ListDataElement*>(node)->children;
  for (size_t i = 0; i < children.size(); ++i) {
    if (i > 0) out += ", ";
    out += DataElementToString(children[i]);
  }
  return out + ")";
}

}  // namespace Stage
