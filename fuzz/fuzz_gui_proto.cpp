// libFuzzer target: GUI files read into prototype trees (sections, shared
// bodies, property parents) and built into widgets, then released.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/gui_proto.h"
#include "engine/gui_widgets.h"
#include "engine/vfs/stream.h"
#include "platform/kd_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFS::IStreamPtr stream(new VFS::MemoryStream(std::string(reinterpret_cast<const char*>(data), size)));
  Orix::Gui::ProtoPtr root;
  if (!Orix::Gui::LoadGuiStream(stream.get(), "res/gui/fuzz.xml", "res/gui/fuzz", nullptr, &root)) return 0;
  Orix::Gui::WidgetPtr tree = Orix::Gui::WidgetWrapper::Factory::CreateWidget(root.get());
  if (tree) {
    Orix::Gui::GuiVisitor visitor;
    visitor.VisitChildren(tree.get());
  }
  return 0;
}
