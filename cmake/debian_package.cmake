# make package: one .deb with the LV2 bundle, the Audio Unit bundle and the
# programs, installed under /usr, with its copyright and changelog; the
# debug symbols go into a -dbgsym .ddeb beside it, so the installed binaries
# are stripped and a crash can still be read with gdb.

# Whoever builds a package is its maintainer, and only they can name
# themselves: make package MAINTAINER="Name <address>". Until then the
# address is in .invalid, the domain reserved never to resolve, so mail to
# it fails at the sender instead of reaching whoever owns a made-up domain,
# and the name says the field was not set.
set(ORVELIN_PACKAGE_MAINTAINER "Orvelin Varov unofficial build <maintainer-not-set@orvelin-varov.invalid>"
  CACHE STRING "The .deb's maintainer, as \"Name <address>\" (make package MAINTAINER=...)")
if(NOT ORVELIN_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "The package maintainer (make package MAINTAINER=..., ORVELIN_PACKAGE_MAINTAINER) "
    "must read \"Name <address>\", not \"${ORVELIN_PACKAGE_MAINTAINER}\"")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelin-varov)
set(CPACK_PACKAGE_VENDOR "Orvelin Varov developers")
set(CPACK_PACKAGE_CONTACT "${ORVELIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocal effect rack: pitch correction, compressor, saturator, reverb")
set(CPACK_PACKAGE_DESCRIPTION [[
A stereo vocal effect rack of up to eight modules: pitch correction,
compressor, saturator, reverb with a ping-pong echo, half-time, polish and
playback simulation, with live meters and an editor drawn by WebKitGTK.

This package holds the LV2 plug-in (for Ardour, Qtractor, Carla, REAPER,
jalv and other LV2 hosts), the same plug-in as an Audio Unit bundle,
orvelin-render, which renders a sound file through the plug-in, and
orvelin-host, which shows the editor with a sound file or JACK's live
input playing through the plug-in.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The split into the -dbgsym package strips every ELF file of the package,
# the bundles' libraries and the editor process included (stripping at
# install time would reach only the programs, and lose their symbols).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/dbgsym_package.cmake)
# dpkg and lintian expect directories 0755 and control files 0644 whatever
# the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENTS_ALL lv2 audio-unit programs debian)
set(CPACK_DEB_COMPONENT_INSTALL OFF)

# The package's own papers, in the debian component: make install leaves
# them out.
set(ORVELIN_PACKAGE_DOC_DIR ${CMAKE_BINARY_DIR}/debian-doc)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
# The date of the changelog's entry: now, or SOURCE_DATE_EPOCH when set, so a
# reproducible build gives the same package.
string(TIMESTAMP ORVELIN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${ORVELIN_PACKAGE_DOC_DIR}/changelog @ONLY)
# gzip -n: no name or time stamp in the header, as dpkg's own tools make it.
execute_process(COMMAND gzip -9nc ${ORVELIN_PACKAGE_DOC_DIR}/changelog
  OUTPUT_FILE ${ORVELIN_PACKAGE_DOC_DIR}/changelog.gz
  RESULT_VARIABLE ORVELIN_GZIP_RESULT)
if(NOT ORVELIN_GZIP_RESULT EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package's changelog: ${ORVELIN_GZIP_RESULT}")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${ORVELIN_PACKAGE_DOC_DIR}/changelog.gz
  DESTINATION share/doc/${CPACK_PACKAGE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  COMPONENT debian)

include(CPack)
