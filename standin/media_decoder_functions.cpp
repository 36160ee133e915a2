/*
 * Loads the media libraries by file names that carry the major version of the headers built
 * against, and answers with a table of their functions.
 */
#include "standin/media_decoder_functions.h"

#include "standin/shared_library.h"

namespace standin {

namespace {
// Two steps, because # takes its argument unexpanded: a major version of 60 becomes "60", not the
// macro's name.
#define STANDIN_SONAME_TEXT(major) #major
#define STANDIN_SONAME(stem, major) stem STANDIN_SONAME_TEXT(major)
constexpr const char* kFormatLibrary = STANDIN_SONAME("libavformat.so.", LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodecLibrary = STANDIN_SONAME("libavcodec.so.", LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kUtilityLibrary = STANDIN_SONAME("libavutil.so.", LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kResampleLibrary = STANDIN_SONAME("libswresample.so.", LIBSWRESAMPLE_VERSION_MAJOR);
#undef STANDIN_SONAME
#undef STANDIN_SONAME_TEXT
}  // namespace

const MediaDecoderFunctions* mediaDecoderFunctions() {
  return loadFunctionTable<MediaDecoderFunctions>(
      {kFormatLibrary, kCodecLibrary, kUtilityLibrary, kResampleLibrary},
      [](MediaDecoderFunctions& table, SharedLibraries& libraries) {
        // The same list declares the table's fields, so fields and lookups stay in step.
        STANDIN_MEDIA_DECODER_FUNCTIONS(STANDIN_TABLE_FIND)
      });
}

}  // namespace standin
