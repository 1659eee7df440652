# Turns files into a C++ source that holds their bytes, so that a program
# carries them without looking for files at run time.
#
#   cmake -DOUTPUT=FILE.cpp -DHEADER=name/of/Header.h -DNAMESPACE=ns
#         "-DFILES=function=path;function=path" -P EmbedFiles.cmake
#
# Each `function` becomes `std::string_view function()` in NAMESPACE,
# returning the bytes of `path` exactly (a NUL or any other byte included);
# HEADER, which the program writes itself, declares them.
foreach(variable IN ITEMS OUTPUT HEADER NAMESPACE FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedFiles.cmake: ${variable} is not set")
  endif()
endforeach()

set(source "// Made by EmbedFiles.cmake at build time; edit the embedded files instead.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(functions "")
foreach(pair IN LISTS FILES)
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} function)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  file(READ "${path}" bytes HEX)
  # 32 bytes a line, each as 0xHH; a NUL after the last, so that an empty
  # file is an array too.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${path}" NAME)
  string(APPEND source "\n// ${name}\nconstexpr char k_${function}[] = {\n    ${bytes}0x00};\n")
  string(APPEND functions "\nstd::string_view ${function}() {\n"
         "  return {k_${function}, sizeof k_${function} - 1};\n}\n")
endforeach()
string(APPEND source "\n}  // namespace\n${functions}\n}  // namespace ${NAMESPACE}\n")

# Written only when it changes, so that nothing is rebuilt for nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
