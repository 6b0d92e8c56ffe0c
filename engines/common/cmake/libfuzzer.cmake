# libFuzzer targets for the engines' parsers.
#
#   kova_libfuzzer(TARGET name SOURCES src... [INCLUDES dir...] [FLAGS flag...] [REUSE other])
#     Builds an executable `name` with clang -fsanitize=fuzzer,address,undefined
#     (the project may be built with GCC, so clang is run directly then). Sets
#     ${name}_PATH in the caller to the executable. Does nothing and leaves the
#     path empty when no clang with libFuzzer is found. The first source is the
#     harness; REUSE links the other objects of an earlier target of the same
#     directory, so several harnesses over one library compile it once.
#
# Run it bounded from a test: <exe> -max_total_time=S -rss_limit_mb=M -timeout=T corpus seeds...
include_guard(GLOBAL)

find_program(KOVA_FUZZ_CLANGXX NAMES clang++-14 clang++)
if(KOVA_FUZZ_CLANGXX AND NOT DEFINED KOVA_FUZZ_WORKS)
  set(_probe ${CMAKE_BINARY_DIR}/CMakeFiles/kova_fuzz_probe)
  file(MAKE_DIRECTORY ${_probe})
  file(WRITE ${_probe}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${KOVA_FUZZ_CLANGXX} -fsanitize=fuzzer ${_probe}/probe.cpp -o ${_probe}/probe
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(KOVA_FUZZ_WORKS ON CACHE INTERNAL "")
  else()
    set(KOVA_FUZZ_WORKS OFF CACHE INTERNAL "")
  endif()
endif()

function(kova_libfuzzer)
  cmake_parse_arguments(PARSE_ARGV 0 A "" "TARGET;REUSE" "SOURCES;INCLUDES;FLAGS")
  set(${A_TARGET}_PATH "" PARENT_SCOPE)
  if(NOT KOVA_FUZZ_WORKS)
    message(STATUS "${A_TARGET}: no clang with libFuzzer, fuzz target skipped")
    return()
  endif()
  set(_exe ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${A_TARGET})
  set(_objdir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${A_TARGET}.fuzz.dir)
  set(_cflags -std=c++20 -O1 -g -fno-omit-frame-pointer
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined ${A_FLAGS})
  foreach(_inc ${A_INCLUDES})
    get_filename_component(_abs ${_inc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _cflags -I${_abs})
  endforeach()
  set(_objects)
  set(_index 0)
  foreach(_src ${A_SOURCES})
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(_name ${_abs} NAME_WE)
    set(_obj ${_objdir}/${_index}_${_name}.o)
    add_custom_command(
      OUTPUT ${_obj}
      COMMAND ${KOVA_FUZZ_CLANGXX} ${_cflags} -MD -MF ${_obj}.d -c ${_abs} -o ${_obj}
      DEPENDS ${_abs}
      DEPFILE ${_obj}.d
      COMMENT "fuzz ${A_TARGET}: ${_src}"
      VERBATIM)
    list(APPEND _objects ${_obj})
    math(EXPR _index "${_index} + 1")
  endforeach()
  if(A_REUSE)
    get_property(_shared GLOBAL PROPERTY KOVA_FUZZ_OBJECTS_${A_REUSE})
    list(APPEND _objects ${_shared})
  else()
    set(_shared ${_objects})
    list(REMOVE_AT _shared 0)
    set_property(GLOBAL PROPERTY KOVA_FUZZ_OBJECTS_${A_TARGET} ${_shared})
  endif()
  add_custom_command(
    OUTPUT ${_exe}
    COMMAND ${KOVA_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${_objects} -o ${_exe}
    DEPENDS ${_objects}
    COMMENT "fuzz ${A_TARGET} -> ${_exe}"
    VERBATIM)
  add_custom_target(${A_TARGET} ALL DEPENDS ${_exe})
  set(${A_TARGET}_PATH ${_exe} PARENT_SCOPE)
endfunction()
