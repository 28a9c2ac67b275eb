# Turns the preprocessed kernel source into the embedded OpenCL text.
#   PREPROCESSED  the preprocessor's output (GNU line markers)
#   SOURCE_ROOT   prefix removed from the file names of the line directives
#   TEXT          the OpenCL text, written for reading (kernels.cl)
#   OUTPUT        the C++ file holding the text
cmake_minimum_required(VERSION 3.25)
file(READ "${PREPROCESSED}" text)
# Line markers '# 12 "file" 2' become '#line 12 "file"'; markers of the preprocessor's own
# pseudo-files (<built-in>, <command-line>) go.
string(PREPEND text "\n")
string(REGEX REPLACE "\n# ([0-9]+) \"([^\"\n]*)\"[ 0-9]*" "\n#line \\1 \"\\2\"" text "${text}")
string(REGEX REPLACE "\n#line [0-9]+ \"<[^\"\n]*>\"" "" text "${text}")
string(REGEX REPLACE "\n#line 0 \"[^\"\n]*\"" "" text "${text}")
string(REPLACE "${SOURCE_ROOT}/" "" text "${text}")
string(SUBSTRING "${text}" 1 -1 text)
file(WRITE "${TEXT}" "${text}")

file(READ "${TEXT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from the kernel source; do not edit.\n"
  "#include <string_view>\n\n"
  "#include <kernel_library/kernel_library.h>\n\n"
  "namespace BrellixCore::kernels {\n"
  "namespace {\n"
  "const char text[] = {${bytes}0x00};\n"
  "} // namespace\n\n"
  "std::string_view opencl_source() { return {text, sizeof text - 1}; }\n\n"
  "} // namespace BrellixCore::kernels\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
