# The Debian package: `cpack -G DEB` in a Release build folder makes ravo_<version>_<arch>.deb
# from the install rules, its Depends worked out from the programs' shared libraries.
set(CPACK_PACKAGE_NAME "ravo")
set(CPACK_PACKAGE_VENDOR "RAVO developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "software one-time-password token and its issuing server")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "RAVO developers <packages@ravo.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Korean faces the screens are drawn with; the window falls back to any font without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# CPack puts the summary above this and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "RAVO registers online services through a key exchange with an issuing
server and then shows, for each service, an eight-digit time-based
password behind a numeric PIN. It runs as a handset-sized Qt window, or in
the terminal where there is no display.

The package also holds ravo-issuer, the reference issuing server and
password verifier, with a sandboxed systemd unit (not enabled by itself).")

include(CPack)
