# A Debian package of the installed files: cpack -G DEB in the build folder. Its
# dependencies come from the libraries the programs and the plugin link (dpkg-shlibdeps).
# The package is checked by tests/desktop/staged_install.sh, lintian included.

# The one maintainer address: the package's Maintainer field, its changelog and the
# contact in its copyright file.
set(mivo_old_maintainer "Mivo developers <mivo@localhost>")
if("$CACHE{MIVO_DEB_MAINTAINER}" STREQUAL "${mivo_old_maintainer}")
  unset(MIVO_DEB_MAINTAINER CACHE) # the default of an older build folder, not a choice
endif()
set(MIVO_DEB_MAINTAINER "Mivo developers <mivo@packages.example.org>" CACHE STRING
  "Maintainer of the Debian package, as 'Name <address>'")

# The package's documents, as Debian keeps them: a machine-readable copyright file and
# the changelog, compressed.
set(mivo_doc ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/desktop/doc/copyright.in ${mivo_doc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/desktop/doc/changelog.in ${mivo_doc}/changelog @ONLY)
find_program(MIVO_GZIP gzip REQUIRED)
execute_process(COMMAND ${MIVO_GZIP} -9nf ${mivo_doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
include(GNUInstallDirs)
install(FILES ${mivo_doc}/copyright ${mivo_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mivo)

set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer and batch converter for Photo CD image packs")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "Mivo shows Photo CD image packs (.pcd) at every resolution they store
and converts them into PNG, TIFF, JPEG or BMP files. The package also brings
a thumbnailer for file managers, a MIME rule that recognises packs by their
signature, and a Qt image format plugin through which every Qt 6 application
reads packs.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install with the real prefix into a staging DESTDIR, so that the absolute paths written
# at install time (the thumbnailer entry) name /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
