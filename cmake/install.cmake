# Installation, the CMake package config and CPack packages.
#
# `cmake --install` puts the three programs, their man pages, the spell check, the
# field-record library (with the platform library it links and the headers its API
# needs) and a package config under the prefix, so that another project can say
#   find_package(matchup REQUIRED)
#   target_link_libraries(app PRIVATE matchup::fields)
# or `pkg-config --cflags --libs matchup`. The headers live in include/matchup/ and the
# library files are named for the project, so nothing clashes with other packages in
# a shared prefix such as /usr; a consumer still writes #include "fields/fields.h".
#
# Every file belongs to one of two components, which become the two Debian packages:
# `programs` (package matchup: the programs, the spell check, their man pages) and
# `development` (package libmatchup-dev: headers, static libraries, CMake and
# pkg-config files). Under the prefix /usr on Debian, GNUInstallDirs puts the library
# files in the multiarch folder (lib/x86_64-linux-gnu); elsewhere in lib/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MATCHUP_PROGRAMS_PACKAGE matchup)
set(MATCHUP_DEV_PACKAGE libmatchup-dev)

# The spell check's files: the program, the modules of its package, its word list
# and its man page.
set(MATCHUP_SPELLCHECK_PROGRAM ${PROJECT_SOURCE_DIR}/spellcheck/prose-spellcheck)
set(MATCHUP_SPELLCHECK_MODULES)
foreach(module IN ITEMS __init__ cli filters hunspell misspellings names prepass prose
    report sources)
  list(APPEND MATCHUP_SPELLCHECK_MODULES
    ${PROJECT_SOURCE_DIR}/spellcheck/prose_spellcheck/${module}.py)
endforeach()
set(MATCHUP_SPELLCHECK_WORDS ${PROJECT_SOURCE_DIR}/spellcheck/words)
set(MATCHUP_SPELLCHECK_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/man/prose-spellcheck.1)

# `make demo` builds only the programs; `make install` only what is installed.
add_custom_target(programs)
add_dependencies(programs matchup cprose shprose)
add_custom_target(installed_parts)
add_dependencies(installed_parts programs fields platform)

# Copies SOURCE to the build's OUTPUT_DIR compressed with gzip -9n, as Debian wants
# man pages and change logs (man(1) reads them so); without gzip it stays as it is.
# Appends the file to install to the list named by OUT_LIST.
find_program(GZIP_EXECUTABLE gzip)
function(matchup_compressed source output_dir out_list)
  get_filename_component(name ${source} NAME)
  if(GZIP_EXECUTABLE)
    set(output ${output_dir}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output_dir}/${name}
      COMMAND ${GZIP_EXECUTABLE} -9nf ${output_dir}/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
  else()
    set(output ${source})
  endif()
  set(${out_list} ${${out_list}} ${output} PARENT_SCOPE)
endfunction()

# The programs.
install(TARGETS matchup cprose shprose
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# The spell check over the filters, and its package and word list, which it finds
# at ../share/prose-spellcheck from its own folder.
install(PROGRAMS ${MATCHUP_SPELLCHECK_PROGRAM}
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME prose-spellcheck COMPONENT programs)
install(FILES ${MATCHUP_SPELLCHECK_WORDS}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/prose-spellcheck RENAME words COMPONENT programs)
install(FILES ${MATCHUP_SPELLCHECK_MODULES}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/prose-spellcheck/prose_spellcheck
  COMPONENT programs)
set(manPages)
foreach(page IN ITEMS
    ${PROJECT_SOURCE_DIR}/docs/man/matchup.1
    ${PROJECT_SOURCE_DIR}/docs/man/cprose.1
    ${PROJECT_SOURCE_DIR}/docs/man/shprose.1
    ${MATCHUP_SPELLCHECK_MAN_PAGE})
  matchup_compressed(${page} ${PROJECT_BINARY_DIR}/man manPages)
endforeach()
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

# Each package carries the copyright file and the change log in its own doc folder.
set(changeLog)
matchup_compressed(${PROJECT_SOURCE_DIR}/docs/changelog ${PROJECT_BINARY_DIR}/doc changeLog)
add_custom_target(man_pages_and_docs ALL DEPENDS ${manPages} ${changeLog})
add_dependencies(installed_parts man_pages_and_docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${changeLog}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MATCHUP_PROGRAMS_PACKAGE}
  COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${changeLog}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MATCHUP_DEV_PACKAGE}
  COMPONENT development)

