# The Debian package, made by cpack (scripts/package.sh): what cmake/install.cmake installs, under
# /usr, with the package's copyright file and changelog beside it. Its dependencies are read from
# the program's libraries by dpkg-shlibdeps; its manual page is assets/debian/xinghe.1. A release sets the maintainer and the copyright
# holder with -D, as it sets its addresses and its key.
set(XINGHE_PACKAGE_MAINTAINER "Xinghe Maintainers <packages@xinghe.example>" CACHE STRING
  "the package's Maintainer field: name <address>")
set(XINGHE_COPYRIGHT_HOLDER "The xinghe developers" CACHE STRING "the holder the copyright file names")
set(XINGHE_PACKAGE_HOMEPAGE "https://${XINGHE_FORUM_HOST}/" CACHE STRING "the package's Homepage field")

set(XINGHE_PACKAGE_VERSION ${PROJECT_VERSION})
# The changelog's date and the copyright's year come from SOURCE_DATE_EPOCH when it is set (the
# script sets the last commit's time), so the same sources make the same package.
string(TIMESTAMP XINGHE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP XINGHE_COPYRIGHT_YEARS "%Y" UTC)
string(TIMESTAMP XINGHE_PACKAGE_DAY "%Y-%m-%d" UTC)

set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/assets/debian/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/debian/changelog.in ${debian_dir}/changelog @ONLY)
# -n: no name and no time in the gzip header, or every build would differ.
add_custom_command(OUTPUT ${debian_dir}/changelog.gz
  COMMAND gzip -n -9 -c ${debian_dir}/changelog > ${debian_dir}/changelog.gz
  DEPENDS ${debian_dir}/changelog
  VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/assets/debian/xinghe.1 ${debian_dir}/xinghe.1 @ONLY)
add_custom_command(OUTPUT ${debian_dir}/xinghe.1.gz
  COMMAND gzip -n -9 -c ${debian_dir}/xinghe.1 > ${debian_dir}/xinghe.1.gz
  DEPENDS ${debian_dir}/xinghe.1
  VERBATIM)
add_custom_target(debian_documents ALL DEPENDS ${debian_dir}/changelog.gz ${debian_dir}/xinghe.1.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${debian_dir}/xinghe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xinghe)
set(CPACK_PACKAGE_VERSION ${XINGHE_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${XINGHE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${XINGHE_PACKAGE_MAINTAINER})
# xinghe_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${XINGHE_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font the window's Chinese is boxes; without xdg-utils an address or a magnet
# link has nowhere to go. The program starts without either.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "search torrent and ed2k video resources, play them online
Type a keyword, pick one of four torrent and ed2k search engines and get a
list of resources. A result plays in the cloud-playback pane, goes to the
clipboard as a complete magnet or ed2k link, or to the desktop's download
manager. Beside the search: a live-TV pane, an HD-library pane and the
forum account page.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 1)
include(CPack)
