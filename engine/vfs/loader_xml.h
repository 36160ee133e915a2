// The loading archives: LoaderTxt owns the value stream over one text at a
// time; LoaderXml reads a whole XML document from a stream, parses it once,
// and walks its elements forward. A document that fails to parse, or that
// nests deeper than the frame stack, gives an archive whose every navigation
// returns false.
#pragma once

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "engine/vfs/archive.h"
#include "engine/vfs/stream.h"

class TiXmlDocument;
class TiXmlElement;

namespace VFS {

class LoaderTxt : public IOArchive {
 public:
  explicit LoaderTxt(const std::string& fileName);

  bool IsLoading() const override { return true; }
  bool IsBinary() const override { return false; }
  bool NextItem() override { return NextItem(nullptr); }
  using IOArchive::NextItem;
  ValueIOStream& GetValueStream() override { return values_; }

 protected:
  // Clears the stream's state and replaces its text with a copy.
  void PointValuesAt(const std::string& text);

 private:
  std::istringstream input_;
  ValueInpTxt values_;
};

class LoaderXml : public LoaderTxt {
 public:
  // Element frames the stack holds, the document's own included.
  static constexpr int kMaxDepth = 32;

  // The stream stays the caller's; a null stream gives a failed archive.
  LoaderXml(IStream* stream, const std::string& fileName);
  LoaderXml(const std::string& fileName, IStream* stream);
  ~LoaderXml() override;

  const char* GetNodeName() const override;
  bool AtEnd() const override;
  bool EnterNextNode() override;
  bool EnterNode(const char* name) override;
  void LeaveNode() override;
  bool EnterAttribute(const char* name) override;
  bool SelectText() override;
  bool Rewind() override;
  bool NextItem(const char* name) override;
  using LoaderTxt::NextItem;

  // The file name it was made with, for messages.
  const std::string& GetFileName() const { return fileName_; }
  // Why the archive failed, "" while it has not.
  const std::string& GetError() const { return error_; }
  bool HasFailed() const { return !error_.empty(); }

 private:
  enum Kind { kDocument = 0, kElement = 1, kAttribute = 2, kItem = 3 };
  struct Frame {
    Kind kind = kDocument;
    const TiXmlElement* element = nullptr;
    const TiXmlElement* cursor = nullptr;
    std::string text;
    std::string name;
  };

  void Parse(IStream* stream);
  void DropTransient();
  const Frame& CurrentElementFrame() const;
  // Pushes a frame; false (and the archive failed) when the stack is full.
  bool Push(Frame frame);
  bool PushElement(const TiXmlElement* element, const char* name);
  void Fail(const std::string& error);

  std::string fileName_;
  std::unique_ptr<TiXmlDocument> document_;
  // One spare slot above the element frames for an attribute or item.
  std::array<Frame, kMaxDepth + 1> stack_;
  int depth_ = 0;
  std::string error_;
};

}  // namespace VFS
