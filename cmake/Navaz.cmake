# Shared build settings and helpers.

add_library(navaz_options INTERFACE)
target_compile_options(navaz_options INTERFACE -Wall -Wextra)
if(NAVAZ_WERROR)
  target_compile_options(navaz_options INTERFACE -Werror)
endif()
target_include_directories(navaz_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(navaz_options INTERFACE
  NAVAZ_VERSION="${PROJECT_VERSION}"
  NAVAZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  NAVAZ_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")

# The hardening Debian builds its packages with (dpkg-buildflags): checked buffer functions in
# optimized builds, and the relocations read-only and resolved at start. The sanitizers bring
# checks of their own and do not mix with _FORTIFY_SOURCE.
if(NOT NAVAZ_SANITIZE)
  target_compile_options(navaz_options INTERFACE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  target_link_options(navaz_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

if(NAVAZ_SANITIZE)
  target_compile_options(navaz_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(navaz_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# navaz_library(folder DEPS ... EXCLUDE ...): a static library navaz_<folder> of every .cpp in src/<folder>.
function(navaz_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(s IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  navaz_add_library(navaz_${folder} "${sources}" ${ARG_DEPS})
endfunction()

# A static library of the given sources, or an interface library while the folder has none yet.
function(navaz_add_library name sources)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC navaz_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE navaz_options ${ARGN})
  endif()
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

# Debian libraries, as imported targets.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
find_package(nlohmann_json 3.10 REQUIRED)

# Adds every subfolder of the current folder that has a CMakeLists.txt, so a folder can
# grow pieces owned by different subsystems without editing its parent.
function(navaz_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
