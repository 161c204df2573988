# Fails when a folder reaches a layer above its own. Run by CTest:
#   cmake -DROOT=<source dir> -P tools/checkLayers.cmake
# Layers, lowest first; each folder is one library (app/ is the executable). A source file of layer L (and a test of
# tests/L) may include headers of L and of the layers below it only, and a library (or a test
# executable of tests/L) may link only those. dormant/ (the code no option of the program reaches)
# sits above the executable: it may use every layer, and no layer, nor the executable, may use
# it; only tests link it. tests/cli and tests/statistical run the whole program and may use every
# layer; tests/support holds helpers shared by the tests.
set(layers foundation stats engine estimation run maximisation app dormant)
set(violations "")

function(layer_index name out)
  list(FIND layers "${name}" i)
  set(${out} ${i} PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  layer_index(${layer} own)
  foreach(dir "${ROOT}/${layer}" "${ROOT}/tests/${layer}")
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    file(GLOB_RECURSE sources "${dir}/*.h" "${dir}/*.cpp" "${dir}/*.in")
    foreach(file IN LISTS sources)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "\"(tests/)?([A-Za-z0-9_]+)/" m "${line}")
        if(NOT m)
          continue()
        endif()
        layer_index("${CMAKE_MATCH_2}" used)
        if(used GREATER own)
          file(RELATIVE_PATH rel "${ROOT}" "${file}")
          list(APPEND violations "${rel} (layer ${layer}) includes ${CMAKE_MATCH_2}: ${line}")
        endif()
      endforeach()
    endforeach()
    # Links: target_link_libraries of the library, LIBS of the test executable.
    if(EXISTS "${dir}/CMakeLists.txt")
      file(READ "${dir}/CMakeLists.txt" text)
      string(REGEX MATCHALL "lorvane_[a-z]+" libs "${text}")
      foreach(lib IN LISTS libs)
        string(REPLACE "lorvane_" "" name "${lib}")
        layer_index("${name}" used)
        if(used GREATER own)
          file(RELATIVE_PATH rel "${ROOT}" "${dir}/CMakeLists.txt")
          list(APPEND violations "${rel} (layer ${layer}) links ${lib}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layering: a folder reaches a layer above its own:\n  ${text}")
endif()
message(STATUS "Layering: ${layers} (lowest first), no folder reaches above its own")
