# What `cmake --install` puts where, and the packages CPack builds from it:
# a .deb and a .tar.gz (the `package` target, or `cmake --workflow --preset
# package`). The programs install themselves (src/update, src/ageing) to bin.

# Manual pages with the release's version (cmake/ManPages.cmake),
# compressed as Debian wants them when gzip is at hand.
include(cmake/ManPages.cmake)
find_program(LARK_GZIP gzip)
set(lark_installed_man_pages)
foreach(page IN LISTS LARK_MAN_PAGES)
  if(LARK_GZIP)
    set(compressed ${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${LARK_GZIP} -9nc ${page} > ${compressed}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND lark_installed_man_pages ${compressed})
  else()
    list(APPEND lark_installed_man_pages ${page})
  endif()
endforeach()
add_custom_target(man-pages ALL DEPENDS ${lark_installed_man_pages})
install(FILES ${lark_installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The lower-case command names a Linux operator types, lark-upd and
# lark-age: relative symbolic links beside the programs and their manual
# pages, made in the build tree and installed as links.
set(lark_link_dir ${CMAKE_BINARY_DIR}/command-links)
file(MAKE_DIRECTORY ${lark_link_dir})
foreach(program LARK-UPD LARK-AGE)
  string(TOLOWER ${program} lower)
  file(CREATE_LINK ${program} ${lark_link_dir}/${lower} SYMBOLIC)
  install(FILES ${lark_link_dir}/${lower} DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${program}.1)
  if(LARK_GZIP)
    set(page ${page}.gz)
  endif()
  string(TOLOWER ${page} lower_page)
  file(CREATE_LINK ${page} ${lark_link_dir}/${lower_page} SYMBOLIC)
  install(FILES ${lark_link_dir}/${lower_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Debian strips programs of the .comment and .note sections too: nothing
# reads them at run time. Done wherever the installed programs are stripped
# (`cmake --install --strip`, and CPack).
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program $<TARGET_FILE_NAME:lark-upd> $<TARGET_FILE_NAME:lark-age>)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

# The front-door README, the operator guide and the example setup, to copy
# from when setting up, under the package's name as Debian has it. The two
# documents lie side by side there, without the rest of the source tree:
# their links are made good for that place (cmake/installed-doc.cmake).
set(lark_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/lark-bbs)
set(lark_installed_docs)
foreach(doc README.md docs/operator-guide.md)
  get_filename_component(name ${doc} NAME)
  set(installed ${CMAKE_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${installed}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${doc} -DOUTPUT=${installed} -DSOURCE_PATH=${doc}
            -P ${CMAKE_SOURCE_DIR}/cmake/installed-doc.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc} ${CMAKE_SOURCE_DIR}/cmake/installed-doc.cmake
    VERBATIM)
  list(APPEND lark_installed_docs ${installed})
endforeach()
add_custom_target(installed-docs ALL DEPENDS ${lark_installed_docs})
install(FILES ${lark_installed_docs} DESTINATION ${lark_doc_dir})
install(DIRECTORY examples/ DESTINATION ${lark_doc_dir}/examples)
include(cmake/DebianDocFiles.cmake)

# The jobs: systemd units, the monthly cycle and the cron wrapper, and the
# cron and logrotate examples. Nothing of it is enabled or active by being
# installed. The units and the cron example name the installed programs by
# their full paths, made when they are installed (cmake/install-jobs.cmake):
# below the prefix of that install, or /usr/local for the .tar.gz.
# lark-monthly finds the programs from where it is, so it runs anywhere.
set(LARK_SCRIPT_DIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/lark-bbs)
file(RELATIVE_PATH LARK_BIN_FROM_SCRIPT_DIR ${LARK_SCRIPT_DIR} ${CMAKE_INSTALL_FULL_BINDIR})
set(lark_jobs ${CMAKE_BINARY_DIR}/packaging)
install(CODE "
  set(LARK_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(LARK_JOBS_DIR \"${lark_jobs}/installed\")
  set(LARK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(LARK_LIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}\")
  set(LARK_DOCDIR \"${lark_doc_dir}\")")
install(SCRIPT cmake/install-jobs.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-generators.cmake)
install(FILES packaging/systemd/lark-upd@.timer packaging/systemd/lark-age@.timer DESTINATION lib/systemd/system)
set(LARK_MONTHLY_SCRIPT ${lark_jobs}/scripts/lark-monthly)
configure_file(packaging/scripts/lark-monthly.in ${LARK_MONTHLY_SCRIPT} @ONLY)
install(PROGRAMS ${LARK_MONTHLY_SCRIPT} packaging/scripts/lark-cron
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/lark-bbs)
install(FILES packaging/logrotate/lark-bbs DESTINATION ${lark_doc_dir}/logrotate.d)
# The system user bbs of the units and the cron example, made by the
# package's postinst through systemd-sysusers.
install(FILES packaging/sysusers.d/lark-bbs.conf DESTINATION lib/sysusers.d)

set(CPACK_PACKAGE_NAME lark-bbs)
set(CPACK_PACKAGE_VENDOR "LARK developers")
# LARK_PACKAGE_CONTACT (the project's, from DebianDocFiles.cmake) is the
# package's maintainer, as the newest changelog entry names it.
set(CPACK_PACKAGE_CONTACT "${LARK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS hierarchical address database upkeep (LARK-UPD, LARK-AGE)")
# Debian shows the description as it stands: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
LARK-UPD reads the R: routing lines of a packet-radio BBS's message files
and keeps a text database of BBS hierarchical addresses up to date;
LARK-AGE removes the entries not seen for a given number of months.

Both work on DOS text files, byte for byte as the DOS programs they
replace, so a DOS setup can be moved as it is. The package also ships
systemd units for the updates and the monthly ageing, and cron and
logrotate examples; none of them is enabled.]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES /build/ /[.]git/)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LARK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LARK_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The error lines that find Linux line ends name unix2dos -f, from dos2unix.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS dos2unix)
# The postinst makes the user bbs with systemd-sysusers, which systemd or a
# stand-alone sysusers package provides.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(lark_sysusers_depends "systemd | systemd-standalone-sysusers | systemd-sysusers")
# The dependencies (libc6 at the version the build used; the C++ runtime is
# linked into the programs, cmake/ProgramRuntime.cmake) come from
# dpkg-shlibdeps where it is installed (dpkg-dev).
find_program(LARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lark_sysusers_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, ${lark_sysusers_depends}")
endif()

include(CPack)
