// libFuzzer target: a character dialog file and a skins file made of
// arbitrary bytes, split at the first NUL byte. The dialog is read and, when
// it loads, played to its end with a tap now and then; the skins are read
// into the upgrade panel, which then collects every diamond it can.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_temp_folder.h"
#include "game/screens/dialog_playback.h"
#include "game/screens/upgrade_gui.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

const std::filesystem::path& Root() {
  return fuzztemp::scratchFolder("al_fuzz_dialog_files");
}

void MountFolder() {
  static bool mounted = false;
  if (mounted) return;
  mounted = true;
  std::filesystem::create_directories(Root() / "res");
  setenv("KD_APP_PATH", Root().c_str(), 1);
  mountAdd(fileMountInit, Root().c_str());
}

void Write(const char* name, const uint8_t* data, size_t size) {
  std::ofstream(Root() / "res" / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MountFolder();
  const size_t split = static_cast<size_t>(std::find(data, data + size, 0) - data);
  Write("dialog.xml", data, split);
  Write("skins.xml", data + std::min(split + 1, size), size - std::min(split + 1, size));

  GameDialog::DialogDesc description;
  if (GameDialog::LoadDialogFile(description, "res/dialog.xml")) {
    auto dialog = GameDialog::CreateDialog(description, false);
    for (int frame = 0; frame < 400 && !dialog->GetSegments().empty(); ++frame) {
      dialog->UpdateF(25.0f);
      if (frame % 7 == 6) dialog->Skip(false, true);
    }
  } else if (!description.speakers.empty() || !description.name.empty()) {
    std::abort();  // a rejected file leaves nothing behind
  }

  CUpgradeGUI panel;
  panel.LoadSkins("res/skins.xml");
  for (const CUpgradeGUI::Skin& skin : panel.GetSkins()) {
    for (size_t i = 0; i <= skin.diamonds.size(); ++i) panel.PickDiamond(1.0f, 2.0f);
  }
  panel.CompleteSet();
  panel.SaveToProfile();
  panel.RemoveDiamonds();
  return 0;
}
