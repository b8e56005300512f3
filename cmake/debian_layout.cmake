# Run by CPack on the staged files of the Debian package, before it is built:
# moves what Debian keeps in other places than the GNU layout.
#  - zsh on Debian reads completions of packages from vendor-completions; its
#    site-functions under /usr/local is for local installs only.
#  - Every package carries its licence as /usr/share/doc/<name>/copyright:
#    the program's own, then those of the third-party code built into it.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share")
if(NOT EXISTS "${root}")
  message(FATAL_ERROR "debian_layout: no staged files under ${root}")
endif()
file(MAKE_DIRECTORY "${root}/zsh/vendor-completions")
file(RENAME "${root}/zsh/site-functions/_pomly" "${root}/zsh/vendor-completions/_pomly")
file(REMOVE_RECURSE "${root}/zsh/site-functions")
file(READ "${root}/doc/pomly/LICENSE" own)
file(READ "${root}/doc/pomly/THIRD-PARTY-NOTICES" others)
file(WRITE "${root}/doc/pomly/copyright" "${own}\n${others}")
