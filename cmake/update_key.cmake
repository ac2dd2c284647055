# Run at build time (cmake -P): writes the header that carries the update's public key.
#   KEY       the release's key (base64), when it passed one
#   KEY_FILE  otherwise the demo's xinghe-release.pub, made by xinghe-release keygen
#   OUT       the header
if(KEY)
  set(XINGHE_UPDATE_KEY "${KEY}")
  set(XINGHE_UPDATE_KEY_ORIGIN "the release's key, passed as XINGHE_UPDATE_PUBLIC_KEY")
else()
  file(STRINGS "${KEY_FILE}" XINGHE_UPDATE_KEY LIMIT_COUNT 1)
  set(XINGHE_UPDATE_KEY_ORIGIN "the demo's key, made with this build")
endif()
string(LENGTH "${XINGHE_UPDATE_KEY}" key_length)
if(NOT XINGHE_UPDATE_KEY MATCHES "^[A-Za-z0-9+/]+=$" OR NOT key_length EQUAL 44)
  message(FATAL_ERROR "no Ed25519 public key in base64 for the update: '${XINGHE_UPDATE_KEY}'")
endif()
# configure_file writes only when the text changes, so nothing rebuilds for an unchanged key.
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_key.h.in ${OUT} @ONLY)
