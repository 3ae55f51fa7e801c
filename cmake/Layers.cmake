# Folders as walls. Every source folder is one library, and a target's include path holds
# only a link to its own folder; the folders below come with the targets it links. An
# include that runs up the layers (or sideways to a folder not linked) finds no file.
#
#   base <- board, flash, flashtable, buffer, banks <- ops <- app, line <- ui, cli (no app)

set(ZELNO_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layers)
set_property(GLOBAL PROPERTY ZELNO_WALLS ON)

# The include folder through which `dir` (a folder of the source tree) is seen.
function(zelno_layer_include_dir dir out)
  set(inc ${ZELNO_LAYER_INCLUDE_ROOT}/${dir})
  get_property(walls GLOBAL PROPERTY ZELNO_WALLS)
  if(walls AND NOT EXISTS ${inc}/${dir})
    file(MAKE_DIRECTORY ${inc})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${inc}/${dir} SYMBOLIC RESULT failed)
    if(failed)
      # Without links (a Windows account without the right) the tree builds unwalled.
      message(WARNING "Cannot link ${inc}/${dir} (${failed}): the layers are not walled off")
      set_property(GLOBAL PROPERTY ZELNO_WALLS OFF)
      set(walls OFF)
    endif()
  endif()
  if(walls AND EXISTS ${inc}/${dir})
    set(${out} ${inc} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_SOURCE_DIR} PARENT_SCOPE)
  endif()
endfunction()

# zelno_layer(<folder> [LINK <targets>...]): the library zelno_<folder> from the folder's
# sources (main.cpp stays out: it belongs to the program), seeing itself and what it links;
# of the files made per system only this system's is built.
function(zelno_layer dir)
  cmake_parse_arguments(arg "" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  # One file per system: <name>Posix.cpp on Unix-like systems, <name>Windows.cpp on Windows.
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX ".*Posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX ".*Windows\\.cpp$")
  endif()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX ".*\\.cpp$")
  zelno_layer_include_dir(${dir} inc)
  if(cpps)
    add_library(zelno_${dir} STATIC ${srcs})
    target_include_directories(zelno_${dir} PUBLIC ${inc})
    target_link_libraries(zelno_${dir} PUBLIC ${arg_LINK})
    target_compile_options(zelno_${dir} PRIVATE ${ZELNO_WARNINGS})
  else()
    # Headers only.
    add_library(zelno_${dir} INTERFACE ${srcs})
    target_include_directories(zelno_${dir} INTERFACE ${inc})
    target_link_libraries(zelno_${dir} INTERFACE ${arg_LINK})
  endif()
endfunction()
