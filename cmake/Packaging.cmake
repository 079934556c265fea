# The Debian package, made with `cpack -G DEB` in a build directory after a
# build. Its runtime dependencies are computed from the binary by
# dpkg-shlibdeps; its version is the build's own (cmake/CPackVersion.cmake).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarnwell)
set(CPACK_PACKAGE_VENDOR "skarnwell")
# A stand-in: cpack replaces it with the version of the build being packaged.
set(CPACK_PACKAGE_VERSION 0.0.0)
set(CPACK_PACKAGE_CONTACT "skarnwell maintainers <skarnwell@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turn the VLANs of a NetBox site into a libvirt network definition")
set(CPACK_PACKAGE_DESCRIPTION
    "skarnwell reads the sites, tenants and VLANs kept in NetBox and turns the
VLANs of one site into a libvirt network in bridge mode on an Open vSwitch
bridge, with one portgroup per VLAN and a trunk portgroup. It prints the
definition, writes it to a file or imports it into a libvirt daemon.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The import loads libvirt at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvirt0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
# systemd is told of the units on install and removal; nothing is enabled.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/deb/postinst ${CMAKE_SOURCE_DIR}/packaging/deb/postrm)

set(CPACK_SKARNWELL_VERSION_FILE ${CMAKE_BINARY_DIR}/package-version)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackVersion.cmake)

include(CPack)
