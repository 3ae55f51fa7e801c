# No quoted include climbs out of its folder with "..": it would pass by the walls (a path
# relative to the including file needs no include folder), and the build tools file the
# header under a path through the layer links that does not exist, so the including
# sources were compiled again on every build.
# Run by CTest: cmake -DSOURCE_DIR=... -P NoClimbingIncludes.cmake
cmake_minimum_required(VERSION 3.25)

set(found "")
foreach(dir app banks base board buffer cli flash flashtable line ops sim ui bench fuzz tests)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
      string(APPEND found "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder (name the folder instead):\n${found}")
endif()
