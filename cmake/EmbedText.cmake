# Writes OUT (a .cpp) and the header beside it (OUT with .hpp) that define one
# `std::string_view` per input file, named after the file ("core.js" -> core_js), in NAMESPACE.
# Usage: cmake -DOUT=… -DNAMESPACE=… "-DINPUTS=a;b" -P EmbedText.cmake

string(REGEX REPLACE "\\.cpp$" ".hpp" HEADER "${OUT}")
get_filename_component(HEADER_NAME "${HEADER}" NAME)
set(decls "#pragma once\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
set(defs "#include \"${HEADER_NAME}\"\n\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" ident)
  file(READ "${input}" text)
  if(text MATCHES "\\)__EMBED__\"")
    message(FATAL_ERROR "${input} contains the embedding delimiter")
  endif()
  string(APPEND decls "extern const std::string_view ${ident};\n")
  string(APPEND defs "extern const std::string_view ${ident} = R\"__EMBED__(${text})__EMBED__\";\n")
endforeach()
string(APPEND decls "}\n")
string(APPEND defs "}\n")
file(WRITE "${HEADER}" "${decls}")
file(WRITE "${OUT}" "${defs}")
