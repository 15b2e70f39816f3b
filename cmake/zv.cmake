# zv_test(NAME [DISPLAY] SOURCES... LIBS ...): one GoogleTest executable registered
# with CTest. Tests run from the build folder with a private temporary directory
# each, so tests that write registry hives or databases never see one another's
# files. DISPLAY: the tests show real windows, find them by title, click, type
# and take screenshots. Each starts an X server of its own when it can; where it
# falls back to the shared display, two at once would find, cover and take the
# focus of each other's windows, so they take turns. Every test case is labelled
# with the name of its executable, so a run can pick executables (ctest -L).
function(zv_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  set(locks "")
  if(ARG_DISPLAY)
    set(locks RESOURCE_LOCK zv_display)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The folders are compiled in as well: a list-valued ENVIRONMENT would be split
  # apart on its way through test discovery.
  target_compile_definitions(${name} PRIVATE ZV_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
                                             ZV_BINARY_ROOT="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS ${name} ${locks})
endfunction()

# zv_install_libraries(TARGET...): shared libraries into the lib folder. Each
# finds the libraries it needs beside itself, a server library loaded by path
# included, without LD_LIBRARY_PATH.
function(zv_install_libraries)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
  endforeach()
endfunction()

# zv_install_programs(TARGET...): programs into the bin folder, finding the
# libraries in the lib folder of the same prefix.
function(zv_install_programs)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${ZV_BIN_TO_LIB}")
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
endfunction()
