# The C++ runtime of the two programs, linked into them. They use a handful
# of its pieces (the guard of a static, the trap of a pure virtual call, a
# bounds check, operator delete), and loading the shared libraries for
# them cost every run more than its own state: 1.1 MiB of resident memory
# (libstdc++, libgcc_s and the maths library they bring) and about 1 ms of
# relocations at start-up, against a run of 4 to 5 ms that finds no new
# message. The sanitizer and fuzzer builds keep the shared runtime their
# own libraries expect; the Windows cross build links everything
# statically already.
function(lark_link_cxx_runtime_in target)
  if(WIN32 OR LARK_SANITIZE OR LARK_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
endfunction()
