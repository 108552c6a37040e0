# Installs the build into a scratch prefix and checks the lower-case command
# names: lark-upd and lark-age are relative symbolic links to the programs,
# their manual pages links to the programs' pages, and the links run.
# Arguments: -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

function(expect_link link target)
  if(NOT IS_SYMLINK ${PREFIX}/${link})
    message(FATAL_ERROR "${link} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${PREFIX}/${link} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${link} points to ${points_to}, not ${target}")
  endif()
  get_filename_component(dir ${PREFIX}/${link} DIRECTORY)
  if(NOT EXISTS ${dir}/${target})
    message(FATAL_ERROR "${link} points to ${target}, which is not installed")
  endif()
endfunction()

foreach(program LARK-UPD LARK-AGE)
  string(TOLOWER ${program} lower)
  expect_link(bin/${lower} ${program})
  if(EXISTS ${PREFIX}/share/man/man1/${program}.1.gz)
    expect_link(share/man/man1/${lower}.1.gz ${program}.1.gz)
  else()
    expect_link(share/man/man1/${lower}.1 ${program}.1)
  endif()
  execute_process(COMMAND ${PREFIX}/bin/${lower} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${program} \\(LARK\\) ")
    message(FATAL_ERROR "${lower} --version gave ${status}: ${version}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
