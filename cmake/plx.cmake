# plx_library(<name> [RECURSE] [DEPS <targets...>]): a static library from every
# .cpp in the calling folder (and, with RECURSE, in its topic folders below);
# includes are written from the repository root.
function(plx_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # A folder that so far has only headers.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# Whether the build runs its tests under scripts/run_sanitized.sh.
if(PLX_SANITIZE OR PLX_TSAN)
  set(PLX_SANITIZED ON)
else()
  set(PLX_SANITIZED OFF)
endif()

# plx_test(<name> [RECURSE] DEPS <targets...>): one test executable from every
# .cpp in the calling folder (with RECURSE, its topic folders too), each
# GoogleTest suite registered with CTest as one test ("<folder>.<Suite>",
# the folder's path with dots; ctest -R picks suites, --gtest_filter cases).
# FIXTURES names CTest fixtures the tests need (e.g. "mariadb"); EXCLUDE a
# regular expression of sources that are no part of it (helper programs).
# THREADS names the sources (below the folder) whose suites start threads:
# the ThreadSanitizer build (PLX_TSAN) makes the executable of those alone,
# labels its suites "threads" and leaves out an executable without any.
function(plx_test name)
  cmake_parse_arguments(ARG "RECURSE" "EXCLUDE" "DEPS;FIXTURES;THREADS" ${ARGN})
  if(PLX_TSAN)
    list(TRANSFORM ARG_THREADS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  elseif(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(PLX_TSAN)
    add_dependencies(plx_threads ${name})
  endif()
  if(PLX_SANITIZED)
    # The suites' own code is compiled without optimisation: it halves their
    # compile time, and the time they run is spent in the libraries.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  plx_sanitized_runner(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PLX_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
                             PLX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             PLX_MARIADB_STATE="${CMAKE_BINARY_DIR}/mariadb/mariadb.env")
  # Tests are named after their folder ("platform.rtl.Variant") so a
  # run can pick whole layers by prefix; the folder is also their label, which
  # ctest -L selects and ctest's "Label Time Summary" adds up.
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." prefix "${rel}")
  set(labels ${prefix})
  if(PLX_TSAN)
    list(APPEND labels threads)
  endif()
  set(props TIMEOUT 600)
  if(ARG_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # One CTest test per GoogleTest suite, listed when the executable is built.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(emulator "")
  if(PLX_SANITIZED)
    set(emulator ${PROJECT_SOURCE_DIR}/scripts/run_sanitized.sh)
  endif()
  add_custom_command(
    TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> "-DEMULATOR=${emulator}" -DPREFIX=${prefix}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DOUT=${list_file} "-DPROPS=${props}"
            "-DLABELS=${labels}" -P
            ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
       "  add_test(${prefix}.${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# plx_command_test(<name> COMMAND <command...> [LABELS <labels...>]
#                  [FIXTURES <fixtures...>] [THREADS]): a test that runs a
# command (a script, a client, a program of the build) rather than a
# GoogleTest executable. In a sanitizer build it runs under
# scripts/run_sanitized.sh, so a report of any program it starts fails it.
# THREADS: the programs it starts run threads at once (a server and its
# clients); the ThreadSanitizer build labels it "threads" and builds the
# programs of the command ($<TARGET_FILE:...>) for it.
function(plx_command_test name)
  cmake_parse_arguments(ARG "THREADS" "" "COMMAND;LABELS;FIXTURES" ${ARGN})
  set(command ${ARG_COMMAND})
  if(PLX_SANITIZED)
    list(PREPEND command ${PROJECT_SOURCE_DIR}/scripts/run_sanitized.sh)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set(props TIMEOUT 600)
  set(labels ${ARG_LABELS})
  if(ARG_THREADS AND PLX_TSAN)
    list(APPEND labels threads)
    string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_]+>" programs "${ARG_COMMAND}")
    foreach(program IN LISTS programs)
      string(REGEX REPLACE "^\\$<TARGET_FILE:(.*)>$" "\\1" program "${program}")
      add_dependencies(plx_threads ${program})
    endforeach()
  endif()
  if(ARG_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  set_tests_properties(${name} PROPERTIES ${props})
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# In a sanitizer build CTest starts the target's tests (and its test listing)
# through scripts/run_sanitized.sh, which collects the reports of every
# program a test starts. CMake 3.25 has no test launcher property; the
# emulator property is the one gtest_discover_tests and add_test honour.
function(plx_sanitized_runner target)
  if(PLX_SANITIZED)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
                                               ${PROJECT_SOURCE_DIR}/scripts/run_sanitized.sh)
  endif()
endfunction()

# The MariaDB server of the tests: started once per ctest run before the
# tests of fixture "mariadb" and stopped after them.
function(plx_mariadb_fixture)
  set(script ${PROJECT_SOURCE_DIR}/scripts/mariadb_test_server.sh)
  set(state ${CMAKE_BINARY_DIR}/mariadb)
  add_test(NAME platform.db.MariaDbServer.Start COMMAND bash ${script} start ${state})
  add_test(NAME platform.db.MariaDbServer.Stop COMMAND bash ${script} stop ${state})
  set_tests_properties(platform.db.MariaDbServer.Start PROPERTIES FIXTURES_SETUP mariadb TIMEOUT 300
                                                               LABELS platform.db)
  set_tests_properties(platform.db.MariaDbServer.Stop PROPERTIES FIXTURES_CLEANUP mariadb
                                                              LABELS platform.db)
endfunction()

# plx_embed_file(<target> <file> <symbol>): builds the bytes of a file into
# the target as `const unsigned char <symbol>[]` with their count in
# `const std::size_t <symbol>Size` (both extern, global namespace). CMake runs
# again when the file changes.
function(plx_embed_file target file symbol)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Forty bytes a line keeps the generated source readable by tools.
  string(REGEX REPLACE "((0x..,){40})" "\\1\n" bytes "${bytes}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  file(WRITE ${out}.new
       "// Generated from ${file}; do not edit.\n#include <cstddef>\n"
       "extern const unsigned char ${symbol}[] = {\n${bytes}};\n"
       "extern const std::size_t ${symbol}Size = ${size};\n")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
  target_sources(${target} PRIVATE ${out})
endfunction()
