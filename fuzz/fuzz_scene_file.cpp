// libFuzzer target: scene files and anima containers read from arbitrary
// bytes. A mounted folder holds one good anima container and one particle
// file, so that the references a scene makes ("anima", "AnimaCtrl",
// "PSystem") can be followed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/sgx/sgx_node_find.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"
#include "fuzz/fuzz_temp_folder.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

// Two tracks, one per value type. Each key holds its time and then its value, so Position goes
// from (1, 2, 3) at time 0 to (4, 5, 6) at time 1. A slot is a property name, with a node path
// before it when it belongs to a child.
const char kContainer[] =
    "<Anima.Container><Anima.Container>"
    "<Anima.Control><Clamp>Looped , Looped</Clamp><Range>0 , 1</Range></Anima.Control>"
    "<Animas><Anima TypeId=\"Vec3.KeyFramed\" slot=\"Position\"><Anima.Control/><Clamp>Const , Const</Clamp>"
    "<Range>0 , 1</Range><KeyFrames><Keys>( 0 , 1 , 2 , 3 ) , ( 1 , 4 , 5 , 6 ) ,</Keys></KeyFrames></Anima>"
    "<Anima TypeId=\"Float.KeyFramed\" slot=\"a/Visibility\"><Anima.Control/><Clamp>Const , Const</Clamp>"
    "<Range>0 , 1</Range><KeyFrames><Keys>( 0 , 0 ) , ( 1 , 1 ) ,</Keys></KeyFrames></Anima></Animas>"
    "</Anima.Container></Anima.Container>";

const char kParticles[] =
    "<ParticleSystem><Params Rate=\"50\" EmitTime=\"1\" Speed=\"10\" "
    "EmitterInnerSize=\"8\"/></ParticleSystem>";

// Runs its body once per process, as the files are the same for every input. The flag is set
// first, so a later call does not try again.
void MountFolder() {
  static bool mounted = false;
  if (mounted) return;
  mounted = true;
  const std::filesystem::path& root = fuzztemp::scratchFolder("al_fuzz_scene_file");
  // An ofstream does not create folders and fails without a word, so these must exist before the
  // files are written.
  std::filesystem::create_directories(root / "anims");
  std::filesystem::create_directories(root / "ps");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder is mounted.
  std::ofstream(root / "anims" / "move.xml", std::ios::binary) << kContainer;
  std::ofstream(root / "ps" / "band.xml", std::ios::binary) << kParticles;
  setenv("KD_APP_PATH", root.c_str(), 1);
  mountAdd(fileMountInit, root.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Must come before any loading, or the references in a scene would find no files.
  MountFolder();
  {
    VFS::IStreamPtr stream(new VFS::MemoryStream(data, size));
    VFS::LoaderXml archive(stream.get(), "scene.xml");
    Orix::SGxNodePtr root;
    // Success alone is not enough: the root must also be set before it is searched.
    if (Orix::SGxNodeIO::LoadSceneGraph(archive, root, nullptr) && root) {
      // Node names followed by a property, the same form as the slots in kContainer.
      std::string path = "a/b/Position";
      int limit = Orix::SGxNodeFindHelper::kDefaultLimit;
      Orix::SGxNodeFindHelper::Find(root.get(), path, limit);
    }
  }
  {
    // The same bytes from their start again, as the scene loader has already read from its own
    // stream.
    VFS::IStreamPtr stream(new VFS::MemoryStream(data, size));
    VFS::LoaderXml archive(stream.get(), "container.xml");
    boost::shared_ptr<Orix::AnimaContainer> container;
    Orix::SGxNodeIO::LoadAnimaContainer(archive, container, "Anima.Container");
  }
  return 0;
}
