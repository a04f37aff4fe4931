# quorin_compose_script(PARTS_DIR dir OUTPUT file)
# Writes one expression whose value is the assist function: "(function () {", "'use strict';",
# "let args;", the files that dir/parts.txt lists (in its order; '#' lines are comments),
# "return call;", "})()". Runs at configure time, and CMake configures again when the list or any
# listed file changes, so the composed text is never stale. The output keeps the @…@ placeholders
# for quorin_embed_text.
function(quorin_compose_script)
  cmake_parse_arguments(ARG "" "PARTS_DIR;OUTPUT" "" ${ARGN})
  set(list_file "${ARG_PARTS_DIR}/parts.txt")
  file(STRINGS "${list_file}" lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  set(text "(function () {\n  'use strict';\n  let args;\n\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" name)
    if(name STREQUAL "" OR name MATCHES "^#")
      continue()
    endif()
    set(part "${ARG_PARTS_DIR}/${name}")
    if(NOT EXISTS "${part}")
      message(FATAL_ERROR "${list_file} lists ${name}, which does not exist")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${part}")
    file(READ "${part}" body)
    string(APPEND text "${body}")
  endforeach()
  string(APPEND text "  return call;\n})()\n")
  # Written only when it changed, so an unrelated reconfigure rebuilds nothing.
  file(WRITE "${ARG_OUTPUT}.tmp" "${text}")
  configure_file("${ARG_OUTPUT}.tmp" "${ARG_OUTPUT}" COPYONLY)
endfunction()
