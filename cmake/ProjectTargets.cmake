# Helpers that keep each folder's CMakeLists.txt to a list of sources.
#
# With AL_UNITY_BUILD their targets compile their sources in batches. A source
# that declares a file-local name another source of its target declares too is
# kept out of the batches: SKIP_UNITY_BUILD_INCLUSION in its folder's list.
set(AL_UNITY_BATCH_SIZE 16)
function(al_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${AL_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${AL_UNITY_BATCH_SIZE})
endfunction()
#
#   al_library(NAME SOURCES a.cpp b.cpp ... LIBS other_target ...)
# makes a static library whose includes are relative to the repository root
# ("platform/kd.h"). A folder with no sources yet gets an interface target of
# the same name, so that dependants link it already.
function(al_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    al_unity(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

#   al_tests(NAME LABEL label SOURCES ... LIBS ... [NO_TEST] [SHARDS n] [APART Suite.Case ...] [OPTIMIZED])
# makes one GoogleTest binary, registered with ctest under the label (unless
# NO_TEST: al_source_tests registers its sources; a long-running one as n
# entries NAME/1..n, each running its share of the cases, and each case APART,
# one that waits out a long bound, as an entry NAME/Case of its own, which the
# shards leave out), run with the headless SDL
# drivers and the fixture folder in AL_FIXTURE_DIR. In the sanitized tree its own
# sources compile at -O0 (OPTIMIZED: at the tree's -O1): the libraries and
# programs a test drives stay optimised, and the test cases' own code is a
# sliver of their time, whose optimising doubled their compile, a third of a
# first build. OPTIMIZED is for a program whose cases spend their time in code
# of their own sources (the sound tests run the mixing kernels of the sound
# system's headers: their twelve entries take 110 processor seconds at -O0, 80
# at -O1, for about four minutes more of a first build's compiling). Sources of one folder go
# into as few programs as their entry and processes allow: each sanitized
# program costs a link of its own.
function(al_tests name)
  cmake_parse_arguments(ARG "NO_TEST;OPTIMIZED" "LABEL;SHARDS" "SOURCES;LIBS;APART" ${ARGN})
  if(NOT ARG_SOURCES AND NOT ARG_NO_TEST)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  al_unity(${name})
  if(AL_SANITIZE AND NOT ARG_OPTIMIZED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(CCACHE_PROGRAM)
    # Nothing a test program compiles names the folder of its clone, so that a fresh clone (CI's)
    # takes every object from the compiler cache: a precompiled header records the absolute paths
    # of its tree, and would make each source that reads it miss.
  else()
    # Every test source reads the test framework's and the standard library's large headers: read
    # once a program instead of once a source.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <cstdint> <cstring> <functional>
      <memory> <string> <thread> <vector>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  add_dependencies(${name} fixtures)
  # The fixtures, the content, the programs and the sources are found from the program's own place
  # (tests/support/build_paths.h), by paths relative to the trees.
  file(RELATIVE_PATH sourceFromBuild ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    AL_PROGRAM_IN_BUILD="$<PATH:RELATIVE_PATH,$<TARGET_FILE:${name}>,${PROJECT_BINARY_DIR}>"
    AL_SOURCE_FROM_BUILD="${sourceFromBuild}")
  target_compile_options(${name} PRIVATE "SHELL:-include tests/support/build_paths.h")
  if(ARG_SHARDS)
    # The shards leave out the cases apart (the filter's "-" part).
    list(JOIN ARG_APART ":" apart)
    foreach(shard RANGE 1 ${ARG_SHARDS})
      math(EXPR index "${shard} - 1")
      al_add_test(${name}/${shard} ${ARG_LABEL} ${name})
      # A program is sharded for being long: its shards start after the whole-program runs
      # (COST 60) and before the entries of a program alone, so that short ones end the suite.
      set_tests_properties(${name}/${shard} PROPERTIES COST 30)
      # Shards run side by side: each saves into a data folder of its own.
      set_property(TEST ${name}/${shard} APPEND PROPERTY
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
        "KD_DATA_PATH=${PROJECT_BINARY_DIR}/test-data/${name}-${shard}")
      if(apart)
        set_property(TEST ${name}/${shard} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${apart}")
      endif()
    endforeach()
    foreach(test IN LISTS ARG_APART)
      string(REGEX REPLACE ".*\\." "" caseName ${test})
      al_add_test(${name}/${caseName} ${ARG_LABEL} ${name} --gtest_filter=${test})
      set_property(TEST ${name}/${caseName} APPEND PROPERTY
        ENVIRONMENT "KD_DATA_PATH=${PROJECT_BINARY_DIR}/test-data/${name}-${caseName}")
    endforeach()
  elseif(NOT ARG_NO_TEST)
    # One ctest entry per binary: a sanitized process start costs about half a
    # second, too much to pay once per test case. Run a binary with
    # --gtest_filter to pick cases.
    al_add_test(${name} ${ARG_LABEL} ${name})
  endif()
endfunction()

#   al_web_engine_entries(PREFIX ...)
# marks every ctest entry of this folder whose name begins with a PREFIX as
# one that loads the web engine: each takes one of the two "webengine"
# resources of tests/support/ctest_resources.json (./dev test hands ctest
# that file), so that at most two run side by side. Six at once on two
# cores took 52-60% of their limit beside busy loops, two at once 25%; the
# rest of the suite fills the other slots meanwhile. They start before all
# others (their COST raised by 100, keeping their order among themselves):
# two at a time they need about half the suite's running time, and started
# in their turn they ended it alone, the other slots idle.
function(al_web_engine_entries)
  get_property(entries DIRECTORY PROPERTY TESTS)
  foreach(entry IN LISTS entries)
    foreach(prefix IN LISTS ARGN)
      string(FIND "${entry}" "${prefix}" at)
      if(at EQUAL 0)
        get_test_property(${entry} COST cost)
        if(NOT cost)
          set(cost 0)
        endif()
        math(EXPR cost "${cost} + 100")
        # Each counts as two of ctest's slots: beside it the others are
        # whole-program runs that mostly wait, and a web entry given a tenth
        # of two busy cores came near half its limit.
        set_tests_properties(${entry} PROPERTIES RESOURCE_GROUPS "webengine:1" COST ${cost} PROCESSORS 2)
      endif()
    endforeach()
  endforeach()
endfunction()

#   al_test_program_path(PROGRAM MACRO TARGET)
# defines MACRO in the test program as the path of the program TARGET makes,
# which it starts: found at run time as its fixtures are.
function(al_test_program_path program macro target)
  if(TARGET ${program})
    target_compile_definitions(${program} PRIVATE
      "${macro}=AL_IN_BUILD(\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${PROJECT_BINARY_DIR}>\")")
  endif()
endfunction()

#   al_test_sources(PROGRAM SOURCES ... LIBS ...)
# adds sources, and the libraries they need, to a program made by al_tests.
function(al_test_sources program)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TARGET ${program})
    target_sources(${program} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

#   al_source_tests(NAME PROGRAM program LABEL label SOURCE file)
# adds the source to a program made with al_tests(... NO_TEST) and registers
# one ctest entry per test case in it, NAME/CASE, for test cases that each run
# long (whole programs), so that they spread over the cores.
function(al_source_tests name)
  cmake_parse_arguments(ARG "" "PROGRAM;LABEL;SOURCE" "" ${ARGN})
  if(NOT TARGET ${ARG_PROGRAM})
    return()
  endif()
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
  target_sources(${ARG_PROGRAM} PRIVATE ${source})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} cases REGEX "^TEST(_F)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
  if(NOT cases)
    message(FATAL_ERROR "${source}: no TEST or TEST_F found for ${name}")
  endif()
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" test ${case})
    string(REGEX REPLACE ".*\\." "" caseName ${test})
    al_add_test(${name}/${caseName} ${ARG_LABEL} ${ARG_PROGRAM} --gtest_filter=${test})
    # Among the longest entries: started first, so that the short ones fill in around them. Their
    # runs stop the program on limits of its own processor time (tests/support/child_process.h);
    # the clock's limit here only catches a run that hangs past those. The longest took 157 s on
    # two cores beside a busy loop on each other core (load 15, tools/ctest-busy) and 412 s at
    # load 55 to 64: within half of it.
    set_tests_properties(${name}/${caseName} PROPERTIES COST 60 TIMEOUT ${AL_RUN_TEST_TIMEOUT})
  endforeach()
endfunction()

#   al_add_test(NAME LABEL PROGRAM [ARGS ...])
# Each entry carries all its settings itself, so that ctest run by hand reports
# what ./dev test reports: its time limit (AL_TEST_TIMEOUT seconds of the clock,
# AL_RUN_TEST_TIMEOUT for the whole-program runs), and in the sanitized
# tree the sanitizers' settings: leaks are looked for, except the lasting
# allocations of the libraries in tests/support/lsan.supp. Freed blocks wait
# in a quarantine of 64 MB, not the address sanitizer's 256, before their
# memory is handed out again: a use after free is still caught across the tens
# of megabytes freed since, and a whole-program run, whose textures and
# frames pass many megabytes through the heap, stops faulting in fresh pages
# for each (a program's start to the menu took 2.2 processor seconds, not 2.8,
# in 250 MB, not 390).
# The software GL driver draws in the thread that asks (LP_NUM_THREADS=0), it
# and the programs it starts: the suite runs five tests a core, where the
# driver's own drawing threads only add their hand-overs (a frame of a
# whole-program run took a seventh more processor time with them).
# The programs' display refreshes 30 times a second, not 60: drawing a frame
# in software is most of a whole-program run's processor time (a run took
# two fifths less with half the frames), and the game's clock goes by time,
# not by frames (but for the few things that step once a frame: a counted
# object's flight to its counter, the music's fades).
# The longest of the other entries took 129 s, under half its limit, with the
# whole suite ten at once on two cores beside a busy loop on each other core
# (load 16, tools/ctest-busy; docs/testing.md).
set(AL_TEST_TIMEOUT 300)
set(AL_RUN_TEST_TIMEOUT 900)
function(al_add_test name label program)
  add_test(NAME ${name} COMMAND ${program} --gtest_brief=1 ${ARGN})
  set_tests_properties(${name} PROPERTIES
    LABELS ${label}
    TIMEOUT ${AL_TEST_TIMEOUT}
    # Saved games and settings of test runs go to the build tree, never to the user's own data folder.
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LP_NUM_THREADS=0;AL_STANDIN_REFRESH_HZ=30;AL_FIXTURE_DIR=${PROJECT_BINARY_DIR}/fixtures;KD_DATA_PATH=${PROJECT_BINARY_DIR}/test-data")
  if(AL_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=64"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
endfunction()
