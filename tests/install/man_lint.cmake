# Checks the man pages with mandoc's linter at every level, style included. The one
# message let through is a cross reference to a sibling page or to hunspell(1), which
# mandoc looks for among the pages installed on this machine.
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
string(REGEX REPLACE
  "[^\n]*(referenced manual not found: Xr (matchup|cprose|shprose|prose-spellcheck|hunspell) 1|mandoc.db lacks hunspell\\(1\\) entry)[^\n]*\n"
  "" remaining "${output}")
if(NOT remaining STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint:\n${remaining}")
endif()
if(status GREATER 1)
  message(FATAL_ERROR "mandoc -Tlint failed (status ${status}):\n${output}")
endif()
