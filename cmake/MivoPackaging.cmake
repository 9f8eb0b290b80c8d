# A Debian package of the installed files: cpack -G DEB in the build folder. Its
# dependencies come from the libraries the programs and the plugin link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer and batch converter for Photo CD image packs")
set(CPACK_PACKAGE_DESCRIPTION "Mivo shows Photo CD image packs (.pcd) at every resolution they store and
converts them into PNG, TIFF, JPEG or BMP files. The package also brings a thumbnailer
for file managers, a MIME rule that recognises packs by their signature, and a Qt image
format plugin through which every Qt 6 application reads packs.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install with the real prefix into a staging DESTDIR, so that the absolute paths written
# at install time (the thumbnailer entry) name /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(MIVO_DEB_MAINTAINER "Mivo developers <mivo@localhost>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
