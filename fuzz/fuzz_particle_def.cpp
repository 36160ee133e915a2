// libFuzzer target: particle files read from arbitrary XML, compiled, and
// run for a few frames (with the pre-run and the rate kept small so that
// one input stays quick).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/particle_def.h"
#include "engine/particle_random.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/stage_render.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"
#include "platform/kd_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFS::IStreamPtr stream(new VFS::MemoryStream(data, size));
  VFS::LoaderXml archive(stream.get(), "res/ps/fuzz.xml");
  Orix::particle_system_params params;
  if (!params.Load(archive)) return 0;
  VFS::ResContext context("res/ps/fuzz", nullptr);
  params.LoadResources(context);
  Orix::particle_system_definition definition;
  definition.Compile(params);
  definition.rate = std::min(definition.rate, 500.0f);
  definition.startTimeShift = std::max(definition.startTimeShift, -1.0f);
  Orix::SetParticleSeed(1);
  Orix::particle_system system(definition, {0.0f, 0.0f}, 0.0f, {1.0f, 1.0f});
  Orix::SGxContext placement;
  placement.pos = {240.0f, 160.0f, 0.0f};
  Orix::StageRender render;
  for (int frame = 0; frame < 8; ++frame) {
    system.Update(0.05f, placement);
    system.Render(render, placement);
  }
  return 0;
}
