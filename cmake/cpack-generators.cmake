# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE):
# the .tar.gz is for unpacking below /usr/local, as the README shows, so its
# units and cron example name the programs there; the .deb's name /usr, its
# install prefix. cmake/install-jobs.cmake takes the place from here.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(ENV{LARK_ARCHIVE_PREFIX} /usr/local)
else()
  unset(ENV{LARK_ARCHIVE_PREFIX})
endif()
