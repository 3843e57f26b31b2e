# Shared build settings and helpers for the engine's subsystem libraries.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()
# Every test and bench executable links the whole engine with its debug
# information: compressed, a tree takes a fraction of the disk.
add_link_options(-Wl,--compress-debug-sections=zlib)

add_compile_options(-Wall -Wextra)

# Sanitizer trees keep line tables only: their reports need file and line,
# and full debug information makes those trees several times larger.
if(ENGINE_SANITIZE)
  add_compile_options(-g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
if(ENGINE_TSAN)
  add_compile_options(-g1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ENGINE_FUZZ)
  # Every engine object gets coverage; only the fuzz targets link the driver.
  add_compile_options(-g1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set_property(GLOBAL PROPERTY ENGINE_LIBRARIES "")

# engine_subsystem(name [EXCLUDE dir...] [EXCLUDE_FILES file...] [DEPS target...])
# Builds every .cpp below the calling folder (minus excluded sub-folders and
# files) into the static library engine_<name>.
function(engine_subsystem name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;EXCLUDE_FILES;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE_FILES)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(sources "${stub}")
  endif()
  add_library(engine_${name} STATIC ${sources})
  target_include_directories(engine_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(engine_${name} PUBLIC Threads::Threads ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES engine_${name})
endfunction()

# engine_all links every subsystem library as one group. Includes only go
# down the layers (scripts/check_layers.py); the group lets a lower layer's
# objects reach an implementation a higher one registers at start-up.
function(engine_finish_libraries)
  get_property(libs GLOBAL PROPERTY ENGINE_LIBRARIES)
  list(JOIN libs "," joined)
  add_library(engine_all INTERFACE)
  target_link_libraries(engine_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
endfunction()

# engine_test(name DIR) : one GoogleTest executable from every .cpp in DIR.
function(engine_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Tests drive SDL directly too, beside the engine's own calls.
  target_link_libraries(${name} PRIVATE engine_all SDL2::SDL2 GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ENGINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ENGINE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One value per property: a list here would be split into other
  # property names (and PROCESSORS lost with them). The GL code asks for the
  # surfaceless platform itself.
  # The message relay binds the local ports 6000 to 6999, and two of its
  # tests hold every free one of them: its tests take turns.
  if(name STREQUAL "test_onlinesdk")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-MessageRelay*"
      PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "MessageRelay*"
      PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2" RESOURCE_LOCK "relay_ports")
    return()
  endif()
  # The online clients' relay and link-code tests allocate on the same ports.
  if(name STREQUAL "test_online")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-MessageRelay*:LinkCode*"
      PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "MessageRelay*:LinkCode*"
      PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2" RESOURCE_LOCK "relay_ports")
    return()
  endif()
  if(NOT name STREQUAL "test_stage")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2")
    return()
  endif()
  # The stage suite plays the whole engine in real time (the song clock
  # follows the music): each run holds the cores its game, render, sound and
  # rasteriser threads keep busy, so a machine runs only as many side by side
  # as it has cores for, and on a small one they run alone. The scripted
  # runs check strums against 50 ms windows: they run alone (more slots than
  # any machine gives a test) and their rasteriser takes every core, so
  # that no frame outlasts a window.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-Scripted*"
    PROPERTIES ENVIRONMENT "LP_NUM_THREADS=2" PROCESSORS 4)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "Scripted*"
    PROPERTIES PROCESSORS 1024)
endfunction()
