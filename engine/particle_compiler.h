// The resource manager's particle-system loader: reads a particle file into
// a parameter block, resolves its image and mask and compiles it.
#pragma once

#include "engine/resource_manager.h"

namespace Orix {

class ParticleDefinitionCompiler : public ParticleSystemCompiler {
 public:
  DefinitionPtr Compile(VFS::LoaderXml& document, const std::string& imageId, VFS::ResContext& context,
                        ResourceManager& manager, bool* paramsLoaded) override;
  DefinitionPtr Copy(const particle_system_definition& definition, const std::string& imageId,
                     ResourceManager& manager) override;
};

// Installs the one compiler with ResourceManager::SetParticleSystemCompiler;
// the application calls it once before loading particle-system resources.
void InstallParticleSystemCompiler();

}  // namespace Orix
