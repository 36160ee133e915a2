/*
 * Builds particle-system definitions, either from an XML document or by copying an existing
 * definition, and registers one shared compiler with the resource manager. A compile fills a
 * parameter block, resolves its image and mask, reports an excessive particle load, then turns the
 * block into the definition.
 */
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
  // A failed load does not stop the compile: the caller learns of it only through paramsLoaded,
  // which may be null, and still gets a definition.
  if (paramsLoaded != nullptr) *paramsLoaded = loaded;
  // The manifest's image goes in first: an image the file names itself is
  // resolved over it, so the manifest's serves the files that name none.
  if (!imageId.empty()) params.image = manager.GetImage(imageId);
  params.LoadResources(context);
  params.ReportPerFrameBound(document.GetFileName());
  auto definition = std::make_shared<particle_system_definition>();
  definition->Compile(params);
  return definition;
}

ParticleSystemCompiler::DefinitionPtr ParticleDefinitionCompiler::Copy(const particle_system_definition& definition,
                                                                       const std::string& imageId,
                                                                       ResourceManager& manager) {
  auto copy = std::make_shared<particle_system_definition>(definition);
  if (!imageId.empty()) copy->image = manager.GetImage(imageId);
  return copy;
}

void InstallParticleSystemCompiler() {
  // The function-local static lives until program exit, so the installed pointer does not dangle
  // while resources load.
  static ParticleDefinitionCompiler compiler;
  ResourceManager::SetParticleSystemCompiler(&compiler);
}

}  // namespace Orix
