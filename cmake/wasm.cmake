# WebAssembly builds of the engines.
#
#   kova_wasm_raw(TARGET name SOURCES src... EXPORTS sym... OUTPUT file.wasm
#                 [INCLUDES dir...] [FLAGS flag...] [LINK_FLAGS flag...])
#     clang++ --target=wasm32 -nostdlib + wasm-ld: a module with no imports that
#     exports the listed C symbols and its memory ("memory"). memcpy, memmove,
#     memset, memcmp and bcmp come from engines/common/wasm/raw_runtime.cpp
#     (weak). Static constructors run on the first call of an export.
#
#   kova_wasm_emscripten(TARGET name SOURCES src... OUTPUT_JS file.js
#                        [EXPORT_NAME ident] [ENVIRONMENT envs]
#                        [INCLUDES dir...] [FLAGS flag...] [LINK_FLAGS flag...])
#     em++ (libc++, embind): a MODULARIZE factory named EXPORT_NAME (default: the
#     target name) written to OUTPUT_JS, its .wasm beside it. ENVIRONMENT
#     defaults to web,worker,node so Node tests can load the module. FLAGS go
#     to compiling and linking, LINK_FLAGS (-s settings, --bind, ...) to
#     linking only; both come after the defaults and so override them.
#
# Each call adds a target `name` in ALL. Header changes are tracked through
# compiler depfiles. With KOVA_WASM OFF both functions do nothing.
#
# Emscripten runs with its own config and cache under ${CMAKE_BINARY_DIR}/emscripten.
# The cache is seeded with links to the prebuilt system libraries of Debian's
# emscripten package, so the first build does not compile libc and libc++
# (several minutes of CPU); anything Debian did not prebuild is built there.

