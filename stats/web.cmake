# The web report's part of pomly_stats: the loopback HTTP server (over
# cpp-httplib, compiled in), the static files of the embedded web tree, the
# page handler and its template. Included by CMakeLists.txt.
include(${PROJECT_SOURCE_DIR}/cmake/httplib.cmake)
target_sources(pomly_stats PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/byte_range.cc
  ${CMAKE_CURRENT_LIST_DIR}/html_escape.cc
  ${CMAKE_CURRENT_LIST_DIR}/http_request.cc
  ${CMAKE_CURRENT_LIST_DIR}/http_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/page_template.cc
  ${CMAKE_CURRENT_LIST_DIR}/static_handler.cc
  ${CMAKE_CURRENT_LIST_DIR}/page.cc
  ${CMAKE_CURRENT_LIST_DIR}/server.cc)
target_link_libraries(pomly_stats PUBLIC pomly_static pomly_ui pomly_platform)
target_link_libraries(pomly_stats PRIVATE pomly_httplib)
if(POMLY_BUILD_TESTS)
  set_property(GLOBAL APPEND PROPERTY POMLY_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/html_escape_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/http_request_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/http_server_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/page_template_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/page_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/static_handler_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/server_test.cc)
  set_property(GLOBAL APPEND PROPERTY POMLY_TEST_LIBS pomly_stats pomly_testing)
endif()
