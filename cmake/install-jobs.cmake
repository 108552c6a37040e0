# Run by `cmake --install` and by CPack (install(SCRIPT) in
# cmake/Packaging.cmake): puts the systemd units and the cron example in
# place naming the programs where this install puts them, so that a unit
# installed below /usr/local starts /usr/local/bin/LARK-UPD. The prefix is
# the install's own (--prefix, the .deb's /usr) without DESTDIR, or, for
# the .tar.gz, LARK_ARCHIVE_PREFIX: CPack makes an archive below a scratch
# directory that is no place the files will be, and names that place in the
# environment (cmake/cpack-generators.cmake), the one thing of its settings
# an install script sees. Set before: LARK_SOURCE_DIR, LARK_JOBS_DIR (where
# the files are made), LARK_BINDIR, LARK_LIBEXECDIR, LARK_DOCDIR (relative
# to the prefix, or absolute).
set(lark_prefix "${CMAKE_INSTALL_PREFIX}")
if(DEFINED ENV{LARK_ARCHIVE_PREFIX})
  set(lark_prefix "$ENV{LARK_ARCHIVE_PREFIX}")
endif()

# A directory of the install: as the installed files name it, or as this
# install writes it (below DESTDIR, which file(INSTALL) adds).
function(lark_full_path dir prefix result)
  if(IS_ABSOLUTE "${dir}")
    set(${result} "${dir}" PARENT_SCOPE)
  else()
    set(${result} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
lark_full_path("${LARK_BINDIR}" "${lark_prefix}" LARK_BIN_DIR)
lark_full_path("${LARK_LIBEXECDIR}/lark-bbs" "${lark_prefix}" LARK_SCRIPT_DIR)
lark_full_path("${LARK_DOCDIR}" "${lark_prefix}" LARK_DOC_DIR)

foreach(unit lark-upd@.service lark-age@.service)
  configure_file(${LARK_SOURCE_DIR}/packaging/systemd/${unit}.in ${LARK_JOBS_DIR}/systemd/${unit} @ONLY)
  file(INSTALL ${LARK_JOBS_DIR}/systemd/${unit} DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
configure_file(${LARK_SOURCE_DIR}/packaging/cron.d/lark-bbs.in ${LARK_JOBS_DIR}/cron.d/lark-bbs @ONLY)
lark_full_path("${LARK_DOCDIR}/cron.d" "${CMAKE_INSTALL_PREFIX}" cron_dir)
file(INSTALL ${LARK_JOBS_DIR}/cron.d/lark-bbs DESTINATION "${cron_dir}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
