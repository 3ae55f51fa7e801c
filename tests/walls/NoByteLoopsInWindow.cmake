# The window's runs go through the run steps of ops/: no source of app/ or ui/ includes
# the byte loops' header or calls a loop itself, so the window cannot grow a second run
# path beside the one the command line runs on.
# Run by CTest: cmake -DSOURCE_DIR=... -P NoByteLoopsInWindow.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/FindLines.cmake)
zelno_find_lines(found
                 "#[ \t]*include[ \t]*[\"<]flash/ByteBus\\.h|flash::(readBytes|verifyBytes|blankBytes|matchBytes|programBytes|ByteBus)"
                 app ui)
if(found)
  message(FATAL_ERROR "the window reaches the byte loops past the run steps (use ops::FlashSteps):\n${found}")
endif()
