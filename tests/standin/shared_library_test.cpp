// Libraries opened on first use: a missing library or function leaves the
// table out (its users then fail as without the library), and the big
// optional libraries are not mapped before something asks for them.
#include "standin/shared_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "standin/media_decoder_functions.h"

namespace {

// The versioned name is the one the dynamic loader uses at run time; plain libm.so belongs to the
// development files.
constexpr const char* kMathLibrary = "libm.so.6";

// Holds one address looked up at run time, null until a loader fills it.
struct MathTable {
  double (*cosine)(double) = nullptr;
};

TEST(SharedLibraries, AMissingLibraryOrFunctionLeavesTheSetIncomplete) {
  struct Case {
    const char* library;
    const char* function;
    bool complete;
  } cases[] = {
      {kMathLibrary, "cos", true},
      {kMathLibrary, "no_such_function_here", false},
      {"libno-such-library.so.0", "cos", false},
  };
  for (const Case& c : cases) {
    standin::SharedLibraries libraries({c.library});
    // The lookup has to come before complete() is asked: with the library present, a missing
    // function only shows once it has been looked for.
    const void* address = libraries.find(c.function);
    EXPECT_EQ(address != nullptr, c.complete) << c.library << " " << c.function;
    EXPECT_EQ(libraries.complete(), c.complete) << c.library << " " << c.function;
  }
}

TEST(SharedLibraries, ATableIsHandedOutOnlyWhenWhole) {
  // The callback fills the table by looking up each function, and the table is handed out only if
  // every library opened and every lookup succeeded.
  const MathTable* whole = standin::loadFunctionTable<MathTable>(
      {kMathLibrary}, [](MathTable& table, standin::SharedLibraries& libraries) {
        table.cosine = reinterpret_cast<double (*)(double)>(libraries.find("cos"));
      });
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->cosine(0.0), 1.0);

  // The math library in this list does have "cos", but one library that cannot be opened is enough
  // to withhold the whole table.
  const MathTable* missing = standin::loadFunctionTable<MathTable>(
      {kMathLibrary, "libno-such-library.so.0"}, [](MathTable& table, standin::SharedLibraries& libraries) {
        table.cosine = reinterpret_cast<double (*)(double)>(libraries.find("cos"));
      });
  EXPECT_EQ(missing, nullptr);
}

// On Linux this lists the process's memory mappings with the path of each mapped file, so a loaded
// library shows up by name.
std::string MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
}

TEST(SharedLibraries, TheOptionalLibrariesAreMappedOnlyWhenAskedFor) {
  // Holds only while nothing earlier in the same process has asked for these libraries.
  const std::string before = MappedFiles();
  EXPECT_EQ(before.find("libWPEWebKit"), std::string::npos) << "the web engine is linked in";
  EXPECT_EQ(before.find("libavformat"), std::string::npos) << "the media decoders are linked in";

  // This first request is what loads the decoders, so they must be installed where the test runs.
  ASSERT_NE(standin::mediaDecoderFunctions(), nullptr);
  EXPECT_NE(MappedFiles().find("libavformat"), std::string::npos);
}

}  // namespace
