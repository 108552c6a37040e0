# Checks that the operating system is reached through src/shared/platform/
# alone: no source or header under src/ or fuzz/ outside that folder may
# include a system header (the POSIX and Linux interfaces, the Win32 API,
# the DOS-style C runtime headers of Windows). The C and C++ standard
# headers are allowed everywhere. Each offending line is reported as
# FILE:LINE: #include ..., relative to the source tree.
# Arguments: -DSOURCE_DIR=<source tree>.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Usage: cmake -DSOURCE_DIR=<source tree> -P CheckSystemHeaders.cmake")
endif()

# The headers that are the system's, lower case (Windows spells them as it
# likes, and finds them whatever the case): the POSIX and Linux ones by
# name or folder, the Win32 API ones and those of its C runtime.
set(posix_headers
  unistd fcntl signal dirent poll termios pwd grp dlfcn pthread sched spawn
  syslog netdb mntent utime glob fnmatch semaphore aio ftw libgen utmp
  wordexp langinfo iconv mqueue nl_types strings syscall paths ulimit
  regex)
set(posix_folders sys linux asm asm-generic arpa netinet net bits gnu)
set(windows_headers
  windows winbase windef winnt winuser winerror winioctl winsock winsock2
  ws2tcpip wincon fileapi handleapi synchapi processthreadsapi
  errhandlingapi consoleapi timezoneapi sysinfoapi shlobj shlwapi
  shellapi tlhelp32 psapi io direct conio process share dos)
list(JOIN posix_headers "|" posix_names)
list(JOIN posix_folders "|" folder_names)
list(JOIN windows_headers "|" windows_names)
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(system_header "((${posix_names}|${windows_names})\\.h|(${folder_names})/[^>\"]*)[>\"]")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(FILTER sources EXCLUDE REGEX "^src/shared/platform/")
list(SORT sources)

set(offences)
foreach(source IN LISTS sources)
  file(READ ${SOURCE_DIR}/${source} text)
  # Most files include nothing of the kind: look line by line only where
  # the whole text has such an include.
  string(TOLOWER "${text}" lower)
  if(NOT "\n${lower}" MATCHES "\n[ \t]*#[ \t]*include[ \t]*[<\"]${system_header}")
    continue()
  endif()
  # One list element per line: take out what a CMake list would split or
  # join on (semicolons, brackets, backslashes) before splitting at line ends.
  string(REGEX REPLACE "[][;\\\\\r]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(TOLOWER "${line}" lower)
    if(lower MATCHES "${include_line}${system_header}")
      string(STRIP "${line}" line)
      list(APPEND offences "${source}:${number}: ${line}")
    endif()
  endforeach()
endforeach()

if(offences)
  list(LENGTH offences count)
  list(JOIN offences "\n" report)
  message(NOTICE "${report}")
  message(FATAL_ERROR "${count} include(s) of a system header outside src/shared/platform/, "
    "which alone may reach the operating system")
endif()
list(LENGTH sources count)
message(STATUS "No system header in the ${count} files under src/ and fuzz/ outside src/shared/platform/")
