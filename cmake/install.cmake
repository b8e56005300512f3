# Installing pomly: the program, its manual page, shell completions and
# documents in the GNU directory layout (cmake --install), and a Debian package
# of the same files (cpack -G DEB). The Windows program has its own layout and
# packages (cmake/package_windows.cmake).
include(GNUInstallDirs)

if(TARGET pomly AND NOT WIN32)
  install(TARGETS pomly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The licences of the libraries and page components built into the program.
# The Linux program links these statically (the web server library is
# compiled in from its header) and loads the rest with dlopen; the Windows
# program links every library it uses.
set(notice_packages libfmt-dev libyaml-cpp-dev libutf8proc-dev libhowardhinnant-date-dev
  libcpp-httplib-dev)
if(WIN32)
  list(APPEND notice_packages libsdl2-dev libsndfile1-dev libmpg123-dev libmp3lame0 libflac-dev
    libopus-dev libogg-dev libvorbis-dev libcurl4-openssl-dev)
endif()
set(POMLY_THIRD_PARTY_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
add_custom_command(
  OUTPUT ${POMLY_THIRD_PARTY_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DOUT=${POMLY_THIRD_PARTY_NOTICES}
    -DNODE_MODULES=${PROJECT_SOURCE_DIR}/node_modules -DLOCK=${PROJECT_SOURCE_DIR}/package-lock.json
    "-DDEBIAN_PACKAGES=${notice_packages}" -P ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake ${PROJECT_SOURCE_DIR}/package-lock.json
  COMMENT "Collecting the third-party licence notices"
  VERBATIM)
add_custom_target(third_party_notices ALL DEPENDS ${POMLY_THIRD_PARTY_NOTICES})

# Windows has a layout and packages of its own; the rest is for Unix-like
# systems: manual, shells, Debian.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/package_windows.cmake)
  return()
endif()

if(TARGET man_page_file)
  install(FILES ${POMLY_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Completion scripts go where each shell looks for them by itself.
set(completion_dir ${PROJECT_SOURCE_DIR}/packaging/completion)
install(FILES ${completion_dir}/pomly.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pomly)
install(FILES ${completion_dir}/_pomly DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${completion_dir}/pomly.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${POMLY_THIRD_PARTY_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The Debian package: pomly_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pomly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The pomly developers <pomly-app@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "productivity timer for the command line, based on the Pomodoro Technique")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION "pomly counts down work sessions and breaks in the terminal, records
every work session in a database file, and lists, re-tags and summarises
them (JSON, or a local web page with charts). Desktop notifications,
ambient sounds and a status line for status bars are included.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pomly-app.github.io/pomly/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program links only the C library at start; dpkg-shlibdeps (dpkg-dev)
# finds the version it needs. Without it, any libc6 is declared.
find_program(POMLY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(POMLY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()
# Loaded on first use (internal/platform/shared_library.h), so the program
# works without them: sound output, sound files, desktop notifications, the
# release check of --version.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libsndfile1, libnotify4, libcurl4")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_layout.cmake)
include(CPack)
