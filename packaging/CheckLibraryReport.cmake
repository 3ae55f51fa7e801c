# Starts the program (offscreen, stopped after a few seconds) beside board libraries it
# cannot use, and checks that its error output says why.
# Run by CTest: cmake -DPROGRAM=... -DWORK_DIR=... -DSOME_LIBRARY=<a loadable library
#               without the board functions> -P CheckLibraryReport.cmake
cmake_minimum_required(VERSION 3.25)

# Copies the program into a fresh folder, lets `setup` fill it, runs it; sets <case>_err.
function(start_in case)
  set(dir ${WORK_DIR}/${case})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${PROGRAM} DESTINATION ${dir})
  get_filename_component(name ${PROGRAM} NAME)
  if(case STREQUAL "not-a-library")
    file(WRITE ${dir}/libZelno.so "this is not a shared library\n")
  elseif(case STREQUAL "no-functions")
    file(COPY_FILE ${SOME_LIBRARY} ${dir}/libZelno.so)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${dir}/${name}
                  WORKING_DIRECTORY ${dir} TIMEOUT 4 OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REAL_PATH ${dir} real_dir)
  set(${case}_err "${err}" PARENT_SCOPE)
  set(${case}_lib "${real_dir}/libZelno.so" PARENT_SCOPE)
endfunction()

function(expect case needle)
  string(FIND "${${case}_err}" "${needle}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${case}: the error output lacks [${needle}]:\n${${case}_err}")
  endif()
endfunction()

start_in(missing)
expect(missing "Board library: cannot load ${missing_lib}: file not found\n")

start_in(not-a-library)
expect(not-a-library "Board library: cannot load ${not-a-library_lib}: ")

start_in(no-functions)
# The first call the start-up needs names the missing function.
expect(no-functions "Board library: ${no-functions_lib} has no function InstallZelnoDriver\n")

file(REMOVE_RECURSE ${WORK_DIR})
