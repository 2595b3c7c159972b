# The Debian package (cpack -G DEB, see scripts/package): both programs with their desktop entry,
# icon, metainfo, manual pages and bash completion, and the documents Debian asks of every package.

# Debian's documents for this package, under the package's own name.
set(KOVRA_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kovra-ftp)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
    @ONLY)
# gzip -n: no name or time stamp inside, so that the same sources give the same package.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
        > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(kovra_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${KOVRA_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovra-ftp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kovra FTP developers <kovra-ftp@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP, FTP over TLS and SFTP client for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The extended description below the summary; CPack indents it and writes " ." for the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[Kovra FTP browses remote folders and moves files and whole folder trees
both ways between this machine and FTP servers, plain or over TLS
(explicit or implicit), and SFTP servers. Each connection opens a
window of its own; a Site Manager keeps stored sites with encrypted
passwords, and a transfer queue shows progress, retries broken files and
resumes what a restart cut off.

kovra-ftp-cli drives the same engine from the command line.]])
# Libraries the programs link come from the binaries (dpkg-shlibdeps). Qt loads two more at run
# time, which no linker sees: the platform plugins (xcb, wayland; libqt6gui6 only recommends
# them, and without one the window cannot open) and the SVG plugins that draw every icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Files 0644, folders 0755 and the control files as dpkg-deb would have them, whatever the
# builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
