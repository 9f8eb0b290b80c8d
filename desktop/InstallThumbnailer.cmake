# Runs at install time, so that the absolute path in the thumbnailer entry follows the
# prefix given then (cmake --install --prefix, or CPack's).
# In: MIVO_TEMPLATE, MIVO_STAGE (a folder of the build tree), MIVO_BINDIR, MIVO_DATADIR.
if(IS_ABSOLUTE "${MIVO_BINDIR}")
  set(MIVO_THUMBNAILER "${MIVO_BINDIR}/mivo-thumbnailer")
else()
  set(MIVO_THUMBNAILER "${CMAKE_INSTALL_PREFIX}/${MIVO_BINDIR}/mivo-thumbnailer")
endif()
configure_file("${MIVO_TEMPLATE}" "${MIVO_STAGE}/mivo.thumbnailer" @ONLY)
if(IS_ABSOLUTE "${MIVO_DATADIR}")
  set(destination "${MIVO_DATADIR}/thumbnailers")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${MIVO_DATADIR}/thumbnailers")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${MIVO_STAGE}/mivo.thumbnailer")
