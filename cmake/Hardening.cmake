# The hardening flags Debian builds its programs with: stack protector,
# fortified C library calls, read-only relocations bound at start-up, and
# position-independent executables. ELF platforms only; the Windows cross
# build links statically and has none of these.

# For code that stands in for C library calls (the test preloads): the
# fortified headers define some of those calls inline, which would clash.
function(lark_without_fortified_calls target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "_FORTIFY_SOURCE")
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
  endif()
endfunction()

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
