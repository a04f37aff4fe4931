# Script mode: writes OUT, a C++ file defining NS::VAR as the bytes of IN.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}" "#include <string_view>\nnamespace ${NS} {\nnamespace {\nconstexpr char data[] = {${bytes} '\\0'};\n}\nextern const std::string_view ${VAR};\nconst std::string_view ${VAR}{data, ${size}};\n}\n")
