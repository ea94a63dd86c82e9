# Where an installed door finds what it starts: the programs it looks for on PATH by their
# DOS names sit in libexec/kesto, out of the way of other programs of the same plain names.
set(KESTO_INSTALL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/kesto)
set(KESTO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kesto)

# kesto_install_program(<target> <DOS name>): installs the target's program into
# libexec/kesto under the name the door searches PATH for (PKZIP.EXE, DSZ.EXE, ...).
function(kesto_install_program target dos_name)
  install(PROGRAMS $<TARGET_FILE:${target}>
    DESTINATION ${KESTO_INSTALL_LIBEXECDIR}
    RENAME ${dos_name})
endfunction()

# kesto_find_libzip(): PkgConfig::LIBZIP for the programs that read or write ZIP archives.
macro(kesto_find_libzip)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endmacro()
