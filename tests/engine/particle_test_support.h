// Shared pieces of the particle tests: reading a particle file from text and
// compiling it.
#pragma once

#include <memory>
#include <string>

#include "engine/particle_def.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"

namespace ptest {

// The particle file as the archive reads it, under the given path.
inline bool LoadParams(Orix::particle_system_params& params, const std::string& xml,
                       const std::string& path = "res/ps/test.xml") {
  VFS::IStreamPtr stream = new VFS::MemoryStream(xml);
  VFS::LoaderXml loader(stream.get(), path);
  return params.Load(loader);
}

// "<ParticleSystem><Params attributes/></ParticleSystem>" compiled without a context.
inline std::unique_ptr<Orix::particle_system_definition> Compile(const std::string& attributes) {
  Orix::particle_system_params params;
  if (!LoadParams(params, "<ParticleSystem><Params " + attributes + "/></ParticleSystem>")) return nullptr;
  auto definition = std::make_unique<Orix::particle_system_definition>();
  definition->Compile(params);
  return definition;
}

}  // namespace ptest
