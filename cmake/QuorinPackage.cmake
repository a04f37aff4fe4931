# The Debian package: `cpack -G DEB` in the build folder writes quorin_VERSION_ARCH.deb with the
# program, its local page, desktop entry, AppStream metadata, icon, manual page and the Debian
# documents. Runtime dependencies come from dpkg-shlibdeps on the stripped binary.
if(NOT QUORIN_BUILD_SHELL)
  return()
endif()
include(GNUInstallDirs)
set(quorin_deb_dir "${PROJECT_SOURCE_DIR}/resources/deb")
set(quorin_deb_out "${PROJECT_BINARY_DIR}/deb")
file(MAKE_DIRECTORY "${quorin_deb_out}")
# Debian wants the changelog and the manual page compressed with gzip -9n (no name or time
# stamp, so the package is reproducible).
foreach(doc changelog quorin.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quorin_deb_dir}/${doc}")
  execute_process(COMMAND gzip -9nc "${quorin_deb_dir}/${doc}" OUTPUT_FILE "${quorin_deb_out}/${doc}.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES "${quorin_deb_out}/changelog.gz" "${quorin_deb_dir}/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorin)
install(FILES "${quorin_deb_out}/quorin.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${quorin_deb_dir}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorin)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quorin developers <dev@quorin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quorin foreign-trade ERP web application")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Saved passwords live in the desktop's Secret Service; the TLS connections need the CA bundle.
# Spell checking: the engine finds hunspell dictionaries through enchant; English (US) always.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, ca-certificates, libenchant-2-2, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorin外贸工具 opens the Quorin ERP web application in a window of its own
and adds what a browser cannot give its pages: saved logins for the sign-in
page (e-mail addresses in a local file, passwords in the desktop's secret
store) and a WhatsApp Web pane inside the ERP page's WhatsApp page, with
assist actions that the ERP page runs in that pane.")
include(CPack)
