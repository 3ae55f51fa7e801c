# Installs the build into a fresh prefix, moves that prefix elsewhere, and checks what a
# user starts there and what a desktop finds there.
# Run by CTest: cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM_DIR=... -DBIN_DIR=... -DDATA_DIR=...
#               -DAPP_ID=... -DVERSION=... -DAPPSTREAMCLI=... -DDESKTOP_FILE_VALIDATE=...
#               -DMAN_DIR=... -DMAN=... -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command with no display at all; sets <prefix>_rc and <prefix>_out.
function(run prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          --unset=QT_QPA_PLATFORM ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

set(moved ${PREFIX}-moved)
file(REMOVE_RECURSE ${PREFIX} ${moved})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  fail("cmake --install failed:\n${out}")
endif()
# The links in bin must not depend on where the tree was installed.
file(RENAME ${PREFIX} ${moved})

set(program ${moved}/${BIN_DIR}/zelno-flasher)
foreach(f ${BIN_DIR}/zelno-flasher ${PROGRAM_DIR}/zelno-flasher ${PROGRAM_DIR}/libZelno.so
          ${DATA_DIR}/applications/${APP_ID}.desktop ${DATA_DIR}/metainfo/${APP_ID}.metainfo.xml
          ${DATA_DIR}/icons/hicolor/scalable/apps/${APP_ID}.svg
          ${DATA_DIR}/icons/hicolor/256x256/apps/${APP_ID}.png
          ${DATA_DIR}/doc/zelno-flasher/copyright)
  if(NOT EXISTS ${moved}/${f})
    fail("not installed (or a dangling link): ${f}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${program})
  fail("${BIN_DIR}/zelno-flasher is not a link to the program folder")
endif()

# --version and --help answer without a display and exit 0.
run(version ${program} --version)
if(NOT version_rc STREQUAL "0" OR NOT version_out STREQUAL "zelno-flasher ${VERSION}\n")
  fail("zelno-flasher --version: exit ${version_rc}, printed [${version_out}] [${version_err}], "
       "expected [zelno-flasher ${VERSION}]")
endif()
run(help ${program} --help)
if(NOT help_rc STREQUAL "0")
  fail("zelno-flasher --help: exit ${help_rc}\n${help_out}${help_err}")
endif()
# Started through the link, the program still names its real folder as the library's.
file(REAL_PATH ${moved}/${PROGRAM_DIR} real_program_dir)
foreach(needle "${real_program_dir}/libZelno.so" "${real_program_dir}/Zelno.ini" "Zelno.sys" "--version")
  string(FIND "${help_out}" "${needle}" at)
  if(at LESS 0)
    fail("zelno-flasher --help does not mention ${needle}:\n${help_out}")
  endif()
endforeach()

# The desktop entry starts a program in bin and names an installed icon.
set(desktop ${moved}/${DATA_DIR}/applications/${APP_ID}.desktop)
file(STRINGS ${desktop} exec REGEX "^Exec=")
file(STRINGS ${desktop} icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS ${moved}/${BIN_DIR}/${exec})
  fail("the desktop entry starts ${exec}, which is not in ${BIN_DIR}")
endif()
if(NOT EXISTS ${moved}/${DATA_DIR}/icons/hicolor/scalable/apps/${icon}.svg)
  fail("the desktop entry names icon ${icon}, which is not installed")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc OR NOT out STREQUAL "")
  fail("desktop-file-validate:\n${out}")
endif()

# The metainfo validates, and its newest release is this version.
set(metainfo ${moved}/${DATA_DIR}/metainfo/${APP_ID}.metainfo.xml)
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  fail("appstreamcli validate --no-net:\n${out}")
endif()
file(READ ${metainfo} xml)
if(NOT xml MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
  fail("the metainfo's first release is [${CMAKE_MATCH_1}], the project's version ${VERSION}")
endif()

# `man zelno` and `man zelno-flasher` find their pages under the prefix.
foreach(page_name "zelno|program the flash chip of a Zelno board" "zelno-flasher|read, erase, program and verify")
  string(REPLACE "|" ";" page_name "${page_name}")
  list(GET page_name 0 page)
  list(GET page_name 1 name)
  if(NOT EXISTS ${moved}/${MAN_DIR}/man1/${page}.1.gz)
    fail("no manual page ${MAN_DIR}/man1/${page}.1.gz")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANPATH=${moved}/${MAN_DIR} MANWIDTH=80 LC_ALL=C.UTF-8
                          ${MAN} -P cat ${page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  # Filled and justified: the words, whatever the spaces between them.
  string(REGEX REPLACE "[ \t\n]+" " " flat "${out}")
  string(FIND "${flat}" "${name}" at)
  if(rc OR at LESS 0)
    fail("man ${page}: exit ${rc}, no [${name}] in:\n${out}${err}")
  endif()
  if(NOT out MATCHES "/usr/lib/zelno-flasher" OR out MATCHES "${BUILD_DIR}")
    fail("man ${page} should name the installed program folder, not the build's:\n${out}")
  endif()
endforeach()

# bash completion: commands, options, banks and formats.
set(completion ${moved}/${DATA_DIR}/bash-completion/completions/zelno)
foreach(case "zelno wr|write" "zelno write x --ba|--bank" "zelno read x --bank 512|512K-1 512K-2"
             "zelno write x --serial-format u16|u16le u16be" "zelno write --format s|srec"
             "zelno --port 0x378 ver|verify" "zelno --comp|--compat" "zelno write x --serial-o|--serial-over-data"
             "zelno --trace t.txt wr|write")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 words)
  list(GET case 1 want)
  execute_process(COMMAND bash -c "source '${completion}' && COMP_WORDS=(${words}) && COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)) && _zelno && echo \"\${COMPREPLY[*]}\""
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  if(rc OR NOT out STREQUAL want)
    fail("completion of [${words}]: [${out}], expected [${want}] ${err}")
  endif()
endforeach()

file(REMOVE_RECURSE ${moved})
message(STATUS "installed tree checked")
