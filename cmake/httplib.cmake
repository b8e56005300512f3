# cpp-httplib, the statistics page's web server library, as the imported
# target pomly_httplib: its single header, compiled into the program on both
# systems (no shared library to load, no package to depend on at run time).
# Linux takes it from the cache that scripts/setup fills (scripts/fetch-httplib:
# Debian ships only a split form with a shared library); the Windows build
# finds the same header among its libraries (scripts/setup-windows).
include_guard(GLOBAL)

set(POMLY_HTTPLIB_VERSION 0.11.4)
if(WIN32)
  find_path(POMLY_HTTPLIB_DIR httplib.h REQUIRED)
else()
  if(DEFINED ENV{POMLY_HTTPLIB_CACHE})
    set(httplib_cache "$ENV{POMLY_HTTPLIB_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(httplib_cache "$ENV{XDG_CACHE_HOME}/pomly")
  else()
    set(httplib_cache "$ENV{HOME}/.cache/pomly")
  endif()
  set(POMLY_HTTPLIB_DIR "${httplib_cache}/cpp-httplib-${POMLY_HTTPLIB_VERSION}" CACHE PATH
    "Folder of cpp-httplib's single header httplib.h")
endif()
if(NOT EXISTS "${POMLY_HTTPLIB_DIR}/httplib.h")
  message(FATAL_ERROR "cpp-httplib ${POMLY_HTTPLIB_VERSION}'s single header is missing from "
    "${POMLY_HTTPLIB_DIR}: run scripts/setup, which fetches it (or set POMLY_HTTPLIB_DIR)")
endif()
file(STRINGS "${POMLY_HTTPLIB_DIR}/httplib.h" httplib_version_line
  REGEX "^#define CPPHTTPLIB_VERSION ")
if(NOT httplib_version_line MATCHES "\"${POMLY_HTTPLIB_VERSION}\"")
  message(FATAL_ERROR "${POMLY_HTTPLIB_DIR}/httplib.h is not cpp-httplib "
    "${POMLY_HTTPLIB_VERSION} (${httplib_version_line}): run scripts/setup")
endif()

add_library(pomly_httplib INTERFACE)
# A system folder: the library's own code is not held to our warnings.
target_include_directories(pomly_httplib SYSTEM INTERFACE ${POMLY_HTTPLIB_DIR})
target_link_libraries(pomly_httplib INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(pomly_httplib INTERFACE ws2_32)
endif()
