# Every library the project links, found once here so that folders only name targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED CONFIG)                                    # SDL2::SDL2
pkg_check_modules(GLESV1 REQUIRED IMPORTED_TARGET glesv1_cm)          # PkgConfig::GLESV1
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem random context)
find_package(LibArchive 3.6 REQUIRED)                                 # LibArchive::LibArchive
find_package(LibLZMA REQUIRED)                                        # LibLZMA::LibLZMA (archive header check)
find_package(ZLIB REQUIRED)                                           # ZLIB::ZLIB
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)           # PkgConfig::TINYXML
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg) # PkgConfig::VORBISFILE
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)                 # PkgConfig::FLAC
pkg_check_modules(AVDECODE REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample) # PkgConfig::AVDECODE
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server) # PkgConfig::WPEWEBKIT (web views)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)        # PkgConfig::FREETYPE (the host's system font)
find_package(utf8cpp REQUIRED CONFIG)                                 # utf8cpp
find_package(CURL REQUIRED)                                           # CURL::libcurl
find_package(EXPAT REQUIRED)                                          # EXPAT::EXPAT (social-network answers)
find_package(OpenSSL 3 REQUIRED)                                      # OpenSSL::Crypto
find_package(PNG REQUIRED)                                            # PNG::PNG (frame pictures, tests, benchmarks)
find_package(JPEG REQUIRED)                                           # JPEG::JPEG (tests and benchmarks only)
if(AL_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(AL_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)           # PkgConfig::OPENAL (sound mix bench)
endif()
