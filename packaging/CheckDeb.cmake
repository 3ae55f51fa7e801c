# Builds the .deb and checks its fields and its files.
# Run by CTest: cmake -DBUILD_DIR=... -DOUT_DIR=... -DPROGRAM_DIR=/usr/... -DCPACK=... -DDPKG_DEB=...
#               -DLINTIAN=... -DQT_MAJOR=5|6 -P CheckDeb.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${OUT_DIR})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${OUT_DIR}
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "cpack -G DEB failed:\n${out}")
endif()
file(GLOB debs ${OUT_DIR}/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${OUT_DIR}, found: ${debs}")
endif()

execute_process(COMMAND ${DPKG_DEB} --info ${debs} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
execute_process(COMMAND ${DPKG_DEB} --contents ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE rc2)
if(rc OR rc2)
  message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()

# The Qt libraries come from dpkg-shlibdeps, not from a hand-kept list: those of the Qt
# the programs were built with (libqt5widgets5 or libqt6widgets6), and none of the other.
if(QT_MAJOR EQUAL 5)
  set(qt libqt5)
  set(other_qt libqt6)
else()
  set(qt libqt6)
  set(other_qt libqt5)
endif()
foreach(field "Package: zelno-flasher" "Depends: [^\n]*${qt}widgets${QT_MAJOR}" "Depends: [^\n]*${qt}gui${QT_MAJOR}"
              "Depends: [^\n]*${qt}core${QT_MAJOR}" "Depends: [^\n]*libc6" "Recommends: fonts-liberation2"
              "Maintainer: [^\n]+<[^\n]+@[^\n]+>")
  if(NOT info MATCHES "${field}")
    message(FATAL_ERROR "the .deb's control has no match for [${field}]:\n${info}")
  endif()
endforeach()
if(info MATCHES "Depends: [^\n]*${other_qt}")
  message(FATAL_ERROR "the .deb of a Qt ${QT_MAJOR} build depends on ${other_qt}:\n${info}")
endif()

string(REPLACE "." "\\." dir_re "${PROGRAM_DIR}")
foreach(entry "\\.${dir_re}/zelno-flasher\n" "\\.${dir_re}/libZelno\\.so\n"
              "\\./usr/bin/zelno-flasher -> [^\n]*zelno-flasher/zelno-flasher\n"
              "\\./usr/share/applications/[^\n]+\\.desktop\n" "\\./usr/share/metainfo/[^\n]+\\.metainfo\\.xml\n"
              "\\./usr/share/man/man1/zelno\\.1\\.gz\n" "\\./usr/share/man/man1/zelno-flasher\\.1\\.gz\n"
              "\\./usr/share/bash-completion/completions/zelno\n"
              "\\./usr/share/doc/zelno-flasher/changelog\\.Debian\\.gz\n")
  if(NOT contents MATCHES "${entry}")
    message(FATAL_ERROR "the .deb has no entry matching [${entry}]:\n${contents}")
  endif()
endforeach()
if(contents MATCHES "/usr/local/")
  message(FATAL_ERROR "the .deb installs under /usr/local:\n${contents}")
endif()

# lintian: no error and no warning, but for the one a package outside the Debian archive
# cannot answer: its first changelog entry closes no bug (an archive's request for it).
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "lintian finds fault with ${debs}:\n${out}${err}")
endif()

file(REMOVE_RECURSE ${OUT_DIR})
message(STATUS "${debs} checked")
