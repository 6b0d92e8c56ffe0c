# Writes a C++ header that holds a file as a constant: MODE=text gives a std::string_view over a raw string,
# MODE=bytes a std::span<const uint8_t> over a byte array.
# -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -DMODE=<text|bytes>
if(MODE STREQUAL "text")
  file(READ ${INPUT} content)
  string(FIND "${content}" ")KOVAEMBED\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
  endif()
  set(body "inline constexpr std::string_view ${NAME} = R\"KOVAEMBED(${content})KOVAEMBED\";\n")
else()
  file(READ ${INPUT} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  set(body "inline constexpr uint8_t ${NAME}Bytes[] = {\n${bytes}};\ninline constexpr std::span<const uint8_t> ${NAME}{${NAME}Bytes};\n")
endif()
file(WRITE ${OUTPUT}.tmp "#pragma once\n// Generated from ${INPUT}; do not edit.\n#include <cstdint>\n#include <span>\n#include <string_view>\nnamespace kova::context {\n${body}}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
