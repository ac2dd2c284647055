# The program's fixed outside addresses. They default to reserved example domains, so that
# no build of ours ever sends traffic to a stranger's site; a release passes the real ones,
# for example -DXINGHE_FORUM_HOST=bbs.realforum.tld. The forum (where the password goes) and the
# version page (which says what program to install) are reached over https only.
set(XINGHE_FORUM_HOST "bbs.xinghe.example" CACHE STRING "host name of the forum (forum_base is https:// + host)")
set(XINGHE_DONATE_URL "https://bbs.xinghe.example/forum.php?mod=viewthread&tid=2" CACHE STRING "donation page")
set(XINGHE_SUPPORT_QQ "800012345" CACHE STRING "support QQ number shown for a forgotten password")
set(XINGHE_BTSP_ORIGIN "http://btsp.example" CACHE STRING "origin of the BTSP torrent site")
set(XINGHE_CLOUD_PLAYER_ORIGIN "http://cloud-player.example" CACHE STRING "origin of the cloud player service")
set(XINGHE_HD_PLAYER_ORIGIN "https://hd-player.example" CACHE STRING "origin of the HD player service")
set(XINGHE_LIVE_TV_ORIGIN "http://live-tv.example" CACHE STRING "origin of the live-TV site")
set(XINGHE_UPDATE_PAGE "https://update.example/xinghe/version.html" CACHE STRING "the version page")

# A build folder configured before these moved to https still holds the old defaults in its
# cache; those (and only those) follow.
foreach(pair
    "XINGHE_DONATE_URL|http://bbs.xinghe.example/forum.php?mod=viewthread&tid=2"
    "XINGHE_UPDATE_PAGE|http://update.example/xinghe/version.html")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 old)
  if("${${name}}" STREQUAL "${old}")
    string(REPLACE "http://" "https://" new "${old}")
    set_property(CACHE ${name} PROPERTY VALUE "${new}")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/addresses.h.in ${CMAKE_BINARY_DIR}/generated/config/addresses.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in ${CMAKE_BINARY_DIR}/generated/config/version.h @ONLY)
add_library(addresses INTERFACE)
target_include_directories(addresses INTERFACE ${CMAKE_BINARY_DIR}/generated)

# The public key of the release's signing key: base64 of its 32 raw Ed25519 bytes, the line
# `xinghe-release keygen` writes into xinghe-release.pub. Only a version page signed with the
# matching private key offers an update. A release passes its own, for example
# -DXINGHE_UPDATE_PUBLIC_KEY=$(cat release-key/xinghe-release.pub); left empty, the program
# carries the demo's key, whose pair is made in the build folder when the program is built
# (tools/CMakeLists.txt) and signs the demo site's version page.
set(XINGHE_UPDATE_PUBLIC_KEY "" CACHE STRING "the release's Ed25519 public key in base64 (empty: the demo's)")
# An Ed25519 public key is 32 bytes: 44 characters of base64, the last one "=".
string(LENGTH "${XINGHE_UPDATE_PUBLIC_KEY}" key_length)
if(NOT XINGHE_UPDATE_PUBLIC_KEY STREQUAL "" AND
   (NOT XINGHE_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$" OR NOT key_length EQUAL 44))
  message(FATAL_ERROR "XINGHE_UPDATE_PUBLIC_KEY is no Ed25519 public key in base64: ${XINGHE_UPDATE_PUBLIC_KEY}")
endif()
