#include "standin/web_engine_functions.h"

#include "standin/shared_library.h"

namespace standin {

const WebEngineFunctions* webEngineFunctions() {
  return loadFunctionTable<WebEngineFunctions>({kWebEngineLibrary, kWebBackendLibrary},
                                               [](WebEngineFunctions& table, SharedLibraries& libraries) {
                                                 STANDIN_WEB_ENGINE_FUNCTIONS(STANDIN_TABLE_FIND)
                                               });
}

}  // namespace standin
