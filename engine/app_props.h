// The application's settings: one property bag read from the property files
// the game loads in order at start-up (later files add to or overwrite
// earlier values). Their "Bindings" sections fill the application's key
// bindings.
#pragma once

#include <string>

#include "engine/any_properties.h"

namespace VFS {
class IOArchive;
}

namespace Tarn {

// Set by a property file's "TraceLevel"; 0 at start.
extern int TraceLevel;

class AppProps : public Orix::AnyProperties {
 public:
  // The property files in the order they are read, below kPropertyDirectory;
  // each is read only when present.
  static constexpr const char* kPropertyDirectory = "res/properties/";
  static constexpr const char* kPropertyFiles[] = {"properties_common.xml", "properties.xml",
                                                   "properties.dev.xml", "!properties.dev.xml"};

  AppProps() = default;
  virtual ~AppProps() = default;

  // Reads an "App.Properties" document: "TraceLevel", "Props" and, when the
  // application has a key-binding object, "Bindings". False when the
  // document has no "App.Properties" element.
  virtual bool Load(VFS::IOArchive& archive);
  // Reads one property file; false when it is missing or not a property file.
  bool LoadFile(const std::string& path);
  // Reads every property file that is present, in order; the count read.
  int LoadPropertyFiles();
};

}  // namespace Tarn
