# Debian's hardening for every target, as a package build does it: the flags dpkg-buildflags gives
# with hardening=+all (fortified libc calls, stack protector, format checks, read-only relocations
# bound at load time), and position-independent executables. Optimisation and debug flags stay the
# build type's. Sanitizer, fuzzing and Windows builds have their own instrumentation and go without.
option(QUORIN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all)" ON)
if(NOT QUORIN_HARDENING OR WIN32 OR QUORIN_SANITIZE OR QUORIN_TSAN OR QUORIN_FUZZ)
  return()
endif()

find_program(QUORIN_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(quorin_dpkg_buildflags kind out)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "${QUORIN_DPKG_BUILDFLAGS}" --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # -g, -O2 and the source path map belong to the build type and the packager's tree.
  list(FILTER flags EXCLUDE REGEX "^-(g|O.?|ffile-prefix-map=.*)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

quorin_dpkg_buildflags(CPPFLAGS hardening_cppflags)
quorin_dpkg_buildflags(CXXFLAGS hardening_cxxflags)
quorin_dpkg_buildflags(LDFLAGS hardening_ldflags)
# glibc's fortified functions need an optimised build and warn (an error under -Werror) without.
foreach(flag IN LISTS hardening_cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>")
  else()
    add_compile_options("${flag}")
  endif()
endforeach()
add_compile_options(${hardening_cxxflags})
add_link_options(${hardening_ldflags})

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
