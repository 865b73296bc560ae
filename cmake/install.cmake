# Installation, the CMake package config and CPack packages.
#
# `cmake --install` puts the three programs, their man pages, the field-record library
# (with the platform library it links and the headers its API needs) and a package
# config under the prefix, so that another project can say
#   find_package(matchup REQUIRED)
#   target_link_libraries(app PRIVATE matchup::fields)
# or `pkg-config --cflags --libs matchup`. The headers live in include/matchup/ and the
# library files are named for the project, so nothing clashes with other packages in
# a shared prefix such as /usr; a consumer still writes #include "fields/fields.h".
# CPack turns the same tree into a .tar.gz and a .deb.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS matchup cprose shprose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The spell check over the filters, and the word list it finds at ../share from its
# own folder.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/spellcheck/prose-spellcheck
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME prose-spellcheck)
install(FILES ${PROJECT_SOURCE_DIR}/spellcheck/words
  DESTINATION ${CMAKE_INSTALL_DATADIR}/prose-spellcheck RENAME words)

set_target_properties(fields PROPERTIES OUTPUT_NAME matchup_fields)
set_target_properties(platform PROPERTIES OUTPUT_NAME matchup_platform)
install(TARGETS fields platform
  EXPORT matchup-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# fields.h declares the streams it reads and writes; a caller needs their headers, and
# the headers these include, too, and no other platform header.
set(MATCHUP_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/matchup)
install(FILES ${PROJECT_SOURCE_DIR}/fields/fields.h DESTINATION ${MATCHUP_HEADER_DIR}/fields)
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/input_stream.h
  ${PROJECT_SOURCE_DIR}/platform/output_stream.h
  ${PROJECT_SOURCE_DIR}/platform/stream_mode.h
  DESTINATION ${MATCHUP_HEADER_DIR}/platform)

set(MATCHUP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/matchup)
install(EXPORT matchup-targets
  NAMESPACE matchup::
  DESTINATION ${MATCHUP_CMAKE_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/matchup-config.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/matchup-targets.cmake)\n")
# Before 1.0 a minor version may change the library's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/matchup-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/matchup-config.cmake
  ${PROJECT_BINARY_DIR}/matchup-config-version.cmake
  DESTINATION ${MATCHUP_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the same file serves
# `cmake --install --prefix` anywhere and the .deb under /usr.
set(MATCHUP_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH MATCHUP_PKGCONFIG_TO_PREFIX /prefix/${MATCHUP_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" MATCHUP_PKGCONFIG_TO_PREFIX "${MATCHUP_PKGCONFIG_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/matchup.pc.in ${PROJECT_BINARY_DIR}/matchup.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/matchup.pc DESTINATION ${MATCHUP_PKGCONFIG_DIR})

# Man pages go out compressed, as Debian wants them and man(1) reads them.
set(MATCHUP_MAN_PAGES matchup.1 cprose.1 shprose.1 prose-spellcheck.1)
find_program(GZIP_EXECUTABLE gzip)
set(manOutputs)
foreach(page IN LISTS MATCHUP_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  if(GZIP_EXECUTABLE)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}
      COMMAND ${GZIP_EXECUTABLE} -9nf ${PROJECT_BINARY_DIR}/man/${page}
      DEPENDS ${source}
      COMMENT "Compressing ${page}"
      VERBATIM)
  else()
    set(output ${source})
  endif()
  list(APPEND manOutputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${manOutputs})
install(FILES ${manOutputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Packages: `make package` runs cpack in build/release.
set(CPACK_PACKAGE_NAME matchup)
set(CPACK_PACKAGE_VENDOR "matchup maintainers")
set(CPACK_PACKAGE_CONTACT
  "matchup maintainers <maintainers@users.noreply.c-seed-c5017884.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
matchup joins two text files sorted on a key field, streaming: a group of
equal keys is read again from the second file instead of being held in memory.
cprose and shprose keep only the comment and string text of C sources and
shell scripts, every other byte a blank and line breaks kept, so that a spell
checker's positions map back to the source; prose-spellcheck runs them and
hunspell over source files and reports misspelt words at their places.
The field-record library under matchup comes with its headers, a CMake
package config (find_package(matchup), target matchup::fields) and a
pkg-config file (matchup).]])
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# prose-spellcheck runs on python3 and hunspell; the other programs need neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, hunspell, hunspell-en-us")
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
