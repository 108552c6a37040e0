# Cross build for 64-bit Windows with Debian's MinGW-w64, tests run under
# Wine. The -posix compilers have the thread model GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(lark_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${lark_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${lark_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${lark_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${lark_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so that the .exe files need no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(LARK_WINE NAMES wine wine64)
if(LARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LARK_WINE})
endif()
