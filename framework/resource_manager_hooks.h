// How the application object makes, reads and frees the engine's resource
// manager. The framework cannot link the engine, which is built on it, so the
// engine installs these at start-up; without them an application has none.
#pragma once

#include <string>

class ResourceManager;

namespace Stage {

class AppBase;

struct ResourceManagerHooks {
  ResourceManager* (*create)(AppBase* app) = nullptr;
  void (*destroy)(ResourceManager* manager) = nullptr;
  std::string (*errorText)(const ResourceManager* manager) = nullptr;
};

void SetResourceManagerHooks(const ResourceManagerHooks& hooks);
const ResourceManagerHooks& GetResourceManagerHooks();

}  // namespace Stage
