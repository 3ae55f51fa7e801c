# Install layout and the .deb. Included from the top-level CMakeLists.txt, so the CPack
# settings land in the top-level scope.
#
# The program finds its board library and Zelno.ini beside its own real path, so each
# program and the board library share one private folder; bin holds only links to it.
include(GNUInstallDirs)

set(ZELNO_APP_ID org.zelno.flasher)
if(WIN32)
  # No links there: the program folder is bin itself.
  set(ZELNO_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(ZELNO_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/zelno-flasher)
endif()
set(ZELNO_INI_FILE ${CMAKE_SOURCE_DIR}/app/Zelno.ini CACHE FILEPATH
    "Zelno.ini installed beside the program when the file exists")

# Installs `target` into the program folder and, off Windows, a relative link to it in
# bin, which works under any prefix and inside the .deb.
function(zelno_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ZELNO_PROGRAM_DIR})
  if(WIN32)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(IS_ABSOLUTE "${ZELNO_PROGRAM_DIR}")
    set(link_target ${ZELNO_PROGRAM_DIR}/${name})
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(link_target ${CMAKE_INSTALL_PREFIX}/${ZELNO_PROGRAM_DIR}/${name})
  else()
    file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${ZELNO_PROGRAM_DIR}/${name})
  endif()
  # Made in the build tree (dangling there) and installed as the link it is.
  set(link ${CMAKE_BINARY_DIR}/launchers/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/launchers)
  file(CREATE_LINK ${link_target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

if(TARGET zelno-flasher)
  zelno_install_program(zelno-flasher)
  install(TARGETS Zelno LIBRARY DESTINATION ${ZELNO_PROGRAM_DIR} RUNTIME DESTINATION ${ZELNO_PROGRAM_DIR})
  install(FILES ${ZELNO_INI_FILE} DESTINATION ${ZELNO_PROGRAM_DIR} OPTIONAL)
  if(TARGET zelno)
    zelno_install_program(zelno)
  endif()

  set(pkg ${CMAKE_CURRENT_LIST_DIR})
  install(FILES ${pkg}/${ZELNO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${pkg}/${ZELNO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(FILES ${pkg}/${ZELNO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  install(FILES ${pkg}/${ZELNO_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelno-flasher
          RENAME copyright)

  # ---- CPack: cpack -G DEB in the build folder ----
  set(CPACK_PACKAGE_NAME zelno-flasher)
  set(CPACK_PACKAGE_VENDOR "Zelno Flasher developers")
  set(ZELNO_PACKAGE_MAINTAINER "Zelno Flasher developers <developers@zelno-flasher.invalid>" CACHE STRING
      "Maintainer field of the .deb")
  set(CPACK_PACKAGE_CONTACT "${ZELNO_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for the flash chip of a Zelno parallel-port board")
  set(CPACK_PACKAGE_DESCRIPTION
"Zelno Flasher reads, blank-checks, erases, programs and verifies the 1 MB flash
chip (29LV800 family, byte mode) of a Zelno board on the PC's parallel port.
It reaches the board only through the board access library libZelno.so in its
program folder, /usr/${ZELNO_PROGRAM_DIR}. This package puts a simulated
board there, so the program runs without hardware. A real board's library
replaces it. The command line zelno does the same work from a shell or a
script.")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zelno Flasher")
  set(CPACK_STRIP_FILES ON)
  if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the two binaries link (dpkg-shlibdeps, package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window asks for Arial; Liberation Sans has its metrics.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
  include(${CMAKE_CURRENT_LIST_DIR}/Manuals.cmake)
  include(CPack)

  # ---- checks of the installed tree and of the .deb (label "install") ----
  if(BUILD_TESTING AND NOT WIN32)
    # Qt's core library stands in for a library that loads but has none of the board's functions.
    add_test(NAME BoardLibraryReport
             COMMAND ${CMAKE_COMMAND}
                     -DPROGRAM=$<TARGET_FILE:zelno-flasher>
                     -DWORK_DIR=${CMAKE_BINARY_DIR}/library-report-check
                     -DSOME_LIBRARY=$<TARGET_FILE:Qt${ZELNO_QT}::Core>
                     -P ${CMAKE_CURRENT_LIST_DIR}/CheckLibraryReport.cmake)
    set_tests_properties(BoardLibraryReport PROPERTIES LABELS install TIMEOUT 120 ENVIRONMENT "${ZELNO_TEST_ENVIRONMENT}")
    find_program(ZELNO_APPSTREAMCLI appstreamcli)
    find_program(ZELNO_DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(ZELNO_DPKG_SHLIBDEPS dpkg-shlibdeps)
    find_program(ZELNO_DPKG_DEB dpkg-deb)
    find_program(ZELNO_LINTIAN lintian)
    find_program(ZELNO_MAN man)
    set(missing)
    foreach(tool_pkg APPSTREAMCLI:appstream DESKTOP_FILE_VALIDATE:desktop-file-utils DPKG_SHLIBDEPS:dpkg-dev
                     LINTIAN:lintian HELP2MAN:help2man MAN:man-db)
      string(REPLACE ":" ";" tool_pkg ${tool_pkg})
      list(GET tool_pkg 0 tool)
      list(GET tool_pkg 1 package)
      if(NOT ZELNO_${tool})
        list(APPEND missing ${package})
      endif()
    endforeach()
    if(missing AND ZELNO_TESTS_ASKED)
      message(FATAL_ERROR "The install checks need the packages: ${missing}")
    endif()
    if(missing)
      message(STATUS "Missing ${missing}: the install checks are not built")
    else()
      add_test(NAME InstallLayout
               COMMAND ${CMAKE_COMMAND}
                       -DBUILD_DIR=${CMAKE_BINARY_DIR}
                       -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                       -DPROGRAM_DIR=${ZELNO_PROGRAM_DIR}
                       -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
                       -DDATA_DIR=${CMAKE_INSTALL_DATAROOTDIR}
                       -DAPP_ID=${ZELNO_APP_ID}
                       -DVERSION=${PROJECT_VERSION}
                       -DAPPSTREAMCLI=${ZELNO_APPSTREAMCLI}
                       -DDESKTOP_FILE_VALIDATE=${ZELNO_DESKTOP_FILE_VALIDATE}
                       -DMAN_DIR=${CMAKE_INSTALL_MANDIR}
                       -DMAN=${ZELNO_MAN}
                       -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
      add_test(NAME DebPackage
               COMMAND ${CMAKE_COMMAND}
                       -DBUILD_DIR=${CMAKE_BINARY_DIR}
                       -DOUT_DIR=${CMAKE_BINARY_DIR}/deb-check
                       -DPROGRAM_DIR=/usr/${ZELNO_PROGRAM_DIR}
                       -DCPACK=${CMAKE_CPACK_COMMAND}
                       -DDPKG_DEB=${ZELNO_DPKG_DEB}
                       -DLINTIAN=${ZELNO_LINTIAN}
                       -DQT_MAJOR=${ZELNO_QT}
                       -P ${CMAKE_CURRENT_LIST_DIR}/CheckDeb.cmake)
      # CPack first brings the tree up to date: on a built tree that is only a check.
      set_tests_properties(InstallLayout DebPackage PROPERTIES LABELS install TIMEOUT 300
                           ENVIRONMENT "${ZELNO_TEST_ENVIRONMENT}")
    endif()
  endif()
endif()
