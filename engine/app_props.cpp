/*
 * Fills the application's property bag and key bindings from XML files read one after another.
 * LoadPropertyFiles hands each path to LoadFile, which opens it and runs Load over the elements
 * below the root: a trace level goes to a global, properties go into the inherited bag, and
 * bindings become actions whose callbacks broadcast a command. Walking the archive is stateful, so
 * an entered element is left again before the next one is entered.
 */
#include "engine/app_props.h"

#include <algorithm>
#include <memory>

#include "engine/content_errors.h"
#include "engine/game_events.h"
#include "engine/generator.h"
#include "engine/kbd_binds.h"
#include "engine/vfs/archive.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"

namespace Tarn {

int TraceLevel = 0;

namespace {

constexpr int kMinOrder = 0;
constexpr int kMaxOrder = 200;
constexpr int kCategoryBits = 32;

// A value that fails to parse counts as absent, so a partly written result never gets out.
int32_t ReadInt(VFS::IOArchive& archive, const char* name, int32_t defaultValue) {
  int32_t value = defaultValue;
  if (!archive.EnterAttribute(name) || !VFS::SerializeValue(archive.GetValueStream(), value))
    return defaultValue;
  return value;
}

std::string ReadText(VFS::IOArchive& archive, const char* name, const std::string& defaultValue) {
  std::string value;
  archive.SerializeString(name, value, defaultValue);
  return value;
}

void SendCommand(const std::string& text) {
  Orix::Generator<Orix::Game::Command>::Instance().Send(Orix::Game::Command{text});
}

// One "Bind": the command text sent when its key or typed sequence comes.
void ReadBind(VFS::IOArchive& archive, KbdBinds& binds, int category) {
  const std::string command = ReadText(archive, "cmd", "");
  if (command.empty()) return;
  const std::string key = ReadText(archive, "key", "");
  const std::string sequence = ReadText(archive, "seq", "");
  if (key.empty() && sequence.empty()) return;
  auto action = std::make_shared<KbdBinds::Action>();
  action->id = ReadText(archive, "id", command);
  action->info = ReadText(archive, "info", command);
  const int32_t priority = ReadInt(archive, "priority", 0);
  const int lowByte = category & 0xFF;
  // Category 3 gives 1 << 3 = 8. A low byte of 32 or more gives 0, because shifting a 32-bit value
  // that far is undefined.
  action->mask = lowByte < kCategoryBits ? 1u << lowByte : 0;
  // A higher priority means a lower order: 30 gives 70, while 150 gives -50 and is clamped to 0.
  // The subtraction is 64-bit because a very negative priority would overflow 32 bits.
  action->order = std::clamp<int64_t>(100 - static_cast<int64_t>(priority), kMinOrder, kMaxOrder);
  action->callback = [command]() { SendCommand(command); };
  binds.Add(action, KbdBinds::ParseKey(key), sequence);
}

void ReadBindings(VFS::IOArchive& archive, KbdBinds& binds) {
  int category = ReadInt(archive, "cat", 0);
  // The mere presence of the attribute decides: its value is not read, and it overrides "cat".
  if (archive.EnterAttribute("devmode")) category = KbdBinds::kDeveloperCategory;
  archive.Rewind();
  while (!archive.AtEnd()) {
    if (!archive.EnterNextNode()) {
      archive.LeaveNode();
      break;  // the archive has failed
    }
    if (VFS::IsNode(archive, "Bind")) ReadBind(archive, binds, category);
    archive.LeaveNode();
  }
}

}  // namespace

bool AppProps::Load(VFS::IOArchive& archive) {
  VFS::NodeScope root(archive, "App.Properties");
  if (!root) return false;
  while (!archive.AtEnd()) {
    if (!archive.EnterNextNode()) {
      archive.LeaveNode();
      break;
    }
    if (VFS::IsNode(archive, "TraceLevel")) {
      TraceLevel = ReadInt(archive, "val", 0);
    } else if (VFS::IsNode(archive, "Props")) {
      archive.Rewind();
      // The qualified name picks the base reader; plain Load would call this function again.
      AnyProperties::Load(archive);
    } else if (VFS::IsNode(archive, "Bindings")) {
      if (KbdBinds* binds = KbdBinds::Get()) ReadBindings(archive, *binds);
    }
    archive.LeaveNode();
  }
  return true;
}

bool AppProps::LoadFile(const std::string& path) {
  VFS::IStreamPtr stream = VFS::OpenFile(path);
  if (!stream) return false;  // each file is optional
  VFS::LoaderXml archive(stream.get(), path);
  // Load also returns true when the archive fails partway through the root, so HasFailed is
  // checked as well.
  if (Load(archive) && !archive.HasFailed()) return true;
  ReportContentError("%s: %s; its properties are left out", path.c_str(),
                     archive.HasFailed() ? archive.GetError().c_str() : "no App.Properties element");
  return false;
}

int AppProps::LoadPropertyFiles() {
  int read = 0;
  for (const char* file : kPropertyFiles) {
    if (LoadFile(std::string(kPropertyDirectory) + file)) ++read;
  }
  return read;
}

}  // namespace Tarn
