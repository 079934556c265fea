# The units of an unattended sync (examples/systemd/), installed where
# systemd looks under the prefix (/usr/lib/systemd/system in the package),
# the lock folder's line for systemd-tmpfiles, and the example settings file
# with the documentation. The service names the binary as installed, so it
# is written at install time, when the prefix (cmake --install --prefix, or
# the package's /usr) is known, into a folder of that prefix's own: installs
# into two prefixes at once do not share it.

set(SKARNWELL_UNIT_SOURCE ${CMAKE_SOURCE_DIR}/examples/systemd)
install(CODE "
  string(SHA1 skarnwell_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(skarnwell_unit \"${CMAKE_BINARY_DIR}/systemd/\${skarnwell_key}/skarnwell-sync@.service\")
  set(SKARNWELL_BIN \"\${CMAKE_INSTALL_PREFIX}/bin/skarnwell\")
  configure_file(\"${SKARNWELL_UNIT_SOURCE}/skarnwell-sync@.service.in\" \"\${skarnwell_unit}\"
                 @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \"\${skarnwell_unit}\")
")
install(FILES ${SKARNWELL_UNIT_SOURCE}/skarnwell-sync@.timer DESTINATION lib/systemd/system)
install(FILES ${SKARNWELL_UNIT_SOURCE}/skarnwell.tmpfiles DESTINATION lib/tmpfiles.d
        RENAME skarnwell.conf)
install(FILES ${SKARNWELL_UNIT_SOURCE}/skarnwell-sync.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
