# SPDX-License-Identifier: GPL-3.0-or-later

# Installation and the Debian package. `cmake --install` lays out the FHS
# tree under any prefix; `cpack -G DEB` in the build folder (make deb) wraps
# the /usr tree into qelvo_VERSION_ARCH.deb.
include(GNUInstallDirs)

set(QELVO_METAINFO_ID org.qelvo.Qelvo)
set(QELVO_PACKAGE_MAINTAINER "Qelvo maintainers <maintainers@qelvo.example>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

install(TARGETS qelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/qelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/${QELVO_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES res/icon/qelvo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME qelvo.png)
endforeach()

# Documentation as Debian has it: the licence in copyright, the changelog
# made from CHANGELOG.md and compressed without a time stamp.
set(qelvo_docdir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(qelvo_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${qelvo_changelog}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${PROJECT_BINARY_DIR}/doc/changelog
          -DPACKAGE=${PROJECT_NAME} -DMAINTAINER=${QELVO_PACKAGE_MAINTAINER}
          -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMENT "Debian changelog from CHANGELOG.md"
  VERBATIM)
install(FILES res/copyright ${qelvo_changelog} DESTINATION ${qelvo_docdir})

# Man pages from the programs' own --help, made at build time so that they
# can never fall behind the options.
find_program(HELP2MAN help2man)
set(qelvo_manpages)
if(HELP2MAN)
  set(qelvo_man_qelvo "service and calibration tool of the exhaust-gas flow analyzer")
  set(qelvo_man_qelvo-sim "simulated exhaust-gas flow analyzer on a pseudo-terminal")
  foreach(program qelvo qelvo-sim)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    # Run by name from PATH, so that the usage line names the program and
    # not the build folder; offscreen, as no window is needed.
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}" QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info "--name=${qelvo_man_${program}}"
              --include=${PROJECT_SOURCE_DIR}/res/man/${program}.h2m
              "--version-string=${PROJECT_VERSION}" --output=${page} ${program}
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/res/man/${program}.h2m
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND qelvo_manpages ${page}.gz)
  endforeach()
  install(FILES ${qelvo_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages")
endif()
add_custom_target(qelvo_docs ALL DEPENDS ${qelvo_changelog} ${qelvo_manpages})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service and calibration tool of an exhaust-gas flow analyzer")
# The synopsis above is the control file's first line; this is the rest,
# which CPack indents.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qelvo talks to an exhaust-gas flow analyzer over RS-232, shows its five
live readings (oxygen, gas pressure, gas temperature, the flow at actual
and at standard conditions) with lamps for its states, and runs its five
calibrations.

The package also holds qelvo-sim, the instrument simulated on a
pseudo-terminal, for trying the tool without the hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from what the programs link; the window's stand-in faces
# are loaded at run time, so they are named here. Without Qt's Wayland
# platform the tool still runs on a Wayland desktop, through XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-arphic-ukai, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
