# vantel_module(NAME SOURCES ... LIBS ...): one static library per module folder.
function(vantel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_LIBS})
endfunction()

# vantel_tests(NAME SOURCES ... LIBS ... [GUI]): a GoogleTest binary discovered by ctest.
# Every test runs with its own temporary HOME and XDG folders (see tests/support).
function(vantel_tests name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE vantel_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE vantel_test_main ${T_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 600)
endfunction()
