# Dependencies of the Windows cross build (cmake/toolchain-mingw64.cmake). Debian ships no MinGW
# builds of them, so: the header-only ones (Asio, nlohmann/json, ICU's C API declarations) come
# from the build host's own headers, each directory linked in alone so that no glibc header is on
# the include path; GoogleTest is built from Debian's source package; ICU itself is the copy in
# Windows (icu.dll), resolved at run time by the Windows layer. Not cross-built: the GTK shell,
# the libsoup bind client and the simdjson-based assist command (see src/whatsapp_browser).
set(QUORIN_BUILD_SHELL OFF CACHE BOOL "" FORCE)
set(QUORIN_BUILD_BENCH OFF CACHE BOOL "" FORCE)

set(quorin_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${quorin_host_headers}")
foreach(entry asio asio.hpp nlohmann unicode)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing (libasio-dev, nlohmann-json3-dev, libicu-dev)")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${quorin_host_headers}/${entry}" SYMBOLIC)
endforeach()
include_directories(SYSTEM "${quorin_host_headers}")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)

if(QUORIN_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

# A fresh prefix, made once, before any test needs it: concurrent first runs would race to make it.
if(QUORIN_WINE64 AND NOT EXISTS "${QUORIN_WINEPREFIX}/system.reg")
  message(STATUS "Creating the Wine prefix ${QUORIN_WINEPREFIX}")
  execute_process(COMMAND /usr/bin/env ${QUORIN_WINE_ENV} "${QUORIN_WINE64}" wineboot --init
                  RESULT_VARIABLE wineboot_result OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  get_filename_component(wine_dir "${QUORIN_WINE64}" DIRECTORY)
  find_program(QUORIN_WINESERVER NAMES wineserver64 wineserver PATHS "${wine_dir}" NO_DEFAULT_PATH)
  if(QUORIN_WINESERVER)
    execute_process(COMMAND /usr/bin/env "WINEPREFIX=${QUORIN_WINEPREFIX}" "${QUORIN_WINESERVER}" -w TIMEOUT 120)
  endif()
  if(NOT wineboot_result EQUAL 0)
    message(WARNING "wineboot failed (${wineboot_result}); the tests will try to create the prefix themselves")
  endif()
endif()
