# Writes a C++ header that holds a text file as a raw string constant.
# -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant>
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "#pragma once\n// Generated from ${INPUT}; do not edit.\nnamespace kova::fw {\ninline constexpr const char* ${NAME} = R\"KOVAJS(${content})KOVAJS\";\n}\n")
