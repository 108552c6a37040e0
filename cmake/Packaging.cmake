# What `cmake --install` puts where, and the packages CPack builds from it:
# a .deb and a .tar.gz (the `package` target, or `cmake --workflow --preset
# package`). The programs install themselves (src/update, src/ageing) to bin.

# Manual pages, compressed as Debian wants them when gzip is at hand.
find_program(LARK_GZIP gzip)
set(lark_man_pages LARK-UPD.1 LARK-AGE.1)
set(lark_installed_man_pages)
foreach(page IN LISTS lark_man_pages)
  if(LARK_GZIP)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${LARK_GZIP} -9nc ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
      VERBATIM)
    list(APPEND lark_installed_man_pages ${compressed})
  else()
    list(APPEND lark_installed_man_pages ${CMAKE_SOURCE_DIR}/man/${page})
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

# The operator guide and the example setup, to copy from when setting up,
# under the package's name as Debian has it.
set(lark_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/lark-bbs)
install(FILES README.md DESTINATION ${lark_doc_dir})
install(DIRECTORY examples/ DESTINATION ${lark_doc_dir}/examples)

set(CPACK_PACKAGE_NAME lark-bbs)
set(CPACK_PACKAGE_VENDOR "LARK developers")
set(CPACK_PACKAGE_CONTACT "LARK developers <lark-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS hierarchical address database upkeep (LARK-UPD, LARK-AGE)")
set(CPACK_PACKAGE_DESCRIPTION
    "LARK-UPD reads the R: routing lines of a packet-radio BBS's message files and keeps a text \
database of BBS hierarchical addresses up to date; LARK-AGE removes the entries not seen for a \
given number of months. Both work on DOS text files, so a DOS setup can be moved as it is.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES /build/ /\\.git/)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "LARK developers <lark-dev@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies (libc6, libstdc++6, libgcc-s1 at the versions the build
# used) come from dpkg-shlibdeps where it is installed (dpkg-dev).
find_program(LARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
