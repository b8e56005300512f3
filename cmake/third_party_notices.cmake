# Writes the licence notices of the third-party code that the program carries
# inside it: the libraries linked into it (from their Debian packages'
# copyright files) and the chart, date-picker and typeface packages embedded in
# the statistics page (from their npm packages). Installed beside the program's
# own licence.
#
# Run as a script: cmake -DOUT=<file> -DNODE_MODULES=<dir> -P third_party_notices.cmake
set(debian_packages libfmt-dev libyaml-cpp-dev libutf8proc-dev libhowardhinnant-date-dev)
set(npm_packages apexcharts air-datepicker @fontsource/inter)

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
  if(EXISTS ${dir}/LICENSE)
    file(READ ${dir}/LICENSE body)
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
