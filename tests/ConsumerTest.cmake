# Builds the consumer project in SOURCE_DIR as a host would, once with the
# compiler that built the library (CXX_COMPILER, its flags) and once with the
# other of g++ and clang++ (default flags), and runs it on EXAMPLES_DIR.
#
# MODE installed: installs the build tree BUILD_DIR into a scratch prefix and
# finds it with find_package; the consumer compiles each installed header on
# its own. MODE subproject: the consumer takes LIBRARY_SOURCE_DIR in with
# add_subdirectory and checks that it gets the libraries alone.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed: ${shown}")
  endif()
endfunction()

# The other compiler: the check is that the exported targets, not a
# compiler's default standard, decide how the headers compile.
if(CXX_COMPILER_ID STREQUAL "GNU")
  set(other_name clang++)
elseif(CXX_COMPILER_ID MATCHES "Clang")
  set(other_name g++)
endif()
if(other_name)
  find_program(other_compiler NAMES ${other_name})
  if(NOT other_compiler)
    message(FATAL_ERROR "${other_name} is needed to build the consumer with a second compiler")
  endif()
endif()

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()

if(MODE STREQUAL "installed")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})
  # An internal header is installed only because an installed header needs it.
  file(GLOB_RECURSE installed RELATIVE ${prefix}/include ${prefix}/include/orv/*.h)
  set(included "")
  foreach(header IN LISTS installed)
    file(STRINGS ${prefix}/include/${header} lines REGEX "^#include \"orv/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" name "${line}")
      list(APPEND included ${name})
    endforeach()
  endforeach()
  foreach(header IN LISTS installed)
    if(header MATCHES "/internal/" AND NOT header IN_LIST included)
      message(FATAL_ERROR "installed, but no installed header includes it: ${header}")
    endif()
  endforeach()
  set(mode_args -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subproject")
  set(mode_args -DORV_SOURCE_DIR=${LIBRARY_SOURCE_DIR})
else()
  message(FATAL_ERROR "MODE must be installed or subproject, not \"${MODE}\"")
endif()

# consume(<name> <compiler> <run: TRUE/FALSE> [extra configure arguments...])
function(consume name compiler run_it)
  set(build ${WORK_DIR}/${name})
  message(STATUS "consumer (${MODE}) with ${compiler}")
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_BUILD_TYPE=${CONFIG} ${mode_args} ${ARGN})
  if(run_it)
    run(${CMAKE_COMMAND} --build ${build})
  else()
    # Compiled, not linked: the cache's file reader is a static library
    # built with the sanitizer, which only a program with the same one links.
    set(targets consumer_code)
    if(MODE STREQUAL "installed")
      list(APPEND targets installed_headers)
    endif()
    run(${CMAKE_COMMAND} --build ${build} --target ${targets})
  endif()
  if(run_it)
    run(${build}/consumer ${EXAMPLES_DIR}/de)
  endif()
endfunction()

consume(first ${CXX_COMPILER} TRUE
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(other_name)
  # A program without sanitizers cannot load libraries built with another
  # compiler's sanitizer runtime, nor link their static file reader; it is
  # then compiled, not linked or run.
  set(run_other TRUE)
  if(MODE STREQUAL "installed" AND CXX_FLAGS MATCHES "-fsanitize")
    set(run_other FALSE)
    message(STATUS "sanitized libraries: the ${other_name} consumer is compiled, not linked or run")
  endif()
  consume(second ${other_compiler} ${run_other})
endif()

if(MODE STREQUAL "installed" AND EXISTS ${prefix}/bin/orv-localize)
  run(${prefix}/bin/orv-localize get --dir ${EXAMPLES_DIR}/de Dialogs Ok)
endif()
