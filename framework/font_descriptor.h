// The font descriptor language: a file of commands, each a name followed by
// words, quoted strings, numbers or parenthesised lists, with named values
// ("defines") that later commands refer to. The parser splits the file into
// commands, turns each into a tree of value nodes and hands it to the
// command handler of a derived class.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Stage {

class DataElement {
 public:
  virtual ~DataElement() = default;
  // A deep copy.
  virtual DataElement* Duplicate() const = 0;

  bool isList = false;
};

class SingleDataElement : public DataElement {
 public:
  SingleDataElement() { isList = false; }
  explicit SingleDataElement(std::string text) : value(std::move(text)) { isList = false; }
  DataElement* Duplicate() const override { return new SingleDataElement(value); }

  std::string value;  // as written, quotes included
};

class ListDataElement : public DataElement {
 public:
  ListDataElement() { isList = true; }
  ListDataElement(const ListDataElement&) = delete;
  ListDataElement& operator=(const ListDataElement&) = delete;
  ~ListDataElement() override;
  DataElement* Duplicate() const override;
  void Clear();

  std::vector<DataElement*> children;  // owned
};

class DescParser {
 public:
  DescParser() = default;
  DescParser(const DescParser&) = delete;
  DescParser& operator=(const DescParser&) = delete;
  virtual ~DescParser();

  // Stores the message; always false, so handlers can return its result.
  virtual bool Error(const std::string& message);
  // The report a font shows for an error: the header, the message and, while a
  // command is being read, its line number and text.
  std::string LineReport(const std::string& header, const std::string& message) const;
  // The define of that name (any case), or null.
  virtual DataElement* GetDefine(const std::string& name);
  // Runs one command; the list's first element is the command name.
  virtual bool HandleCommand(ListDataElement* params) = 0;

  // Reads and runs the whole file; false when it cannot be opened or read
  // (nothing reported then), when it is larger than a descriptor may be
  // (kContentTextTooLarge, reported) or when a command fails.
  bool LoadDescriptor(const std::string& fileName);
  // The same over text already in memory.
  bool LoadDescriptorText(const std::string& text);

  bool DataToString(const DataElement* node, std::string* out);
  bool DataToList(const DataElement* node, ListDataElement* out);
  bool DataToStringVector(const DataElement* node, std::vector<std::string>* out);
  bool DataToIntVector(const DataElement* node, std::vector<int>* out);
  bool DataToDoubleVector(const DataElement* node, std::vector<double>* out);
  static std::string DataElementToString(const DataElement* node);

  // The value without its quotes (see the descriptor language's rules).
  static std::string Unquote(const std::string& value);
  // Lists inside lists, counting the outer one.
  static int ListDepth(const DataElement* node);
  // Deeper lists are refused so that a hostile file cannot exhaust the stack.
  static constexpr int kMaxListDepth = 256;
  static constexpr const char* kTooDeepMessage = "List Nested Too Deeply";

  // Numbers and quoted strings; everything else is a name.
  static bool IsImmediate(const std::string& value);

  int cmdSepFlags = 1;  // bit 0: ';' ends a command; bit 1: a non-blank line start does
  std::string error;
  int currentLineNum = 0;
  std::string currentLine;
  std::map<std::string, std::unique_ptr<DataElement>> defines;  // keyed by upper-case name

 protected:
  // Copies the list into out with defines substituted.
  bool SubstituteDefines(const ListDataElement* source, ListDataElement* out);
  void ClearDefines() { defines.clear(); }
  // Counts every report, so a handler can tell whether a conversion already spoke.
  int errorCount = 0;

 private:
  bool RunCommand();
  bool ParseCommand(const std::string& text);
  // depth 0 is the command itself.
  bool Tokenize(const std::string& text, size_t* pos, ListDataElement* target, int depth);
};

}  // namespace Stage
