# vantel_module(NAME SOURCES ... LIBS ...): one library per module folder (static, shared in the AddressSanitizer
# build).
function(vantel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} ${VANTEL_LIBRARY_KIND} ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_LIBS})
endfunction()

# vantel_tests(NAME SOURCES ... LIBS ... [GUI] [SERIAL] [LOCK name]): a GoogleTest program discovered by ctest.
# Every test runs as its own process, with its own temporary HOME and XDG folders (see tests/support); SERIAL ones
# run with nothing else beside them, and those of one LOCK one at a time.
function(vantel_tests name)
  cmake_parse_arguments(T "GUI;SERIAL" "LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE vantel_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE vantel_test_main ${T_LIBS})
  endif()
  # Line tables are enough for a failing test's backtrace; the libraries it links keep their full debug info.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(properties TIMEOUT 600)
  if(T_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(T_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_LOCK})
  endif()
  if(VANTEL_TEST_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${VANTEL_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties})
endfunction()

# vantel_module_dir(NAME LIBS ... [TEST_LIBS ...] [GUI_TESTS] [ALONE_TESTS stem ...]): the usual module folder.
# Every *.cpp of the folder goes into the static library NAME (headers with Q_OBJECT are picked up by AUTOMOC).
# Every tests/*_test.cpp goes into one test program NAME_tests linked with the library: each program links the
# whole stack below it, so one per module instead of one per file keeps the build folder small.
# A test file whose process must be its own from the start (it sets the environment before main, or chooses
# something once per process) is named in ALONE_TESTS by its stem and becomes its own program NAME_<stem>.
function(vantel_module_dir name)
  cmake_parse_arguments(M "GUI_TESTS" "" "LIBS;TEST_LIBS;ALONE_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  vantel_module(${name} SOURCES ${sources} LIBS ${M_LIBS})
  set(gui)
  if(M_GUI_TESTS)
    set(gui GUI)
  endif()
  foreach(stem ${M_ALONE_TESTS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${stem}.cpp)
      message(FATAL_ERROR "${name}: ALONE_TESTS names tests/${stem}.cpp, which does not exist")
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  set(shared)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    if(stem IN_LIST M_ALONE_TESTS)
      vantel_tests(${name}_${stem} SOURCES ${t} LIBS ${name} ${M_TEST_LIBS} ${gui})
    else()
      list(APPEND shared ${t})
    endif()
  endforeach()
  if(shared)
    vantel_tests(${name}_tests SOURCES ${shared} LIBS ${name} ${M_TEST_LIBS} ${gui})
  endif()
endfunction()
