# No quoted include climbs out of its folder with "..": it would pass by the walls (a path
# relative to the including file needs no include folder), and the build tools file the
# header under a path through the layer links that does not exist, so the including
# sources were compiled again on every build.
# Run by CTest: cmake -DSOURCE_DIR=... -P NoClimbingIncludes.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/FindLines.cmake)
zelno_find_lines(found "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./"
                 app banks base board buffer cli flash flashtable line ops sim ui bench fuzz tests)
if(found)
  message(FATAL_ERROR "includes that climb out of their folder (name the folder instead):\n${found}")
endif()
