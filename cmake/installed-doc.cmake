# Writes the installed copy of a document of the source tree: OUTPUT gets
# INPUT with every relative link made good in the documentation directory.
# The README and the operator guide lie side by side there, and LICENSE is
# the "copyright" file; a manual page is read with man, so its link becomes
# its name, LARK-UPD(1); a file that is not installed is named as a file of
# the source tree. A link whose words are the file's path gets the
# installed name for words too. Links to other sites and within the document stay.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file> -DSOURCE_PATH=<INPUT's path
# in the source tree, such as docs/operator-guide.md> -P installed-doc.cmake
file(READ ${INPUT} text)
get_filename_component(source_dir ${SOURCE_PATH} DIRECTORY)

# The installed name of a source-tree file, or nothing when it is not
# installed beside the documents.
function(installed_name path result)
  if(path STREQUAL "README.md" OR path STREQUAL "docs/operator-guide.md")
    get_filename_component(name ${path} NAME)
    set(${result} ${name} PARENT_SCOPE)
  elseif(path STREQUAL "LICENSE")
    set(${result} copyright PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

set(written "")
while(text MATCHES "\\[([^]]*)\\]\\(([^)]*)\\)")
  set(link "${CMAKE_MATCH_0}")
  set(words "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  string(FIND "${text}" "${link}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(LENGTH "${link}" link_length)
  math(EXPR after "${at} + ${link_length}")
  string(SUBSTRING "${text}" ${after} -1 text)
  string(APPEND written "${before}")

  if(target MATCHES "^[a-z]+:" OR target MATCHES "^#")
    string(APPEND written "${link}")
    continue()
  endif()
  set(fragment "")
  if(target MATCHES "^([^#]*)(#.*)$")
    set(target "${CMAKE_MATCH_1}")
    set(fragment "${CMAKE_MATCH_2}")
  endif()
  # The target as a path from the top of the source tree.
  if(source_dir STREQUAL "")
    set(path "${target}")
  else()
    set(path "${source_dir}/${target}")
  endif()
  cmake_path(NORMAL_PATH path)
  installed_name("${path}" name)
  string(REPLACE "`" "" bare_words "${words}")
  if(NOT name STREQUAL "" AND bare_words STREQUAL path)
    string(APPEND written "[${name}](${name}${fragment})")
  elseif(NOT name STREQUAL "")
    string(APPEND written "[${words}](${name}${fragment})")
  elseif(path MATCHES "^man/.*\\.1$")
    string(APPEND written "${words}")
  elseif(bare_words STREQUAL path)
    string(APPEND written "`${path}` in the source tree")
  else()
    string(APPEND written "${words} in `${path}` of the source tree")
  endif()
endwhile()
string(APPEND written "${text}")
file(WRITE ${OUTPUT} "${written}")
