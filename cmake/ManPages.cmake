# The manual pages as they are installed, in the build tree: the pages of
# man/ with the release's version in their .TH lines (cmake/man-page.cmake).
# Gives LARK_MAN_PAGE_DIR and LARK_MAN_PAGES, the pages' full paths.
set(LARK_MAN_PAGE_DIR ${CMAKE_BINARY_DIR}/man)
set(LARK_MAN_PAGES)
foreach(page LARK-UPD.1 LARK-AGE.1)
  set(made ${LARK_MAN_PAGE_DIR}/${page})
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/man/${page} -DOUTPUT=${made} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/man-page.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_SOURCE_DIR}/cmake/man-page.cmake
    VERBATIM)
  list(APPEND LARK_MAN_PAGES ${made})
endforeach()
