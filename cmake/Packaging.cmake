# SPDX-License-Identifier: GPL-3.0-or-later

# Installation. `cmake --install` lays out the FHS tree under any prefix;
# the Debian packages (debian/, make deb) take it from there.
include(GNUInstallDirs)

set(QELVO_METAINFO_ID org.qelvo.Qelvo)

install(TARGETS qelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qelvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The trend window, loaded by the tool from there (ui/CMakeLists.txt).
install(TARGETS qelvo-trend LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qelvo)
# The broker client, loaded only with a broker set (broker/CMakeLists.txt).
install(TARGETS qelvo-broker LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qelvo)
# The calibration record's PDF and print preview (report/CMakeLists.txt).
install(TARGETS qelvo-report LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qelvo)
install(FILES res/qelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/${QELVO_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES res/icon/qelvo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME qelvo.png)
endforeach()

# Documentation as Debian has it, for installs outside a package: the
# licence and the Debian changelog (made from CHANGELOG.md, make
# debian/changelog), compressed without a time stamp. The packages have
# dh_installdocs and dh_installchangelogs put the same files there.
set(qelvo_docdir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(qelvo_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${qelvo_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
  COMMENT "Compressed changelog"
  VERBATIM)
install(FILES debian/copyright ${qelvo_changelog} DESTINATION ${qelvo_docdir})

# Man pages from the programs' own --help, made at build time so that they
# can never fall behind the options.
find_program(HELP2MAN help2man)
set(qelvo_manpages)
if(HELP2MAN)
  set(qelvo_man_qelvo "service and calibration tool of the exhaust-gas flow analyzer")
  set(qelvo_man_qelvo-sim "simulated exhaust-gas flow analyzer on a pseudo-terminal")
  set(qelvo_man_qelvo-cli "readings and calibrations of the exhaust-gas flow analyzer from a script")
  foreach(program qelvo qelvo-sim qelvo-cli)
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