# The library.
set_target_properties(fields PROPERTIES OUTPUT_NAME matchup_fields)
set_target_properties(platform PROPERTIES OUTPUT_NAME matchup_platform)
install(TARGETS fields platform
  EXPORT matchup-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# fields.h declares the streams it reads and writes; a caller needs their headers, and
# the headers these include, too, and no other platform header.
set(MATCHUP_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/matchup)
install(FILES ${PROJECT_SOURCE_DIR}/fields/fields.h ${PROJECT_SOURCE_DIR}/fields/field_flags.h
  DESTINATION ${MATCHUP_HEADER_DIR}/fields COMPONENT development)
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/input_stream.h
  ${PROJECT_SOURCE_DIR}/platform/output_stream.h
  ${PROJECT_SOURCE_DIR}/platform/stream_mode.h
  DESTINATION ${MATCHUP_HEADER_DIR}/platform COMPONENT development)

set(MATCHUP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/matchup)
install(EXPORT matchup-targets
  NAMESPACE matchup::
  DESTINATION ${MATCHUP_CMAKE_DIR} COMPONENT development)
file(WRITE ${PROJECT_BINARY_DIR}/matchup-config.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/matchup-targets.cmake)\n")
# Before 1.0 a minor version may change the library's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/matchup-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/matchup-config.cmake
  ${PROJECT_BINARY_DIR}/matchup-config-version.cmake
  DESTINATION ${MATCHUP_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so the same file serves
# `cmake --install --prefix` anywhere and the .deb under /usr.
set(MATCHUP_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH MATCHUP_PKGCONFIG_TO_PREFIX /prefix/${MATCHUP_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" MATCHUP_PKGCONFIG_TO_PREFIX "${MATCHUP_PKGCONFIG_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/matchup.pc.in ${PROJECT_BINARY_DIR}/matchup.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/matchup.pc
  DESTINATION ${MATCHUP_PKGCONFIG_DIR} COMPONENT development)

# Packages: `make package` builds the `package` preset (prefix /usr, no tests) and
# runs cpack there: one .tar.gz of everything, and one .deb per component.
set(CPACK_PACKAGE_NAME matchup)
set(CPACK_PACKAGE_VENDOR "matchup maintainers")
set(CPACK_PACKAGE_CONTACT
  "matchup maintainers <maintainers@users.noreply.c-seed-c5017884.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
# The .deb files take their one-line summaries from their own descriptions.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${MATCHUP_PROGRAMS_PACKAGE})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# prose-spellcheck is a python3 program and runs hunspell; the other programs need
# neither, and without hunspell only prose-spellcheck fails. It reads codespell's
# list of known misspellings, and runs without it.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS python3)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS
  "hunspell, hunspell-en-us, hunspell-en-gb, codespell")
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION [[
join sorted text files; keep the prose of C and shell sources
matchup joins two text files sorted on a key field, streaming: a group of
equal keys is read again from the second file instead of being held in memory.
cprose and shprose keep only the comment and string text of C sources and
shell scripts, every other byte a blank and line breaks kept, so that a spell
checker's positions map back to the source; prose-spellcheck runs them and
hunspell over source files and reports misspelt words at their places.]])

# Static libraries only: the package needs nothing at run time.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${MATCHUP_DEV_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [[
field-record library of matchup (development files)
The library under matchup reads lines of any length from a stream and splits
them into fields: at runs of blanks or at chosen delimiters, with an optional
field limit, quotes and backslash escapes, and writes records back.
This package holds its headers, its static libraries, a CMake package config
(find_package(matchup), target matchup::fields) and a pkg-config file
(matchup).]])
include(CPack)
