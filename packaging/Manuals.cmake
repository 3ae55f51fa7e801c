# Manual pages, bash completion and the Debian changelog, for Linux installs and the .deb.
# Included by Packaging.cmake before CPack.
#
# The manual pages are made at build time by help2man from each program's --help and
# --version, so the help text is their one source.
if(WIN32)
  return()
endif()

find_program(ZELNO_HELP2MAN help2man)
find_program(ZELNO_GZIP gzip)
# The folder the pages name: where the .deb puts the programs.
set(ZELNO_PACKAGE_PROGRAM_DIR /usr/${ZELNO_PROGRAM_DIR})

# help2man runs the program itself, never through an emulator.
if(CMAKE_CROSSCOMPILING)
  message(STATUS "Cross-compiling: the programs cannot run here, so no manual pages are made")
elseif(NOT ZELNO_HELP2MAN OR NOT ZELNO_GZIP)
  message(STATUS "help2man or gzip not found: no manual pages (install help2man)")
else()
  set(ZELNO_MANUALS)
  set(zelno_manual_names
      "zelno=program the flash chip of a Zelno board from the command line"
      "zelno-flasher=read, erase, program and verify the flash chip of a Zelno board")
  foreach(entry IN LISTS zelno_manual_names)
    string(REGEX REPLACE "=.*" "" program "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" name "${entry}")
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${ZELNO_HELP2MAN} -DGZIP=${ZELNO_GZIP}
                               -DPROGRAM=$<TARGET_FILE:${program}> "-DNAME=${name}"
                               -DFOLDER_SHOWN=${ZELNO_PACKAGE_PROGRAM_DIR} -DOUT=${page}
                               -P ${CMAKE_CURRENT_LIST_DIR}/MakeManual.cmake
                       DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/MakeManual.cmake
                       COMMENT "Manual page ${program}(1)"
                       VERBATIM)
    list(APPEND ZELNO_MANUALS ${page})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  add_custom_target(manuals ALL DEPENDS ${ZELNO_MANUALS})
  install(FILES ${ZELNO_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The completion's words come from the commands' and options' declarations.
if(TARGET zelno AND TARGET zelno-completion)
  set(completion ${CMAKE_BINARY_DIR}/packaging/zelno.bash-completion)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  add_custom_command(OUTPUT ${completion}
                     COMMAND zelno-completion ${CMAKE_CURRENT_LIST_DIR}/zelno.bash-completion.in ${completion}
                     DEPENDS zelno-completion ${CMAKE_CURRENT_LIST_DIR}/zelno.bash-completion.in
                     COMMENT "bash completion of zelno"
                     VERBATIM)
  add_custom_target(completion ALL DEPENDS ${completion})
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME zelno)
elseif(TARGET zelno)
  message(STATUS "Cross-compiling: the bash completion cannot be made here")
endif()

# A Debian package that is not native carries its changelog.
if(ZELNO_GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
  string(TIMESTAMP zelno_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${changelog}
"zelno-flasher (${PROJECT_VERSION}-1) unstable; urgency=medium

  * Zelno Flasher ${PROJECT_VERSION}, packaged from the project's sources.

 -- ${ZELNO_PACKAGE_MAINTAINER}  ${zelno_changelog_date}
")
  execute_process(COMMAND ${ZELNO_GZIP} -9n -c ${changelog} OUTPUT_FILE ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelno-flasher)
endif()

# CPack's ldconfig calls for the board library in the private folder are taken out again.
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfig.cmake)
