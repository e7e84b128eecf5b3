# The Debian package, made by CPack from the install rules: `bash scripts/package.sh` builds it
# from the release preset installed under /usr. Its run-time dependencies are worked out from the
# shared libraries (dpkg-shlibdeps); what the programs load by name is added here.
set(TILLORA_PACKAGE_MAINTAINER "Tillora Developers <dev@tillora.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tillora Developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bank statement import and allocation for bookkeepers")
# Lines of the long description as Debian shows them, under 80 characters each.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tillora reads the statement files that banks issue (OFX, OFC and QFX\n"
  "downloads, the banks' CSV and text layouts, spreadsheet exports and ZIP\n"
  "archives of them), keeps every line as a bank transaction in the company's\n"
  "books, helps the bookkeeper allocate each line by hand, by learned rules or by\n"
  "split templates, and exports the allocated lines to the accounting package as\n"
  "files, as cash-book batches or as documents.\n"
  "\n"
  "The package holds the desktop program tillora and the headless tillora-cli\n"
  "for scripts and scheduled jobs.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TILLORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name, so dpkg-shlibdeps cannot see them: Qt's SQLite and Firebird drivers and the
# embedded Firebird engine open the local books; the ODBC driver reaches Palladium's SQL Server.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-ibase, firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-odbc")
set(CPACK_STRIP_FILES ON)

# Installed as it is configured (the ledger settings go to an absolute /etc/tillora), into the
# package's root.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")

# The ledger settings are the administrator's: dpkg keeps an edited copy on upgrade.
set(_tillora_conffiles ${PROJECT_BINARY_DIR}/packaging/conffiles)
file(WRITE ${_tillora_conffiles} "${CMAKE_INSTALL_FULL_SYSCONFDIR}/tillora/tilloraledger.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_tillora_conffiles})

# The changelog Debian asks of a package of its own sources: the version it holds, dated when it
# is configured (SOURCE_DATE_EPOCH pins the date).
string(TIMESTAMP _tillora_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog
     "tillora (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Tillora ${PROJECT_VERSION}.\n\n"
     " -- ${TILLORA_PACKAGE_MAINTAINER}  ${_tillora_date}\n")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_BINARY_DIR}/packaging/changelog
          ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(tillora_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TILLORA_INSTALL_DOCDIR})

include(CPack)
