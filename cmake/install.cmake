# `cmake --install build --prefix DIR`: the program in a folder of its own, lib/xinghe/, with
# peizhi.ini and 1.html beside it (it reads both beside its executable); bin/xinghe, a link to it
# (the program finds its folder through /proc/self/exe, which names the real file); and the
# desktop entry, the icon in the hicolor theme and the AppStream metainfo in their usual places.
include(GNUInstallDirs)

# A release names its own, like the outside addresses (cmake/addresses.cmake).
set(XINGHE_APP_ID "example.xinghe.Xinghe" CACHE STRING "desktop and AppStream id (reverse DNS of the maker's domain)")
set(XINGHE_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING "the program's licence as an SPDX expression")

set(XINGHE_PROGRAM_FOLDER lib/xinghe)
install(TARGETS xinghe RUNTIME DESTINATION ${XINGHE_PROGRAM_FOLDER})
install(FILES ${CMAKE_BINARY_DIR}/peizhi.ini ${CMAKE_BINARY_DIR}/1.html DESTINATION ${XINGHE_PROGRAM_FOLDER})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  message(STATUS \"Installing: \${bin}/xinghe -> ../${XINGHE_PROGRAM_FOLDER}/xinghe\")
  file(CREATE_LINK ../${XINGHE_PROGRAM_FOLDER}/xinghe \"\${bin}/xinghe\" SYMBOLIC)
")

set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/xinghe.desktop.in ${desktop_dir}/${XINGHE_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/xinghe.metainfo.xml.in
  ${desktop_dir}/${XINGHE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${desktop_dir}/${XINGHE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${XINGHE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the picture itself as the scalable one, and drawn at the theme's usual sizes.
set(icon_svg ${CMAKE_SOURCE_DIR}/assets/pictures/icon.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${XINGHE_APP_ID}.svg)
add_executable(xinghe-render-icon ${CMAKE_SOURCE_DIR}/tools/render_icon.cpp)
target_link_libraries(xinghe-render-icon PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(xinghe-render-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${desktop_dir}/icons/${size}x${size}/${XINGHE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_dir}/icons/${size}x${size}
    COMMAND xinghe-render-icon ${icon_svg} ${size} ${png}
    DEPENDS xinghe-render-icon ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
