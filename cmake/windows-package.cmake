# The Windows archive: both programs, their manual as plain text, and a
# README for Windows operators, all with CR LF line ends, in one ZIP file
# (cmake --build build/windows --target package).

# The manual pages rendered to text with groff when it is there; otherwise
# the man sources themselves, which are readable as they stand.
find_program(LARK_GROFF groff)
if(NOT LARK_GROFF)
  message(STATUS "groff not found: the Windows archive carries the manual pages unrendered")
  set(LARK_GROFF "")
endif()

set(lark_windows_texts)
include(cmake/ManPages.cmake)
foreach(page LARK-UPD LARK-AGE)
  set(output ${CMAKE_BINARY_DIR}/windows-texts/${page}.TXT)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${LARK_MAN_PAGE_DIR}/${page}.1 -DOUTPUT=${output} -DGROFF=${LARK_GROFF}
            -P ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
    DEPENDS ${LARK_MAN_PAGE_DIR}/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
    COMMENT "Rendering the ${page} manual page as text"
    VERBATIM)
  list(APPEND lark_windows_texts ${output})
endforeach()
set(lark_windows_readme ${CMAKE_BINARY_DIR}/windows-texts/README-WINDOWS.TXT)
add_custom_command(OUTPUT ${lark_windows_readme}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/packaging/README-WINDOWS.txt -DOUTPUT=${lark_windows_readme}
          -P ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/README-WINDOWS.txt ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake
  VERBATIM)
list(APPEND lark_windows_texts ${lark_windows_readme})
add_custom_target(windows-texts ALL DEPENDS ${lark_windows_texts})

# Everything at the top of the archive's one folder: the operator copies the
# two programs to the BBS directory or anywhere on the PATH.
install(TARGETS lark-upd lark-age RUNTIME DESTINATION . COMPONENT programs)
install(FILES ${lark_windows_texts} DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME LARK)
set(CPACK_PACKAGE_VENDOR "the LARK developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "LARK-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Only what is installed above, not the Linux layout of the programs' own rules.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};programs;/")
include(CPack)
