# One library per folder: every .cpp that is not a test or a fuzz target.
# Tests (*Test.cpp) beside the code form one test binary per folder,
# registered with CTest one test per case and labelled with the subsystem.
include(GoogleTest)

function(corvessa_library name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS;EXTRA_TEST_LIBS;EXCLUDE" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(f IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _all ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  set(_src)
  set(_tests)
  foreach(f IN LISTS _all)
    if(f MATCHES "Test\\.cpp$")
      list(APPEND _tests ${f})
    else()
      list(APPEND _src ${f})
    endif()
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(CORVESSA_TESTS AND _tests)
    add_executable(${name}_tests ${_tests})
    target_link_libraries(${name}_tests PRIVATE ${name} corvessa_testsupport corvessa_skipreport GTest::gtest GTest::gtest_main ${ARG_EXTRA_TEST_LIBS})
    target_compile_definitions(${name}_tests PRIVATE CORVESSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               CORVESSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Tests see only the drives they present themselves, never the host's disks.
    gtest_discover_tests(${name}_tests
      PROPERTIES LABELS ${ARG_LABEL}
                 ENVIRONMENT CORVESSA_DRIVES=${PROJECT_SOURCE_DIR}/testsupport/no-drives.txt
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
