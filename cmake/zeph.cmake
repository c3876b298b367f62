# zeph_program(name SOURCES ... [LIBS ...]): a program of the toolchain, built
# into bin/ beside the installed data.
function(zeph_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} zeph_common)
  # The driver starts eight programs for one file: linked with the C++
  # run-time library inside, each starts as fast as a C program. The
  # sanitizers need the shared run-time, so their builds keep it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZEPH_SANITIZE AND NOT ZEPH_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  add_dependencies(${name} zeph_data)
  install(TARGETS ${name} DESTINATION bin)
  # The installer target packs every program.
  set_property(GLOBAL APPEND PROPERTY ZEPH_PROGRAMS ${name})
endfunction()

# What every unit of a test program is compiled with: common/tests holds
# tool_run.h (running programs, fixtures, gpsim, symbol files) and
# objbuild.h (object files built and read apart from the object library);
# tests know the build tree (an installation) and the source tree.
# ZEPH_TEST_FLAGS go to every unit but those of a test program that does
# its heavy work itself (`own_work`).
function(zeph_test_settings target own_work)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
  target_compile_definitions(${target} PRIVATE
    ZEPH_BUILD_DIR="${CMAKE_BINARY_DIR}" ZEPH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT own_work)
    target_compile_options(${target} PRIVATE ${ZEPH_TEST_FLAGS})
  endif()
endfunction()

# zeph_shared_test_source(target source): the object library `target` of one
# source that several test programs link, made on first use.
function(zeph_shared_test_source target source)
  if(NOT TARGET ${target})
    add_library(${target} OBJECT ${source})
    target_link_libraries(${target} PRIVATE GTest::gtest)
    zeph_test_settings(${target} FALSE)
  endif()
endfunction()

# zeph_test(name [OWN_WORK] SOURCES ... [LIBS ...]): a GoogleTest executable
# run by ctest. OWN_WORK: the program's heavy work is its own (random programs
# made and run on the host), not that of the programs and libraries it tests.
function(zeph_test name)
  if(NOT ZEPH_TESTS)
    # A placeholder never built, so that the folders' lines about their
    # test programs still configure.
    add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/no_tests.cpp)
    return()
  endif()
  cmake_parse_arguments(T "OWN_WORK" "" "SOURCES;LIBS" ${ARGN})
  # The sources many test programs share are compiled once: the main
  # (each test process runs in a scratch directory of its own) and the
  # harness that builds C programs and runs them in gpsim.
  set(sources)
  set(shared zeph_test_main)
  zeph_shared_test_source(zeph_test_main ${CMAKE_SOURCE_DIR}/cmake/test_main.cpp)
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    if(path STREQUAL "${CMAKE_SOURCE_DIR}/codegen/tests/csim.cpp")
      zeph_shared_test_source(zeph_test_csim ${path})
      list(APPEND shared zeph_test_csim)
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${shared} ${T_LIBS} GTest::gtest)
  zeph_test_settings(${name} ${T_OWN_WORK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} zeph_data)
  # The random testers' long runs (`*LongRun.*`, as many seeds as the
  # environment asks for) are run by hand from the test program, not by
  # ctest: without seeds they would have nothing to do.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "-*LongRun.*"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "ZEPH_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
