# Builds the static `snap7` library from the pinned npm package.
#
# The tarball lives in one cache folder outside the build trees (DRAVIK_CACHE_DIR)
# and is fetched there once; every build tree extracts its own copy, applies
# our patches from deps/patches in name order and compiles it with Snap7's own
# flags. Only the public C header snap7.h is offered to our code.

set(DRAVIK_CACHE_DIR "${PROJECT_SOURCE_DIR}/.cache" CACHE PATH
    "Folder that keeps the fetched Snap7 package")
option(DRAVIK_SNAP7_PATCHES "Apply our patches to the Snap7 sources" ON)

set(_lock "${PROJECT_SOURCE_DIR}/deps/snap7.lock")
execute_process(
  COMMAND sh "${PROJECT_SOURCE_DIR}/scripts/fetch-snap7.sh" "${_lock}" "${DRAVIK_CACHE_DIR}"
  OUTPUT_VARIABLE SNAP7_TARBALL
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _fetch_result)
if(NOT _fetch_result EQUAL 0)
  message(FATAL_ERROR "Could not fetch the pinned Snap7 package (see above)")
endif()

set(_patches "")
if(DRAVIK_SNAP7_PATCHES)
  file(GLOB _patches "${PROJECT_SOURCE_DIR}/deps/patches/*.patch")
  list(SORT _patches)
endif()

# Extract anew whenever the lock file or a patch changes.
file(SHA256 "${SNAP7_TARBALL}" _stamp)
foreach(_patch IN LISTS _patches)
  file(SHA256 "${_patch}" _patch_hash)
  string(APPEND _stamp "-${_patch_hash}")
endforeach()
string(SHA256 _stamp "${_stamp}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lock} ${_patches})

set(SNAP7_DIR "${CMAKE_BINARY_DIR}/_deps/snap7")
set(_stamp_file "${SNAP7_DIR}/.stamp")
set(_old_stamp "")
if(EXISTS "${_stamp_file}")
  file(READ "${_stamp_file}" _old_stamp)
endif()
if(NOT _old_stamp STREQUAL _stamp)
  file(REMOVE_RECURSE "${SNAP7_DIR}")
  file(MAKE_DIRECTORY "${SNAP7_DIR}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${SNAP7_TARBALL}"
                  WORKING_DIRECTORY "${SNAP7_DIR}" RESULT_VARIABLE _tar_result)
  if(NOT _tar_result EQUAL 0)
    message(FATAL_ERROR "Could not extract ${SNAP7_TARBALL}")
  endif()
  foreach(_patch IN LISTS _patches)
    execute_process(
      COMMAND patch -p1 --forward --batch --silent -i "${_patch}"
      WORKING_DIRECTORY "${SNAP7_DIR}/package"
      RESULT_VARIABLE _patch_result)
    if(NOT _patch_result EQUAL 0)
      message(FATAL_ERROR "Patch ${_patch} no longer applies to the Snap7 sources")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${SNAP7_DIR}/include")
  file(COPY "${SNAP7_DIR}/package/src/snap7.h" DESTINATION "${SNAP7_DIR}/include")
  file(WRITE "${_stamp_file}" "${_stamp}")
endif()

set(_src "${SNAP7_DIR}/package/deps/snap7/src")
# The whole library, server and partner included (the simulator is a server).
set(_snap7_sources
    "${_src}/core/s7_client.cpp"
    "${_src}/core/s7_isotcp.cpp"
    "${_src}/core/s7_micro_client.cpp"
    "${_src}/core/s7_partner.cpp"
    "${_src}/core/s7_peer.cpp"
    "${_src}/core/s7_server.cpp"
    "${_src}/core/s7_text.cpp"
    "${_src}/sys/snap_msgsock.cpp"
    "${_src}/sys/snap_sysutils.cpp"
    "${_src}/sys/snap_tcpsrvr.cpp"
    "${_src}/sys/snap_threads.cpp"
    "${_src}/lib/snap7_libmain.cpp")
set(SNAP7_LICENSE_FILES "${SNAP7_DIR}/package/deps/snap7/lgpl-3.0.txt"
                        "${SNAP7_DIR}/package/deps/snap7/gpl.txt")

add_library(snap7 STATIC ${_snap7_sources})
target_include_directories(snap7 PRIVATE "${_src}/core" "${_src}/sys" "${_src}/lib")
target_include_directories(snap7 SYSTEM INTERFACE "${SNAP7_DIR}/include")
if(NOT DRAVIK_SNAP7_PATCHES)
  # The stock library, built only to be compared with (make bench), has no
  # deadline parameter (patch 075): the sensor's call that sets it is
  # refused, and the profile's time limit holds only between requests.
  target_compile_definitions(snap7 INTERFACE p_i32_TimeLeft=16)
endif()
# Snap7 keeps its own flags: no warnings, never -Werror.
target_compile_options(snap7 PRIVATE -w)
set_target_properties(snap7 PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON
                                       POSITION_INDEPENDENT_CODE ON)
if(WIN32)
  target_link_libraries(snap7 PUBLIC ws2_32 winmm)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(snap7 PUBLIC Threads::Threads)
endif()
