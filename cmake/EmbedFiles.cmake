# Writes a C++ source that holds files' bytes, for a program to serve them
# without files beside it. Run at build time as a script:
#   cmake -DOUTPUT=out.cpp -DHEADER=dir/Header.h -DFUNCTION=Name "-DFILES=a;b" -P EmbedFiles.cmake
# The source defines `std::string_view FUNCTION(std::string_view name)`
# (declared in HEADER), which gives the bytes of the file whose name (without
# its directory) is `name`, or an empty view for any other name.
#
# Every byte is written as a hex escape: a string literal of escapes alone
# holds any bytes, and an escape followed by a backslash or a quote ends there.
cmake_minimum_required(VERSION 3.16)

foreach(variable OUTPUT HEADER FUNCTION FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedFiles.cmake needs -D${variable}=...")
  endif()
endforeach()

# 32 bytes to a line of the literal.
string(REPEAT "[0-9a-f]" 64 line_of_hex)

set(literals "")
set(lookups "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(${line_of_hex})" "\\1\"\n    \"" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND literals "// ${name}\nconstexpr char file${index}[] =\n    \"${escaped}\";\n\n")
  string(APPEND lookups "    if (name == \"${name}\")\n        return {file${index}, sizeof file${index} - 1};\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}" "// Written at build time by cmake/EmbedFiles.cmake: edit the files it was made from.
#include \"${HEADER}\"

namespace {

${literals}}  // namespace

std::string_view ${FUNCTION}(std::string_view name)
{
${lookups}    return {};
}
")
