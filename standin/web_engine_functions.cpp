/*
 * Fills the engine's function table by name: the header's list expands to one lookup and one
 * assignment for each function, in a callback handed to loadFunctionTable with the two libraries.
 */
#include "standin/web_engine_functions.h"

#include "standin/shared_library.h"

namespace standin {

const WebEngineFunctions* webEngineFunctions() {
  return loadFunctionTable<WebEngineFunctions>({kWebEngineLibrary, kWebBackendLibrary},
                                               [](WebEngineFunctions& table, SharedLibraries& libraries) {
// The semicolon is part of the macro because the list puts nothing between its entries; X(g_free)
// becomes table.g_free set from libraries.find("g_free").
#define STANDIN_WEB_ENGINE_FIND(name) \
  table.name = reinterpret_cast<decltype(table.name)>(libraries.find(#name));
                                                 STANDIN_WEB_ENGINE_FUNCTIONS(STANDIN_WEB_ENGINE_FIND)
#undef STANDIN_WEB_ENGINE_FIND
                                               });
}

}  // namespace standin
