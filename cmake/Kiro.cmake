# Shared build settings and helpers for every folder of the tree.

add_compile_options(-Wall -Wextra -Werror)

if(KIRO_SANITIZE AND KIRO_TSAN)
  message(FATAL_ERROR "KIRO_SANITIZE and KIRO_TSAN cannot be combined")
endif()
if(KIRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every library and simulator carries coverage counters, so a fuzz target sees the paths it
  # drives inside the code it calls, not only its own file. Binaries other than the fuzzers link
  # no libFuzzer: the sanitizer runtime gives the counters' hooks their empty defaults.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
if(KIRO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Libraries find each other in the build tree and in the install prefix alike.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

find_package(Threads REQUIRED)
# ThreadSanitizer cannot follow the threads on which glibc runs timer notifications; every binary
# of that build takes its timers from a small library instead (see tsan_timers.cpp).
if(KIRO_TSAN)
  add_library(kiro_tsan_timers SHARED ${CMAKE_CURRENT_LIST_DIR}/tsan_timers.cpp)
  target_link_libraries(kiro_tsan_timers PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  # Build-tree only: nothing installed from a ThreadSanitizer build asks for it.
  link_libraries(-Wl,--push-state,--no-as-needed $<BUILD_INTERFACE:kiro_tsan_timers> -Wl,--pop-state)
endif()
find_package(GTest REQUIRED)
include(GoogleTest)
if(KIRO_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# Android's utility libraries as Debian packages them: headers under /usr/include/android,
# libraries outside the default search path, so consumers need an rpath.
set(KIRO_ANDROID_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
if(NOT EXISTS ${KIRO_ANDROID_LIBDIR})
  set(KIRO_ANDROID_LIBDIR /usr/lib/x86_64-linux-gnu/android)
endif()
# The ThreadSanitizer build takes the libraries from a folder that holds an instrumented
# libutils (scripts/tsan-libutils), so that TSan sees the reference counts' atomics.
if(KIRO_TSAN AND KIRO_TSAN_ANDROID_LIBDIR)
  set(KIRO_ANDROID_LIBDIR ${KIRO_TSAN_ANDROID_LIBDIR})
endif()
foreach(lib utils log nativehelper)
  find_library(KIRO_ANDROID_${lib} NAMES ${lib} PATHS ${KIRO_ANDROID_LIBDIR} NO_DEFAULT_PATH
               REQUIRED NO_CACHE)
  add_library(android::${lib} SHARED IMPORTED GLOBAL)
  set_target_properties(android::${lib} PROPERTIES
    IMPORTED_LOCATION ${KIRO_ANDROID_${lib}}
    INTERFACE_INCLUDE_DIRECTORIES /usr/include/android
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES /usr/include/android
    INTERFACE_LINK_OPTIONS "-Wl,-rpath,${KIRO_ANDROID_LIBDIR}")
endforeach()

# kiro_add_gtest(NAME SOURCES s... LIBS l...)
# A GoogleTest binary whose cases ctest runs one per process, so that process-wide singletons
# and forked peers never leak from one case into the next.
function(kiro_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# kiro_add_fuzz(NAME SOURCES s... LIBS l... CORPUS dir)
# Under clang with the sanitizers the target is a libFuzzer binary: ctest replays the seed corpus
# and then fuzzes for a few seconds. Elsewhere it links a small driver that replays the corpus, so
# every build proves the seeds still parse.
function(kiro_add_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND KIRO_SANITIZE)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}.replay COMMAND ${name} -runs=0 ${ARG_CORPUS})
    # libFuzzer adds what it finds to the first corpus folder: a scratch one in the build tree,
    # so a run never writes into the committed seeds.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    file(MAKE_DIRECTORY ${scratch})
    add_test(NAME ${name}.smoke COMMAND ${name} -max_total_time=10 -max_len=8192
             -rss_limit_mb=1024 ${scratch} ${ARG_CORPUS} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}.smoke PROPERTIES TIMEOUT 120 LABELS fuzz)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${name}.replay COMMAND ${name} ${ARG_CORPUS})
  endif()
  set_tests_properties(${name}.replay PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# kiro_add_benchmark(NAME SOURCES s... LIBS l...): built, never run by ctest.
function(kiro_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KIRO_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# kiro_add_layout32_check(NAME SOURCES s... INCLUDES dir...)
# On the device's 32-bit ARM every source is compiled as C and as C++, so the layout assertions
# for that target (pointer-holding records at their exact offsets) fail the build itself. Other
# targets have their own widths and skip it.
function(kiro_add_layout32_check name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
  if(NOT (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm"))
    return()
  endif()
  set(sources)
  foreach(src ${ARG_SOURCES})
    get_filename_component(src ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${name}_${stem}.cpp)
    file(WRITE ${wrapper} "#include \"${src}\"\n")
    list(APPEND sources ${src} ${wrapper})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
endfunction()
