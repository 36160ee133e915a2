#include "engine/particle_compiler.h"

#include "engine/particle_def.h"
#include "engine/vfs/loader_xml.h"

namespace Orix {

ParticleSystemCompiler::DefinitionPtr ParticleDefinitionCompiler::Compile(VFS::LoaderXml& document,
                                                                          const std::string& imageId,
                                                                          VFS::ResContext& context,
                                                                          ResourceManager& manager,
                                                                          bool* paramsLoaded) {
  particle_system_params params;
  const bool loaded = params.Load(document);
  if (paramsLoaded != nullptr) *paramsLoaded = loaded;
  params.LoadResources(context);
  if (!imageId.empty()) params.image = manager.GetImage(imageId);
  params.ReportPerFrameBound(document.GetFileName());
  auto definition = std::make_shared<particle_system_definition>();
  definition->Compile(params);
  return definition;
}

ParticleSystemCompiler::DefinitionPtr ParticleDefinitionCompiler::Copy(
    const particle_system_definition& definition, boost::intrusive_ptr<Stage::Image> image) {
  auto copy = std::make_shared<particle_system_definition>(definition);
  if (image) copy->image = std::move(image);
  return copy;
}

void InstallParticleSystemCompiler() {
  static ParticleDefinitionCompiler compiler;
  ResourceManager::SetParticleSystemCompiler(&compiler);
}

}  // namespace Orix
