# Read by cpack before it packs: the package takes the version of the build
# being packaged, which the build wrote next to the binary.
if(NOT EXISTS "${CPACK_SKARNWELL_VERSION_FILE}")
  message(FATAL_ERROR "${CPACK_SKARNWELL_VERSION_FILE} is missing: build before packaging")
endif()
file(STRINGS "${CPACK_SKARNWELL_VERSION_FILE}" skarnwell_version LIMIT_COUNT 1)
set(CPACK_PACKAGE_VERSION "${skarnwell_version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${skarnwell_version}")
