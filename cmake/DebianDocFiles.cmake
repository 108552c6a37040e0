# The two files every Debian package carries in its documentation directory:
# "copyright", the licence notice in the machine-readable format, made from
# LICENSE, and "changelog.Debian.gz", from packaging/debian/changelog, whose
# newest entry names the version and the Debian revision
# (cmake/ReleaseVersion.cmake).

# The package's maintainer is the project itself, as its newest changelog
# entry signs: " -- LARK developers <...>  date".
set(LARK_PACKAGE_CONTACT "LARK developers <lark-bbs@lark-bbs.invalid>")
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog lark_changelog_trailers REGEX "^ -- ")
list(GET lark_changelog_trailers 0 lark_changelog_trailer)
if(NOT lark_changelog_trailer MATCHES "^ -- ${LARK_PACKAGE_CONTACT}  ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not signed by ${LARK_PACKAGE_CONTACT}: "
                      "${lark_changelog_trailer}")
endif()

# LICENSE: a title, the copyright line, then the licence text proper.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE lark_licence)
if(NOT lark_licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(lark_copyright_holders ${CMAKE_MATCH_1})
# Continuation lines of a field start with a blank; an empty one is " .".
string(REGEX REPLACE "\n\n" "\n.\n" lark_licence_text "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " lark_licence_text " ${lark_licence_text}")
set(lark_copyright ${CMAKE_BINARY_DIR}/debian/copyright)
file(CONFIGURE OUTPUT ${lark_copyright} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: LARK
Upstream-Contact: ${LARK_PACKAGE_CONTACT}

Files: *
Copyright: ${lark_copyright_holders}
License: Expat

License: Expat
${lark_licence_text}
")

set(lark_changelog ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
set(lark_changelog_name changelog.Debian)
if(LARK_GZIP)
  set(lark_changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  set(lark_changelog_name changelog.Debian.gz)
  add_custom_command(OUTPUT ${lark_changelog}
    COMMAND ${LARK_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${lark_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
endif()
add_custom_target(debian-changelog ALL DEPENDS ${lark_changelog})
install(FILES ${lark_copyright} DESTINATION ${lark_doc_dir})
install(FILES ${lark_changelog} DESTINATION ${lark_doc_dir} RENAME ${lark_changelog_name})
