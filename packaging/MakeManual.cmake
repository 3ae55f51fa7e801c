# Makes a program's manual page from its --help and --version, gzipped as Debian wants it.
# Run at build time: cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME=... -DFOLDER_SHOWN=...
#                          -DOUT=<page>.1.gz -P MakeManual.cmake
# The help names the folder the program runs from; the page names the installed one.
cmake_minimum_required(VERSION 3.25)

string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        ${HELP2MAN} --no-info --section=1 --name=${NAME} --output=${page} ${PROGRAM}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "help2man ${PROGRAM} failed:\n${out}")
endif()

file(READ ${page} text)
get_filename_component(folder ${PROGRAM} DIRECTORY)
file(REAL_PATH ${folder} folder)
# groff source writes a hyphen as \-.
string(REPLACE "-" "\\-" folder_groff "${folder}")
string(REPLACE "-" "\\-" shown_groff "${FOLDER_SHOWN}")
string(REPLACE "${folder_groff}" "${shown_groff}" text "${text}")
string(REPLACE "${folder}" "${FOLDER_SHOWN}" text "${text}")
file(WRITE ${page} "${text}")

# -n: no name or time stamp in the header, so the same page gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${page} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "gzip ${page} failed")
endif()
