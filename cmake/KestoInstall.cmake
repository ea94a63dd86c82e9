# Where an installed door finds what it starts: the programs it looks for on PATH by their
# DOS names sit in libexec/kesto, out of the way of other programs of the same plain names.
set(KESTO_INSTALL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/kesto)
set(KESTO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kesto)

# kesto_install_program(<target> <DOS name>): installs the target's program into
# libexec/kesto under the name the door searches PATH for (PKZIP.EXE, DSZ.EXE, ...).
# Installed under another name, so install(TARGETS) cannot place it; a stripping install
# (cpack, cmake --install --strip) strips it as it does the targets.
function(kesto_install_program target dos_name)
  install(PROGRAMS $<TARGET_FILE:${target}>
    DESTINATION ${KESTO_INSTALL_LIBEXECDIR}
    RENAME ${dos_name})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KESTO_INSTALL_LIBEXECDIR}/${dos_name}\")
    endif()")
endfunction()

# kesto_find_libzip(): PkgConfig::LIBZIP for the programs that read or write ZIP archives.
macro(kesto_find_libzip)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endmacro()

# kesto_install_man_pages(): every man/*.1, with the project's version put in, installed
# compressed (gzip -9n: the same bytes on every build) into man1.
function(kesto_install_man_pages)
  find_program(KESTO_GZIP gzip REQUIRED)
  file(GLOB pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
  set(outputs)
  foreach(page ${pages})
    get_filename_component(name ${page} NAME)
    set(configured ${CMAKE_BINARY_DIR}/man/${name})
    configure_file(${page} ${configured} @ONLY)
    add_custom_command(OUTPUT ${configured}.gz
      COMMAND ${KESTO_GZIP} -9n -c ${configured} > ${configured}.gz
      DEPENDS ${configured}
      COMMENT "Compressing the manual page ${name}")
    list(APPEND outputs ${configured}.gz)
    install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(kesto_man_pages ALL DEPENDS ${outputs})
endfunction()

# kesto_install_docs(): the README, the sysop's guide, the copyright file and the changelog
# (with the project's version and the package's maintainer put in, compressed) in
# share/doc/kesto.
function(kesto_install_docs)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/kesto)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/SYSOP.md
    ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${doc})
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${KESTO_GZIP} -9n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog}
    COMMENT "Compressing the changelog")
  add_custom_target(kesto_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${doc})
endfunction()

# kesto_install_config(<file> <dir>): a configuration file into <dir> of the system's
# configuration directory: /etc for the prefix /usr (and for a package's staged .../usr), as
# the GNU rules have it, <prefix>/etc for any other prefix.
function(kesto_install_config file dir)
  install(CODE "
    get_filename_component(kesto_prefix_name \"\${CMAKE_INSTALL_PREFIX}\" NAME)
    if(kesto_prefix_name STREQUAL \"usr\")
      get_filename_component(kesto_etc \"\${CMAKE_INSTALL_PREFIX}/../etc\" ABSOLUTE)
    else()
      set(kesto_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
    endif()
    file(INSTALL DESTINATION \"\${kesto_etc}/${dir}\" TYPE FILE
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"${file}\")")
endfunction()