# Script mode (cmake -DKOVA_EM_SEED=1 ... -P wasm.cmake): fill the emscripten cache.
if(CMAKE_SCRIPT_MODE_FILE AND KOVA_EM_SEED)
  # A first em++ run settles emscripten's own checks, which may clear the cache,
  # and installs the system headers; links made before it could be wiped.
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/seed.cpp "int kova_em_seed;\n")
  execute_process(COMMAND ${EMXX} -c ${WORK}/seed.cpp -o ${WORK}/seed.o
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "em++ does not run (${_rc})")
  endif()
  if(IS_DIRECTORY ${SEED}/sysroot/lib)
    file(GLOB_RECURSE _libs RELATIVE ${SEED}/sysroot/lib ${SEED}/sysroot/lib/*)
    foreach(_rel ${_libs})
      set(_dst ${CACHE}/sysroot/lib/${_rel})
      if(NOT EXISTS ${_dst} AND NOT IS_SYMLINK ${_dst})
        get_filename_component(_dir ${_dst} DIRECTORY)
        file(MAKE_DIRECTORY ${_dir})
        file(CREATE_LINK ${SEED}/sysroot/lib/${_rel} ${_dst} SYMBOLIC)
      endif()
    endforeach()
  endif()
  file(TOUCH ${STAMP})
  return()
endif()

include_guard(GLOBAL)

if(NOT KOVA_WASM)
  function(kova_wasm_raw)
  endfunction()
  function(kova_wasm_emscripten)
  endfunction()
  return()
endif()

find_program(KOVA_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(KOVA_WASM_LD NAMES wasm-ld wasm-ld-14 REQUIRED)
find_program(KOVA_EMXX NAMES em++ REQUIRED)
find_program(KOVA_NODE NAMES node nodejs REQUIRED)

set(KOVA_WASM_RAW_RUNTIME ${CMAKE_CURRENT_LIST_DIR}/../engines/common/wasm/raw_runtime.cpp
    CACHE INTERNAL "")
set(KOVA_EM_NODE_PREJS ${CMAKE_CURRENT_LIST_DIR}/../engines/common/wasm/em_node_prejs.js
    CACHE INTERNAL "")
set(KOVA_WASM_WARNINGS -Wall -Wextra -Wno-unused-parameter CACHE INTERNAL "")

# --- emscripten configuration --------------------------------------------------

set(KOVA_EM_DIR ${CMAKE_BINARY_DIR}/emscripten CACHE INTERNAL "")
set(KOVA_EM_CACHE ${KOVA_EM_DIR}/cache CACHE INTERNAL "")
set(KOVA_EM_CONFIG ${KOVA_EM_DIR}/config.py CACHE INTERNAL "")

# em++ is a wrapper script; emcc.py and the package's config live in its root.
find_path(KOVA_EMSCRIPTEN_ROOT emcc.py
  PATHS /usr/share/emscripten /usr/lib/emscripten
  NO_DEFAULT_PATH)
if(NOT KOVA_EMSCRIPTEN_ROOT)
  message(FATAL_ERROR "emscripten found at ${KOVA_EMXX} but not its root (emcc.py)")
endif()

# Debian's config names its clang-14, lld, binaryen and node; keep those and
# move the cache into the build tree. Debian freezes its shared cache; ours
# must not be frozen, or a library variant it lacks would be an error.
if(EXISTS ${KOVA_EMSCRIPTEN_ROOT}/.emscripten)
  set(_kova_em_config "exec(open('${KOVA_EMSCRIPTEN_ROOT}/.emscripten').read())\n")
else()
  find_program(KOVA_WASM_OPT NAMES wasm-opt REQUIRED)
  get_filename_component(_kova_llvm_root ${KOVA_WASM_CLANGXX} DIRECTORY)
  get_filename_component(_kova_binaryen_root ${KOVA_WASM_OPT} DIRECTORY)
  get_filename_component(_kova_binaryen_root ${_kova_binaryen_root} DIRECTORY)
  set(_kova_em_config
      "LLVM_ROOT = '${_kova_llvm_root}'\nBINARYEN_ROOT = '${_kova_binaryen_root}'\nNODE_JS = '${KOVA_NODE}'\n")
endif()
string(APPEND _kova_em_config "CACHE = '${KOVA_EM_CACHE}'\nFROZEN_CACHE = False\n")
# Rewritten only when the text changes: emscripten clears its cache when the
# config file's content changes.
file(CONFIGURE OUTPUT ${KOVA_EM_CONFIG} CONTENT "${_kova_em_config}" @ONLY)

# Environment for every em++ run. Debian's emscripten needs its node-acorn
# through NODE_PATH. Outside EM_* settings must not redirect the cache.
set(KOVA_EM_ENV
  ${CMAKE_COMMAND} -E env
  --unset=EM_FROZEN_CACHE --unset=EM_LLVM_ROOT --unset=EM_BINARYEN_ROOT --unset=EM_NODE_JS
  --unset=EMCC_CFLAGS
  NODE_PATH=/usr/share/nodejs
  EM_CONFIG=${KOVA_EM_CONFIG}
  EM_CACHE=${KOVA_EM_CACHE}
  CACHE INTERNAL "")

set(KOVA_WASM_CMAKE ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "")

# --- helpers ---------------------------------------------------------------------

# Object path for the index-th source: unique even when two sources share a name.
function(_kova_wasm_object_path out dir index src)
  get_filename_component(_name ${src} NAME_WE)
  set(${out} ${dir}/${index}_${_name}.o PARENT_SCOPE)
endfunction()

function(_kova_wasm_abs_sources out)
  set(_list)
  foreach(_src ${ARGN})
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _list ${_abs})
  endforeach()
  set(${out} ${_list} PARENT_SCOPE)
endfunction()

function(_kova_wasm_include_flags out)
  set(_list)
  foreach(_inc ${ARGN})
    get_filename_component(_abs ${_inc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _list -I${_abs})
  endforeach()
  set(${out} ${_list} PARENT_SCOPE)
endfunction()

# One custom target populates the emscripten cache before any em++ runs.
function(_kova_em_cache_target)
  if(TARGET kova_emscripten_cache)
    return()
  endif()
  set(_stamp ${KOVA_EM_CACHE}/kova-seed.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${KOVA_EM_ENV} ${CMAKE_COMMAND}
            -DKOVA_EM_SEED=1
            -DEMXX=${KOVA_EMXX}
            -DCACHE=${KOVA_EM_CACHE}
            -DSEED=${KOVA_EMSCRIPTEN_ROOT}/cache
            -DWORK=${KOVA_EM_DIR}
            -DSTAMP=${_stamp}
            -P ${KOVA_WASM_CMAKE}
    DEPENDS ${KOVA_WASM_CMAKE} ${KOVA_EM_CONFIG}
    COMMENT "Preparing the emscripten cache"
    VERBATIM)
  add_custom_target(kova_emscripten_cache DEPENDS ${_stamp})
endfunction()

# --- raw wasm32 modules ------------------------------------------------------------

function(kova_wasm_raw)
  cmake_parse_arguments(PARSE_ARGV 0 A "" "TARGET;OUTPUT" "SOURCES;EXPORTS;INCLUDES;FLAGS;LINK_FLAGS")
  if(NOT A_TARGET OR NOT A_SOURCES OR NOT A_OUTPUT OR NOT A_EXPORTS)
    message(FATAL_ERROR "kova_wasm_raw needs TARGET, SOURCES, EXPORTS and OUTPUT")
  endif()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kova_wasm_raw: unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(_out ${A_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(_objdir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${A_TARGET}.wasm.dir)
  _kova_wasm_abs_sources(_sources ${A_SOURCES} ${KOVA_WASM_RAW_RUNTIME})
  _kova_wasm_include_flags(_includes ${A_INCLUDES})

  # Bulk memory turns memcpy/memset into instructions instead of libc calls.
  set(_cflags --target=wasm32 -nostdlib -O2 -std=c++20 -fno-exceptions -fno-rtti
      -mbulk-memory ${KOVA_WASM_WARNINGS} ${_includes} ${A_FLAGS})

  set(_objects)
  set(_index 0)
  foreach(_src ${_sources})
    _kova_wasm_object_path(_obj ${_objdir} ${_index} ${_src})
    add_custom_command(
      OUTPUT ${_obj}
      COMMAND ${KOVA_WASM_CLANGXX} ${_cflags} -MD -MF ${_obj}.d -c ${_src} -o ${_obj}
      DEPENDS ${_src}
      DEPFILE ${_obj}.d
      COMMENT "wasm32 ${A_TARGET}: ${_src}"
      VERBATIM)
    list(APPEND _objects ${_obj})
    math(EXPR _index "${_index} + 1")
  endforeach()

  set(_exports)
  foreach(_sym ${A_EXPORTS})
    list(APPEND _exports --export=${_sym})
  endforeach()

  # The stack goes first so an overflow traps instead of overwriting static data.
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${KOVA_WASM_LD} --no-entry --stack-first --gc-sections --strip-debug -O2
            ${_exports} ${A_LINK_FLAGS} ${_objects} -o ${_out}
    DEPENDS ${_objects}
    COMMENT "wasm-ld ${A_TARGET} -> ${_out}"
    VERBATIM)
  add_custom_target(${A_TARGET} ALL DEPENDS ${_out})
endfunction()

# --- emscripten modules -------------------------------------------------------------

function(kova_wasm_emscripten)
  cmake_parse_arguments(PARSE_ARGV 0 A ""
    "TARGET;OUTPUT_JS;EXPORT_NAME;ENVIRONMENT" "SOURCES;INCLUDES;FLAGS;LINK_FLAGS")
  if(NOT A_TARGET OR NOT A_SOURCES OR NOT A_OUTPUT_JS)
    message(FATAL_ERROR "kova_wasm_emscripten needs TARGET, SOURCES and OUTPUT_JS")
  endif()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kova_wasm_emscripten: unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_EXPORT_NAME)
    string(MAKE_C_IDENTIFIER ${A_TARGET} A_EXPORT_NAME)
  endif()
  if(NOT A_ENVIRONMENT)
    set(A_ENVIRONMENT web,worker,node)
  endif()
  _kova_em_cache_target()

  get_filename_component(_js ${A_OUTPUT_JS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(_js_dir ${_js} DIRECTORY)
  get_filename_component(_js_stem ${_js} NAME_WLE)
  set(_wasm ${_js_dir}/${_js_stem}.wasm)
  set(_objdir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${A_TARGET}.em.dir)
  _kova_wasm_abs_sources(_sources ${A_SOURCES})
  _kova_wasm_include_flags(_includes ${A_INCLUDES})

  set(_cflags -O2 -std=c++20 ${KOVA_WASM_WARNINGS} ${_includes} ${A_FLAGS})

  set(_prejs)
  if(A_ENVIRONMENT MATCHES "(^|,)node(,|$)")
    get_filename_component(_prejs ${KOVA_EM_NODE_PREJS} ABSOLUTE)
  endif()

  set(_objects)
  set(_index 0)
  foreach(_src ${_sources})
    _kova_wasm_object_path(_obj ${_objdir} ${_index} ${_src})
    add_custom_command(
      OUTPUT ${_obj}
      COMMAND ${KOVA_EM_ENV} ${KOVA_EMXX} ${_cflags} -MD -MF ${_obj}.d -c ${_src} -o ${_obj}
      DEPENDS ${_src}
      DEPFILE ${_obj}.d
      COMMENT "em++ ${A_TARGET}: ${_src}"
      VERBATIM)
    list(APPEND _objects ${_obj})
    math(EXPR _index "${_index} + 1")
  endforeach()

  add_custom_command(
    OUTPUT ${_js} ${_wasm}
    COMMAND ${KOVA_EM_ENV} ${KOVA_EMXX} -O2 ${A_FLAGS}
            -sMODULARIZE=1 -sEXPORT_NAME=${A_EXPORT_NAME} -sENVIRONMENT=${A_ENVIRONMENT}
            -sALLOW_MEMORY_GROWTH=1
            # The page policy forbids code built from strings; the glue must not need it.
            -sDYNAMIC_EXECUTION=0
            "$<$<BOOL:${_prejs}>:--pre-js;${_prejs}>"
            ${A_LINK_FLAGS} ${_objects} -o ${_js}
    DEPENDS ${_objects} ${_prejs}
    COMMAND_EXPAND_LISTS
    COMMENT "em++ ${A_TARGET} -> ${_js}"
    VERBATIM)
  add_custom_target(${A_TARGET} ALL DEPENDS ${_js} ${_wasm})
  add_dependencies(${A_TARGET} kova_emscripten_cache)
endfunction()
