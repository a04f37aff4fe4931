# Compiles text files into a static library as std::string_view constants.
#   quorin_embed_text(TARGET name NAMESPACE ns FILES var=path ...)
# Each path is first passed through configure_file(@ONLY), so @QUORIN_ERP_ORIGIN@ and
# @QUORIN_WHATSAPP_ORIGIN@ inside a script become the build's origins.
function(quorin_embed_text)
  cmake_parse_arguments(ARG "" "TARGET;NAMESPACE;HEADER" "FILES" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}")
  set(header "${out_dir}/${ARG_HEADER}")
  set(decls "")
  set(sources "")
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 var)
    list(GET parts 1 path)
    get_filename_component(abs "${path}" ABSOLUTE)
    set(configured "${out_dir}/text/${var}.txt")
    configure_file("${abs}" "${configured}" @ONLY)
    set(cpp "${out_dir}/${var}.cpp")
    add_custom_command(OUTPUT "${cpp}"
      COMMAND "${CMAKE_COMMAND}" -DIN=${configured} -DOUT=${cpp} -DVAR=${var} -DNS=${ARG_NAMESPACE}
              -P "${CMAKE_SOURCE_DIR}/cmake/QuorinEmbedFile.cmake"
      DEPENDS "${configured}" "${CMAKE_SOURCE_DIR}/cmake/QuorinEmbedFile.cmake"
      VERBATIM)
    list(APPEND sources "${cpp}")
    string(APPEND decls "extern const std::string_view ${var};\n")
  endforeach()
  file(WRITE "${header}.tmp"
    "#pragma once\n#include <string_view>\nnamespace ${ARG_NAMESPACE} {\n${decls}}\n")
  configure_file("${header}.tmp" "${header}" COPYONLY)
  add_library(${ARG_TARGET} STATIC ${sources})
  target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}/..")
  set_target_properties(${ARG_TARGET} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
