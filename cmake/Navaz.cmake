# Shared build settings and helpers.

add_library(navaz_options INTERFACE)
target_compile_options(navaz_options INTERFACE -Wall -Wextra)
target_include_directories(navaz_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(navaz_options INTERFACE
  NAVAZ_VERSION="${PROJECT_VERSION}"
  NAVAZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  NAVAZ_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")

if(NAVAZ_SANITIZE)
  target_compile_options(navaz_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(navaz_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# navaz_library(NAME folder DEPS ...): a static library of every .cpp in src/<folder>.
function(navaz_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(navaz_${folder} STATIC ${sources})
  target_link_libraries(navaz_${folder} PUBLIC navaz_options ${ARG_DEPS})
endfunction()

# navaz_test(NAME sources... DEPS ...): one GoogleTest binary registered with ctest.
function(navaz_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE navaz_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# navaz_bench(NAME sources... DEPS ...): a Google Benchmark program (not run by ./test).
function(navaz_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE navaz_options ${ARG_DEPS} benchmark::benchmark)
endfunction()
