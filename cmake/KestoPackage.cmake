# cpack -G DEB (run in the build directory): a Debian package of the installed layout.
# lrzsz does the transfers behind DSZ.EXE; the shared libraries the programs link (libzip,
# the C++ run time) are found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VENDOR "KESTO developers")
set(CPACK_PACKAGE_CONTACT "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs in bin and libexec/kesto go stripped into the package (see
# kesto_install_program for the renamed ones).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# adduser makes the service's account at configure time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz, adduser")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
  "The door bags a caller's new messages into a packet, zips it and sends it\nwith Zmodem; it receives the caller's zipped reply packet and posts the\nreplies into the board's message areas.")
# The maintainer scripts make and take back the service's account; answer.conf is a conffile.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
