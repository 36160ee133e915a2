# Helpers that keep each folder's CMakeLists.txt to a list of sources.
#
#   al_library(NAME SOURCES a.cpp b.cpp ... LIBS other_target ...)
# makes a static library whose includes are relative to the repository root
# ("platform/kd.h"). A folder with no sources yet gets an interface target of
# the same name, so that dependants link it already.
function(al_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

#   al_tests(NAME LABEL label SOURCES ... LIBS ...)
# makes one GoogleTest binary, registered with ctest under the label, run with
# the headless SDL drivers and the fixture folder in AL_FIXTURE_DIR.
function(al_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  add_dependencies(${name} fixtures)
  target_compile_definitions(${name} PRIVATE
    AL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    AL_FIXTURE_DIR="${PROJECT_BINARY_DIR}/fixtures")
  # One ctest entry per binary: a sanitized process start costs about half a
  # second, too much to pay once per test case. Run a binary with
  # --gtest_filter to pick cases.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    LABELS ${ARG_LABEL}
    # Saved games and settings of test runs go to the build tree, never to the user's own data folder.
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;AL_FIXTURE_DIR=${PROJECT_BINARY_DIR}/fixtures;KD_DATA_PATH=${PROJECT_BINARY_DIR}/test-data")
endfunction()
