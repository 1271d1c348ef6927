# Helpers shared by every folder's CMakeLists.txt.

# Adds DIR when it holds a CMakeLists.txt.
function(camd_add_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every immediate sub-folder that holds a CMakeLists.txt, in name order.
function(camd_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# camd_library(NAME SOURCES a.cpp ... [DEPS lib ...] [PUBLIC_INCLUDE dir])
# One static library per folder; its folder is on the include path of its users.
function(camd_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# camd_test(NAME SOURCES a.cpp ... [DEPS lib ...] [LABELS kind [label ...]] [TIMEOUT s]
#           [PROCESSORS n])
# Every test case runs as its own process, so each gets its own device root and
# the cases of all binaries run in parallel under ctest -j. LABELS starts with
# the kind (unit, integration or e2e; unit when none is given); the labels after
# it arrange the run of scripts/test.sh (README.md, "Tests"):
#   heavy   a case keeps a core busy (it encodes video, or soaks): it takes one
#           of the run's "cores" (ctest --resource-spec-file), so that no more
#           such cases run at once than the machine has cores, while the many
#           cases that mostly sleep run side by side.
#   timing  a case checks behaviour over real time (periods, time-outs, long
#           holds) of code that other cases run as well: the sanitizer pass
#           leaves it to the normal pass.
# PROCESSORS tells ctest how many of its -j slots one case takes (cases that run
# the whole camera pipeline), so that fewer of them share the machine at once.
function(camd_test name)
  cmake_parse_arguments(A "" "TIMEOUT;PROCESSORS" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_PROCESSORS)
    set(A_PROCESSORS 1)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} camd_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM camd_test_pch)
  target_compile_options(${name} PRIVATE ${CAMD_TEST_COMPILE_OPTIONS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${A_TIMEOUT} PROCESSORS ${A_PROCESSORS})
  # List-valued properties do not pass through gtest_discover_tests whole: a
  # script that ctest reads after the discovered cases sets them.
  set(props "LABELS \"${A_LABELS}\" ENVIRONMENT \"CAMD_SOURCE_DIR=${PROJECT_SOURCE_DIR};CAMD_BINARY_DIR=${PROJECT_BINARY_DIR}\"")
  if("heavy" IN_LIST A_LABELS)
    string(APPEND props " RESOURCE_GROUPS cores:1")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}" "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES ${props})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  set_property(GLOBAL PROPERTY CAMD_TEST_LABELS_${name} "${A_LABELS}")
endfunction()

# camd_test_cases(NAME MATCHING regex LABELS label ...): the cases of the test
# binary NAME (made by camd_test in the same folder) whose "Suite.Case" names
# match regex take these labels besides the binary's own.
function(camd_test_cases name)
  cmake_parse_arguments(A "" "MATCHING" "LABELS" ${ARGN})
  get_property(labels GLOBAL PROPERTY CAMD_TEST_LABELS_${name})
  list(APPEND labels ${A_LABELS})
  set(props "LABELS \"${labels}\"")
  if("heavy" IN_LIST labels)
    string(APPEND props " RESOURCE_GROUPS cores:1")
  endif()
  string(REPLACE "\\" "\\\\" regex "${A_MATCHING}")
  file(APPEND "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake"
       "foreach(t IN LISTS ${name}_TESTS)\n  string(REPLACE \"${name}.\" \"\" case \"\${t}\")\n"
       "  if(case MATCHES \"${regex}\")\n    set_tests_properties(\"\${t}\" PROPERTIES ${props})\n  endif()\n"
       "endforeach()\n")
endfunction()

# camd_module_library(NAME SOURCES ... DEPS ...): a library whose entry points the
# start-up code calls (a module's register function, the recorder link, ...). It is
# linked into the camd program; see the end of the top-level CMakeLists.txt.
function(camd_module_library name)
  camd_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CAMD_MODULE_LIBS ${name})
endfunction()
