# Installs the build tree BUILD_DIR into a fresh prefix PREFIX, runs PREFIX/bin/lorvane -v and
# removes the prefix again:
#   cmake -DBUILD_DIR=build/release -DPREFIX=/tmp/p -P tests/cli/checkInstall.cmake
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()
if(NOT EXISTS "${PREFIX}/bin/lorvane")
  message(FATAL_ERROR "no ${PREFIX}/bin/lorvane after cmake --install:\n${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/lorvane" -v
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT status EQUAL 0 OR NOT out MATCHES "^lorvane version [0-9]+\\.[0-9]+\\.[0-9]+\n")
  message(FATAL_ERROR "installed lorvane -v: status ${status}, output \"${out}\", errors \"${err}\"")
endif()
message(STATUS "installed lorvane -v: ${out}")
