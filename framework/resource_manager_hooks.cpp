/*
 * Stores one program-wide copy of the hooks, whose pointers are null until the setter runs.
 */
#include "framework/resource_manager_hooks.h"

namespace Stage {

namespace {
ResourceManagerHooks gHooks;
}  // namespace

void SetResourceManagerHooks(const ResourceManagerHooks& hooks) { gHooks = hooks; }

const ResourceManagerHooks& GetResourceManagerHooks() { return gHooks; }

}  // namespace Stage
