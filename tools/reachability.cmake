# The reachability check as a CTest test (tools/checkReachable.py): the program's libraries built
# once more without optimisation and with one section per function, linked with main by the check,
# which fails when a function of them is unreachable from main. Included by the top CMakeLists
# with the tests (not under the sanitizers, whose instrumentation keeps code alive).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(reachLibraries "")
foreach(layer maximisation run estimation engine stats foundation)
  get_target_property(sources lorvane_${layer} SOURCES)
  get_target_property(dir lorvane_${layer} SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${dir}/")
  add_library(lorvane_${layer}_reach STATIC ${sources})
  target_compile_options(lorvane_${layer}_reach PRIVATE -O0 -ffunction-sections)
  target_link_libraries(lorvane_${layer}_reach PRIVATE lorvane_options Eigen3::Eigen)
  list(APPEND reachLibraries $<TARGET_FILE:lorvane_${layer}_reach>)
endforeach()
add_library(lorvane_main_reach OBJECT ${PROJECT_SOURCE_DIR}/app/main.cpp)
target_compile_options(lorvane_main_reach PRIVATE -O0 -ffunction-sections)
target_link_libraries(lorvane_main_reach PRIVATE lorvane_options)
add_test(NAME Reachability.EveryFunctionIsReachableFromMain
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/checkReachable.py
          --cxx ${CMAKE_CXX_COMPILER} --main $<TARGET_OBJECTS:lorvane_main_reach> --link=${OpenMP_CXX_FLAGS}
          --work ${PROJECT_BINARY_DIR}/reach ${reachLibraries})
set_tests_properties(Reachability.EveryFunctionIsReachableFromMain PROPERTIES LABELS unit)
