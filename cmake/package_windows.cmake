# The Windows program as users get it, made by cpack in the cross build tree:
#   pomly-<version>-windows-x86_64.zip  a folder to unpack and put on PATH
#   pomly-<version>-windows-x86_64.exe  an installer for the current user
#                                       (packaging/windows/NSIS.template.in)
# Both carry the same files, in one folder: pomly.exe, README.txt, LICENSE.txt
# and THIRD-PARTY-NOTICES.txt. cmake --install lays out the same folder.

# The text files, with Windows line ends (packaging/windows/text_files.cmake).
set(text_dir ${PROJECT_BINARY_DIR}/windows)
set(text_files ${text_dir}/README.txt ${text_dir}/LICENSE.txt ${text_dir}/THIRD-PARTY-NOTICES.txt)
set(text_script ${PROJECT_SOURCE_DIR}/packaging/windows/text_files.cmake)
add_custom_command(
  OUTPUT ${text_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${text_dir}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DNOTICES=${POMLY_THIRD_PARTY_NOTICES}
    -DOUT_DIR=${text_dir} -P ${text_script}
  DEPENDS ${text_script} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${POMLY_THIRD_PARTY_NOTICES}
  COMMENT "Writing the Windows package's text files"
  VERBATIM)
add_custom_target(windows_text_files ALL DEPENDS ${text_files})

# One folder, the program beside its documents: the folder a user puts on PATH.
if(TARGET pomly)
  install(TARGETS pomly RUNTIME DESTINATION .)
endif()
install(FILES ${text_files} DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME pomly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The pomly developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pomly-app.github.io/pomly/")
set(CPACK_PACKAGE_FILE_NAME pomly-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY pomly)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The installer's licence page shows the copy with Windows line ends, which
# is written at build time (CPACK_RESOURCE_FILE_LICENSE must exist at
# configure time).
set(CPACK_POMLY_LICENSE_PAGE ${text_dir}/LICENSE.txt)
# The debug information of a Release build is of no use to users.
set(CPACK_STRIP_FILES TRUE)
# The project's installer script replaces CPack's, which installs for all
# users and so needs administrator rights.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
include(CPack)
