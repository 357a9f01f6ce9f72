# SPDX-License-Identifier: LGPL-2.1-or-later
# Fails unless the README's C code block is exactly the file EXAMPLE (less its licence line).
# cmake -DREADME=README.md -DEXAMPLE=brightness.c -P readme_block.cmake
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
# The file's licence line is not part of the example the README shows.
string(REGEX REPLACE "^/\\* SPDX-License-Identifier: [^\n]*\n" "" example "${example}")
string(FIND "${readme}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no C code block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} block)
if(NOT block STREQUAL example)
  message(FATAL_ERROR "the C code block of ${README} differs from ${EXAMPLE}: copy the file into the README")
endif()
