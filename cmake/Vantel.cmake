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
  set(properties TIMEOUT 600)
  if(VANTEL_TEST_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${VANTEL_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties})
endfunction()

# vantel_module_dir(NAME LIBS ... [TEST_LIBS ...] [GUI_TESTS]): the usual module folder.
# Every *.cpp of the folder goes into the static library NAME (headers with Q_OBJECT are picked up by AUTOMOC);
# every tests/*_test.cpp becomes its own test binary NAME_<file> linked with the library,
# so one unfinished test file never stops the others from building.
function(vantel_module_dir name)
  cmake_parse_arguments(M "GUI_TESTS" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  vantel_module(${name} SOURCES ${sources} LIBS ${M_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    if(M_GUI_TESTS)
      vantel_tests(${name}_${stem} SOURCES ${t} LIBS ${name} ${M_TEST_LIBS} GUI)
    else()
      vantel_tests(${name}_${stem} SOURCES ${t} LIBS ${name} ${M_TEST_LIBS})
    endif()
  endforeach()
endfunction()
