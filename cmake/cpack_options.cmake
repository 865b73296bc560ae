# Read by cpack for each generator. Each .deb has its own one-line summary, the first
# line of its description; the project's summary would go before it.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

  # Of a package without dependencies, here libmatchup-dev (static libraries and
  # headers), CPack says "CPACK_DEBIAN_PACKAGE_DEPENDS not set, the package will have no
  # dependencies.", which reads as if no package had any: the package is named instead.
  # Every other message goes out as it came, each argument whole.
  function(message)
    set(modes FATAL_ERROR SEND_ERROR WARNING AUTHOR_WARNING DEPRECATION NOTICE STATUS
      VERBOSE DEBUG TRACE CHECK_START CHECK_PASS CHECK_FAIL)
    set(mode "")
    set(text "")
    set(first 0)
    if(ARGC GREATER 0)
      list(FIND modes "${ARGV0}" index)
      if(index GREATER -1)
        set(mode ${ARGV0})
        set(first 1)
      endif()
    endif()
    if(first LESS ARGC)
      math(EXPR last "${ARGC} - 1")
      foreach(i RANGE ${first} ${last})
        string(APPEND text "${ARGV${i}}")
      endforeach()
    endif()
    if(text MATCHES "^CPACK_DEBIAN_PACKAGE_DEPENDS not set, the package will have no dep")
      set(text "${CPACK_DEBIAN_PACKAGE_NAME}: depends on no other package")
    endif()
    _message(${mode} "${text}")
  endfunction()
endif()
