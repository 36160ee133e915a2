#include "standin/media_decoder_functions.h"

#include "standin/shared_library.h"

namespace standin {

namespace {
#define STANDIN_SONAME_TEXT(major) #major
#define STANDIN_SONAME(stem, major) stem STANDIN_SONAME_TEXT(major)
constexpr const char* kFormatLibrary = STANDIN_SONAME("libavformat.so.", LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodecLibrary = STANDIN_SONAME("libavcodec.so.", LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kUtilityLibrary = STANDIN_SONAME("libavutil.so.", LIBAVUTIL_VERSION_MAJOR);
#undef STANDIN_SONAME
#undef STANDIN_SONAME_TEXT
}  // namespace

const MediaDecoderFunctions* mediaDecoderFunctions() {
  return loadFunctionTable<MediaDecoderFunctions>(
      {kFormatLibrary, kCodecLibrary, kUtilityLibrary},
      [](MediaDecoderFunctions& table, SharedLibraries& libraries) {
#define STANDIN_MEDIA_DECODER_FIND(name) \
  table.name = reinterpret_cast<decltype(table.name)>(libraries.find(#name));
        STANDIN_MEDIA_DECODER_FUNCTIONS(STANDIN_MEDIA_DECODER_FIND)
#undef STANDIN_MEDIA_DECODER_FIND
      });
}

}  // namespace standin
