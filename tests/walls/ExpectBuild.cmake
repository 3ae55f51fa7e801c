# Builds one probe target and checks the outcome: BUILDS=yes must compile; BUILDS=no must
# fail, and fail on the missing HEADER, not on anything else.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} --config ${CONFIG}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REPLACE "." "\\." header_regex "${HEADER}")
if(BUILDS)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "including ${HEADER} should build but did not:\n${out}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "including ${HEADER} built although it lies above or beside the layer")
elseif(NOT out MATCHES "${header_regex}[^\n]*(No such file|not found|cannot open)")
  message(FATAL_ERROR "the build failed, but not on the missing ${HEADER}:\n${out}")
endif()
