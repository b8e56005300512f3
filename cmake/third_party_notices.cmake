# Writes the licence notices of the third-party code that the program carries
# inside it: the libraries linked into it (from their Debian packages'
# copyright files) and every npm package that the statistics page embeds (the
# chart, date-picker and typeface packages and what they bring along: every
# package of package-lock.json that is not a development tool). Installed
# beside the program's own licence.
#
# Run as a script: cmake -DOUT=<file> -DNODE_MODULES=<dir> -DLOCK=<package-lock.json>
#   -DDEBIAN_PACKAGES=<list> -P third_party_notices.cmake
set(debian_packages ${DEBIAN_PACKAGES})
file(READ ${LOCK} lock)
string(JSON count LENGTH "${lock}" packages)
set(npm_packages "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON path MEMBER "${lock}" packages ${i})
  if(NOT path MATCHES "^node_modules/")
    continue()  # the project itself
  endif()
  string(JSON dev ERROR_VARIABLE no_dev GET "${lock}" packages "${path}" dev)
  if(no_dev OR NOT dev)
    string(REGEX REPLACE "^(.*/)?node_modules/" "" pkg "${path}")
    list(APPEND npm_packages ${pkg})
  endif()
endforeach()
list(REMOVE_DUPLICATES npm_packages)
list(SORT npm_packages)

set(text "Third-party notices\n\npomly includes the following third-party code.\n")
set(rule "\n================================================================================\n")

foreach(pkg IN LISTS debian_packages)
  set(copyright /usr/share/doc/${pkg}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${copyright} is missing: run scripts/setup")
  endif()
  file(READ ${copyright} body)
  string(APPEND text "${rule}${pkg} (Debian package)\n\n${body}")
endforeach()

foreach(pkg IN LISTS npm_packages)
  set(dir ${NODE_MODULES}/${pkg})
  if(NOT EXISTS ${dir}/package.json)
    message(FATAL_ERROR "${dir} is missing: run scripts/setup")
  endif()
  file(READ ${dir}/package.json manifest)
  string(JSON version GET "${manifest}" version)
  string(JSON license GET "${manifest}" license)
  string(JSON author ERROR_VARIABLE no_author GET "${manifest}" author)
  if(no_author)
    set(author "")
  elseif(author MATCHES "^{")
    string(JSON author GET "${author}" name)
  endif()
  string(APPEND text "${rule}${pkg} ${version} (npm package), licence: ${license}\n")
  if(author)
    string(APPEND text "Author: ${author}\n")
  endif()
  set(licence_file "")
  foreach(name LICENSE LICENSE.txt LICENSE.md LICENCE)
    if(NOT licence_file AND EXISTS ${dir}/${name})
      set(licence_file ${dir}/${name})
    endif()
  endforeach()
  if(licence_file)
    file(READ ${licence_file} body)
    string(APPEND text "\n${body}")
  elseif(license STREQUAL "MIT")
    # The standard MIT terms, for a package that states the licence without
    # shipping its text.
    string(APPEND text "
Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the \"Software\"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
")
  else()
    message(FATAL_ERROR "${pkg} ships no LICENSE file and its licence ${license} has no text here")
  endif()
endforeach()

file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
