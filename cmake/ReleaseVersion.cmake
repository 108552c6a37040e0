# The release's version, read before project(): the newest entry of
# packaging/debian/changelog, "lark-bbs (1.1-1) unstable; urgency=medium",
# names it, and nothing else does. LARK_VERSION (1.1) becomes the project's
# version, which --version, the manual pages, the .tar.gz and the Windows
# archive name; LARK_DEBIAN_REVISION (1) the .deb's revision. A release is
# a new entry there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/changelog lark_changelog_head LIMIT_COUNT 1)
if(NOT lark_changelog_head MATCHES "^lark-bbs \\(([0-9]+(\\.[0-9]+)*)-([0-9]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first line names no version such as (1.1-1): "
                      "${lark_changelog_head}")
endif()
set(LARK_VERSION ${CMAKE_MATCH_1})
set(LARK_DEBIAN_REVISION ${CMAKE_MATCH_3})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/changelog)
