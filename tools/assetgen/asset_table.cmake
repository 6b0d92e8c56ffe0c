# kova_add_asset_table(<target> TREE <dir> NAME <identifier> [DEPENDS <files or targets>...])
# Makes the static library <target> holding the asset table of the tree: kova-assetgen runs whenever a
# dependency changed, and the library defines `const kova::assets::TableData& kova::assets::generated::<NAME>()`.
# The generated files are byproducts of a stamp, so a run that changes nothing rebuilds nothing.
set(KOVA_ASSET_TABLE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../../src/context CACHE INTERNAL "")
set(KOVA_ASSET_QUALITY 11 CACHE STRING "Brotli quality of the embedded asset table (0-11)")

function(kova_add_asset_table target)
  cmake_parse_arguments(ARG "" "TREE;NAME" "DEPENDS" ${ARGN})
  if(NOT ARG_TREE OR NOT ARG_NAME)
    message(FATAL_ERROR "kova_add_asset_table(${target}) needs TREE and NAME")
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}-gen)
  set(_index ${_out}/${ARG_NAME}_index.cpp)
  set(_blob ${_out}/${ARG_NAME}.bin)
  set(_stamp ${_out}/${ARG_NAME}.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    BYPRODUCTS ${_index} ${_blob}
    COMMAND kova-assetgen --tree ${ARG_TREE} --out ${_out} --name ${ARG_NAME} --cache ${_out}/cache
            --quality ${KOVA_ASSET_QUALITY}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS kova-assetgen ${ARG_DEPENDS}
    COMMENT "Making the asset table ${ARG_NAME} from ${ARG_TREE}"
    VERBATIM)
  add_library(${target} STATIC ${_index} ${_stamp})
  # The index pulls the blob in with .incbin, which the compiler's dependency scan does not see.
  set_source_files_properties(${_index} PROPERTIES OBJECT_DEPENDS ${_blob})
  target_include_directories(${target} PUBLIC ${KOVA_ASSET_TABLE_INCLUDE})
endfunction()
