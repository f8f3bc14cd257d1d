# One expansion step of vorka_expand, run as cmake -P with VORKA, SOURCE,
# WORK_DIR and BASE set: copies SOURCE to WORK_DIR/BASE.A, runs vorka there and
# turns its problem reports into file:line: lines that editors can follow.

set(copy "${WORK_DIR}/${BASE}.A")
set(output "${WORK_DIR}/${BASE}.ASM")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT copy STREQUAL SOURCE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${SOURCE}" "${copy}" RESULT_VARIABLE copied)
  if(NOT copied STREQUAL "0")
    message(FATAL_ERROR "vorka: cannot copy ${SOURCE} to ${copy}")
  endif()
endif()

execute_process(
  COMMAND "${VORKA}" "${BASE}"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE report
  ERROR_VARIABLE problems)

if(NOT status STREQUAL "0")
  # The .ASM would be newer than its source and pass for up to date.
  file(REMOVE "${output}")
  # The error stream holds progress counts ("\r40"), problem reports
  # ("\n\r12: text"), an empty report per structure left open, and a
  # closing run of blanks between two carriage returns.
  string(REPLACE "\r             \r" "" problems "${problems}")
  string(REPLACE "\n\r" "\n" problems "${problems}")
  string(REGEX REPLACE "\r[0-9]*" "" problems "${problems}")
  string(REGEX REPLACE "\n([0-9]+): " "\n${SOURCE}:\\1: " problems "${problems}\n")
  string(REPLACE ": \n" ": structure left open\n" problems "${problems}")
  string(STRIP "${problems}" problems)
  if(problems)
    message("${problems}")
  endif()
  # Standard output names each structure left open, one sentence pair each.
  string(REPLACE "\r" "" report "${report}")
  string(REPLACE "Open " "\nOpen " report "${report}")
  string(STRIP "${report}" report)
  if(report)
    message("${report}")
  endif()
  message(FATAL_ERROR "vorka: ${SOURCE}: expansion failed (status ${status})")
endif()
