# The units of an unattended sync (examples/systemd/), installed where
# systemd looks under the prefix (/usr/lib/systemd/system in the package),
# and the example settings file with the documentation. The service names
# the binary as installed, so it is written at install time, when the
# prefix (cmake --install --prefix, or the package's /usr) is known.

set(SKARNWELL_UNIT_SOURCE ${CMAKE_SOURCE_DIR}/examples/systemd)
set(SKARNWELL_UNIT_BUILT ${CMAKE_BINARY_DIR}/systemd/skarnwell-sync@.service)
install(CODE "
  set(SKARNWELL_BIN \"\${CMAKE_INSTALL_PREFIX}/bin/skarnwell\")
  configure_file(\"${SKARNWELL_UNIT_SOURCE}/skarnwell-sync@.service.in\"
                 \"${SKARNWELL_UNIT_BUILT}\" @ONLY)
")
install(FILES ${SKARNWELL_UNIT_BUILT} ${SKARNWELL_UNIT_SOURCE}/skarnwell-sync@.timer
        DESTINATION lib/systemd/system)
install(FILES ${SKARNWELL_UNIT_SOURCE}/skarnwell-sync.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
