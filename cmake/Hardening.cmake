# The hardening flags Debian builds its programs with: stack protector,
# fortified C library calls, read-only relocations bound at start-up, and
# position-independent executables. ELF platforms only; the Windows cross
# build links statically and has none of these.
if(WIN32)
  return()
endif()

add_compile_options(-fstack-protector-strong)
# The fortified calls need the optimiser, and the sanitizers and the fuzzer
# bring checks of their own that the fortified calls would hide.
if(NOT LARK_SANITIZE AND NOT LARK_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
