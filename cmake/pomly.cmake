# Helpers shared by every component's CMakeLists.txt.

set(POMLY_WARNINGS -Wall -Wextra -Wpedantic)

# pomly_component(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...]
#                 [POSIX_SOURCES ...] [WIN32_SOURCES ...] [POSIX_DEPS ...] [WIN32_DEPS ...]
#                 [POSIX_TESTS ...] [WIN32_TESTS ...] [POSIX_TEST_DEPS ...] [WIN32_TEST_DEPS ...]
#                 [POSIX_HEADERS_OF ...] [WIN32_HEADERS_OF ...])
# Declares the static library pomly_<name> with the repository root as its include
# root, and registers its tests for the single pomly_tests binary. The POSIX_ and
# WIN32_ lists add to the plain ones on that system only: the twins of an
# operating-system file (file_posix.cc, file_win32.cc) and what each one needs.
# HEADERS_OF names pkg-config modules whose headers only are used: the library
# itself is loaded when first needed (internal/platform/shared_library.h).
function(pomly_component name)
  set(lists SOURCES DEPS TESTS TEST_DEPS HEADERS_OF)
  set(keywords ${lists})
  foreach(list IN LISTS lists)
    list(APPEND keywords POSIX_${list} WIN32_${list})
  endforeach()
  cmake_parse_arguments(ARG "" "" "${keywords}" ${ARGN})
  pomly_system(system)
  foreach(list IN LISTS lists)
    list(APPEND ARG_${list} ${ARG_${system}_${list}})
  endforeach()
  set(target pomly_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_compile_options(${target} PRIVATE ${POMLY_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  foreach(module IN LISTS ARG_HEADERS_OF)
    pkg_check_modules(POMLY_HEADERS_${module} REQUIRED ${module})
    target_include_directories(${target} PRIVATE ${POMLY_HEADERS_${module}_INCLUDE_DIRS})
  endforeach()
  if(POMLY_BUILD_TESTS AND ARG_TESTS)
    list(TRANSFORM ARG_TESTS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    set_property(GLOBAL APPEND PROPERTY POMLY_TEST_SOURCES ${ARG_TESTS})
    set_property(GLOBAL APPEND PROPERTY POMLY_TEST_LIBS ${target} ${ARG_TEST_DEPS})
  endif()
endfunction()

# Sets out to the system being built for: WIN32 or POSIX, the prefix of the
# system's lists in pomly_component and pomly_test_program.
function(pomly_system out)
  if(WIN32)
    set(${out} WIN32 PARENT_SCOPE)
  else()
    set(${out} POSIX PARENT_SCOPE)
  endif()
endfunction()

# pomly_test_program(<name> SOURCES ... [DEPS ...] [ONLY POSIX|WIN32] [UNICODE]
#                    [BESIDE_TESTS] [TEST|POSIX_TEST|WIN32_TEST <test name>
#                    COMMAND ... [ENVIRONMENT ...] [TIMEOUT <seconds>]])
# A small program that tests start (a probe), built with the tests only, and
# only on the system named by ONLY when that is given. UNICODE gives it the
# wide-character entry point of Windows; BESIDE_TESTS puts it beside
# pomly_tests, where the tests find it by name alone. TEST registers a test
# that runs COMMAND (with the given environment and timeout); POSIX_TEST and
# WIN32_TEST do so on that system only.
function(pomly_test_program name)
  cmake_parse_arguments(ARG "UNICODE;BESIDE_TESTS" "ONLY;TEST;POSIX_TEST;WIN32_TEST;TIMEOUT"
    "SOURCES;DEPS;COMMAND;ENVIRONMENT" ${ARGN})
  pomly_system(system)
  if(NOT ARG_TEST)
    set(ARG_TEST ${ARG_${system}_TEST})
  endif()
  if(NOT POMLY_BUILD_TESTS OR (ARG_ONLY AND NOT ARG_ONLY STREQUAL system))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${POMLY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_UNICODE)
    target_compile_options(${name} PRIVATE -municode)
    target_link_options(${name} PRIVATE -municode)
  endif()
  if(ARG_BESIDE_TESTS)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(ARG_TEST)
    add_test(NAME ${ARG_TEST} COMMAND ${ARG_COMMAND})
    set_tests_properties(${ARG_TEST} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    if(ARG_TIMEOUT)
      set_tests_properties(${ARG_TEST} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
  endif()
endfunction()

# Builds pomly_tests from every registered test source.
function(pomly_finish_tests)
  if(NOT POMLY_BUILD_TESTS)
    return()
  endif()
  get_property(sources GLOBAL PROPERTY POMLY_TEST_SOURCES)
  get_property(libs GLOBAL PROPERTY POMLY_TEST_LIBS)
  if(NOT sources)
    return()
  endif()
  list(REMOVE_DUPLICATES libs)
  add_executable(pomly_tests ${sources})
  target_compile_options(pomly_tests PRIVATE ${POMLY_WARNINGS})
  target_include_directories(pomly_tests PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests that compare against files in the tree find it through this.
  target_compile_definitions(pomly_tests PRIVATE POMLY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(pomly_tests PRIVATE ${libs} GTest::gtest_main GTest::gmock Threads::Threads)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # The Windows build runs under Wine, where every start costs: the suite
    # runs whole, once in each zone. Its process tests start the probe
    # program, which is built with it.
    if(TARGET pomly_process_probe)
      add_dependencies(pomly_tests pomly_process_probe)
    endif()
    pomly_wine_environment(wine_env)
    add_test(NAME unit_tests_in_berlin COMMAND pomly_tests --gtest_brief=1)
    set_tests_properties(unit_tests_in_berlin PROPERTIES
      ENVIRONMENT "TZ=Europe/Berlin;${wine_env}" FIXTURES_REQUIRED wine_prefix TIMEOUT 900)
    add_test(NAME unit_tests_in_utc COMMAND pomly_tests --gtest_brief=1)
    set_tests_properties(unit_tests_in_utc PROPERTIES
      ENVIRONMENT "TZ=UTC;${wine_env}" FIXTURES_REQUIRED wine_prefix TIMEOUT 900)
    return()
  endif()
  gtest_discover_tests(pomly_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TZ=Europe/Berlin")
  # The whole suite once more in a zone without daylight saving time, so that
  # no test passes only because of the zone it happens to run in.
  add_test(NAME unit_tests_in_utc COMMAND pomly_tests --gtest_brief=1)
  set_tests_properties(unit_tests_in_utc PROPERTIES ENVIRONMENT "TZ=UTC")
endfunction()

# The environment of a test run under Wine: a prefix of its own in the build
# tree, created once by the wine_prefix fixture (tests/windows), and no debug
# chatter. Mono and Gecko are never needed, so Wine doesn't ask for them.
function(pomly_wine_environment out)
  set(${out} "WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=" PARENT_SCOPE)
endfunction()
