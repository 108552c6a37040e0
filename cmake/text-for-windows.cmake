# Writes a text file for Windows readers: OUTPUT gets INPUT with CR LF line
# ends; with GROFF set, INPUT is a man page rendered to plain text first.
# Run as: cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] -P text-for-windows.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
    OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${INPUT}: ${errors}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
