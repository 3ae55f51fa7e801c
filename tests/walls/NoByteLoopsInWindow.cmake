# The window's runs go through the run steps of ops/: no source of app/ or ui/ includes
# the byte loops' header or calls a loop itself, so the window cannot grow a second run
# path beside the one the command line runs on.
# Run by CTest: cmake -DSOURCE_DIR=... -P NoByteLoopsInWindow.cmake
cmake_minimum_required(VERSION 3.25)

set(found "")
foreach(dir app ui)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX
         "#[ \t]*include[ \t]*[\"<]flash/ByteBus\\.h|flash::(readBytes|verifyBytes|blankBytes|matchBytes|programBytes|ByteBus)")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
      string(APPEND found "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the window reaches the byte loops past the run steps (use ops::FlashSteps):\n${found}")
endif()
