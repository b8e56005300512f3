# Writes the text files that travel beside pomly.exe, with Windows line ends
# (CR LF), which every Windows editor shows as lines:
#   README.txt                the README's opening (what pomly is) and its
#                             Windows install section, which says where the
#                             files live and how to uninstall
#   LICENSE.txt               the licence
#   THIRD-PARTY-NOTICES.txt   the licences of the libraries built into pomly.exe
#
# Run as a script: cmake -DREADME=<README.md> -DLICENSE=<LICENSE>
#   -DNOTICES=<notices> -DOUT_DIR=<dir> -P text_files.cmake

# The heading of the README's Windows section; the section ends at the next
# heading of its level or above.
set(windows_heading "### Windows")

function(write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path}.tmp "${text}")
  file(RENAME ${path}.tmp ${path})
endfunction()

file(READ ${README} readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
# The opening: the title and the text up to the first section.
string(FIND "${readme}" "\n## " first_section)
if(first_section EQUAL -1)
  message(FATAL_ERROR "${README} has no sections")
endif()
string(SUBSTRING "${readme}" 0 ${first_section} opening)
string(FIND "${readme}" "\n${windows_heading}\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section '${windows_heading}'")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
# The section's own heading is skipped when looking for where it ends.
string(LENGTH "${windows_heading}" heading_length)
string(SUBSTRING "${section}" ${heading_length} -1 rest)
string(REGEX MATCH "\n###? " next "${rest}")
if(next)
  string(FIND "${rest}" "${next}" end)
  math(EXPR end "${end} + ${heading_length} + 1")
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
string(REGEX REPLACE "\n+$" "\n" section "${section}")
write_crlf(${OUT_DIR}/README.txt "${opening}\n${section}")

file(READ ${LICENSE} licence)
write_crlf(${OUT_DIR}/LICENSE.txt "${licence}")
file(READ ${NOTICES} notices)
write_crlf(${OUT_DIR}/THIRD-PARTY-NOTICES.txt "${notices}")
