# The application icon's PNGs, rendered at build time from the one committed SVG
# (res/org.mivo.Mivo.svg) by librsvg's rsvg-convert, the renderer desktops use for the
# scalable icon, so that every size shows what they draw from the SVG.
set(MIVO_ICON_SVG ${PROJECT_SOURCE_DIR}/res/org.mivo.Mivo.svg)
find_program(MIVO_RSVG_CONVERT rsvg-convert)
if(NOT MIVO_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert renders the icon: install librsvg2-bin (scripts/install-deps.sh)")
endif()

# Adds the rule that renders the icon as a SIZE x SIZE PNG at OUTPUT.
function(mivo_render_icon size output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MIVO_RSVG_CONVERT} --width ${size} --height ${size} --output ${output} ${MIVO_ICON_SVG}
    DEPENDS ${MIVO_ICON_SVG}
    COMMENT "Rendering the ${size}-pixel icon" VERBATIM)
endfunction()
