# Checks the man pages with mandoc's linter at every level, style included. Let through
# are the messages about finding a cross-referenced page (mandoc looks for it among the
# pages and the database of this machine, which say nothing about ours) and the
# footer's naming of this project (.Os matchup), which mandoc would rather take from
# the system.
# Usage: cmake -DMANDOC=<mandoc, or empty> -DPAGES_DIR=<docs/man> -P man_lint.cmake
if(NOT MANDOC)
  # The test takes this line as a skip.
  message("SKIP: mandoc is not installed (apt-get install mandoc); the man pages are not checked")
  return()
endif()
set(pages ${PAGES_DIR}/matchup.1 ${PAGES_DIR}/cprose.1 ${PAGES_DIR}/shprose.1
  ${PAGES_DIR}/prose-spellcheck.1)
execute_process(COMMAND ${MANDOC} -Tlint -Wall ${pages}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
string(REGEX REPLACE "[^\n]*referenced manual not found: Xr [a-z-]+ 1[^\n]*\n" ""
  remaining "${output}")
string(REGEX REPLACE "[^\n]*outdated mandoc.db lacks [a-z-]+\\(1\\) entry[^\n]*\n" ""
  remaining "${remaining}")
string(REGEX REPLACE "[^\n]*operating system explicitly specified: Os matchup[^\n]*\n" ""
  remaining "${remaining}")
if(NOT remaining STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint:\n${remaining}")
endif()
if(status GREATER 1)
  message(FATAL_ERROR "mandoc -Tlint failed (status ${status}):\n${output}")
endif()
