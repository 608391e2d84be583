# Writes a C++ source holding the Tesk reference (docs/tesk.md), so that the
# runner's help shows the document itself rather than a copy of it:
#   cmake -DINPUT=<tesk.md> -DOUTPUT=<file.cpp> -P embed_reference.cmake
# The output is rewritten only when it changes.

file(READ "${INPUT}" hex HEX)
# 32 bytes a line keeps the source readable by compilers and editors alike.
string(REPEAT "." 64 dots)
string(REGEX REPLACE "(${dots})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
file(SIZE "${INPUT}" size)

string(CONCAT source "// Generated from docs/tesk.md by tools/tesk/embed_reference.cmake. Do not edit.\n"
           "#include \"help.h\"\n\nnamespace tesk_runner {\nnamespace {\n"
           "const unsigned char bytes[] = {\n${hex}0};\n}  // namespace\n\n"
           "std::string_view referenceText() { return {reinterpret_cast<const char*>(bytes), ${size}}; }\n\n"
           "}  // namespace tesk_runner\n")

file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
