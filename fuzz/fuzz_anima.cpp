// libFuzzer target: anima controls and key-framed animas read from arbitrary
// XML, then evaluated over a few clock ticks.
#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/sgx/anima.h"
#include "engine/sgx/anima_key_framed.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"
#include "platform/kd_platform.h"

// Builds one control and a list of animas from a single Anima.Container node, then plays them. The
// animas that are kept share that control, and playback starts only once reading is over. Each is
// then evaluated into a scratch value of the type it reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFS::IStreamPtr stream(new VFS::MemoryStream(data, size));
  VFS::LoaderXml archive(stream.get(), "res/fuzz.xml");
  if (!archive.EnterNode("Anima.Container")) return 0;
  boost::intrusive_ptr<Orix::AnimaControl> control(new Orix::AnimaControl(0.0f, 0.0f, {}));
  if (archive.EnterNode("Anima.Control")) control->Read(archive);
  archive.LeaveNode();
  std::vector<boost::intrusive_ptr<Orix::AbstractAnima>> animas;
  while (archive.EnterNode("Anima")) {
    std::string type;
    archive.ReadString("TypeId", type);
    // At most the first 31 characters of the type name are used, and an empty name passes through
    // as "".
    boost::intrusive_ptr<Orix::AbstractAnima> anima = Orix::CreateAnima(type.substr(0, 31).c_str());
    if (anima && anima->Read(archive)) {
      anima->SetControl(control.get());
      animas.push_back(anima);
    }
    archive.LeaveNode();
  }
  control->Play();
  for (uint32_t tick = 1; tick <= 4; ++tick) {
    // The clock belongs to the class, not to one anima, so it is set once per tick: 40, 80, 120,
    // 160.
    Orix::AbstractAnima::SetClock(tick * 40);
    for (const auto& anima : animas) {
      // Raw storage for whichever value type matches; a type added below must fit 64 bytes and
      // 16-byte alignment.
      alignas(16) unsigned char value[64] = {};
      if (anima->IsOfType(typeid(float))) anima->Evaluate(0.04f, new (value) float());
      if (anima->IsOfType(typeid(Vector2))) anima->Evaluate(0.04f, new (value) Vector2());
      if (anima->IsOfType(typeid(Vector3))) anima->Evaluate(0.04f, new (value) Vector3());
      if (anima->IsOfType(typeid(Color))) anima->Evaluate(0.04f, new (value) Color());
      if (anima->IsOfType(typeid(Orix::FrameTuple))) anima->Evaluate(0.04f, new (value) Orix::FrameTuple());
    }
  }
  return 0;
}
