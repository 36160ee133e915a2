// What the web engine's processes find in their environment, which they take
// from the program's as they start: the libraries under the engine keep
// nothing among the user's own files. The engine's own stores (cookies,
// caches, local storage, databases, service workers) are in memory, its
// contexts being ephemeral; below it, Mesa would keep compiled shaders and
// GStreamer its plugin registry in the user's cache folder, and the settings
// store a file there. Here Mesa keeps no shaders, the settings are in
// memory, and GStreamer's registry is a file of the saved-data folder.
#pragma once

namespace standin {

// The folder of the saved-data folder that holds what the libraries under
// the engine keep (its owner's alone, as every folder the program makes).
inline constexpr char kWebEngineFolder[] = "web-engine";

// Sets the environment once, before the engine's first process starts.
void prepareWebEngineEnvironment();

}  // namespace standin
