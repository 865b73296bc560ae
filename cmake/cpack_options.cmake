# Read by cpack for each generator. Each .deb has its own one-line summary, the first
# line of its description; the project's summary would go before it.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
