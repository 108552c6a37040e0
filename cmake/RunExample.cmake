# Runs both programs on a fresh copy of examples/ (cmake -P script, called by
# the run-example target): LARK-UPD, then LARK-AGE, then shows the database.
# The copy's LARK-AGE.SYS is dated to last month, so the ageing run always
# ages the entries by one month, whatever month the example runs in.
foreach(var SOURCE RUN_DIR UPDATE AGEING)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunExample.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${RUN_DIR}")
file(COPY "${SOURCE}/" DESTINATION "${RUN_DIR}")

string(TIMESTAMP this_month "%m")
string(REGEX REPLACE "^0" "" this_month "${this_month}")
math(EXPR last_month "(${this_month} + 10) % 12 + 1")
# file(STRINGS) drops the CR of each line; the file is written back with CR LF.
file(STRINGS "${RUN_DIR}/LARK-AGE.SYS" ages)
list(POP_FRONT ages stored_month)
string(JOIN "\r\n" ages ${last_month} ${ages})
file(WRITE "${RUN_DIR}/LARK-AGE.SYS" "${ages}\r\n")

foreach(program UPDATE AGEING)
  get_filename_component(name "${${program}}" NAME)
  message("== ${name} in ${RUN_DIR}")
  execute_process(COMMAND "${${program}}" WORKING_DIRECTORY "${RUN_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} ended with status ${status}")
  endif()
endforeach()

file(READ "${RUN_DIR}/ADDRESS.TXT" database)
message("== ${RUN_DIR}/ADDRESS.TXT\n${database}")
