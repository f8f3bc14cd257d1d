# One expansion step of vorka_expand, run as cmake -P with VORKA, SOURCE,
# OUTPUT and OPTIONS (vorka's options, separated by "|") set: runs vorka on
# SOURCE where it is, writing OUTPUT, and turns its problem reports into
# file:line: lines that editors can follow.

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
string(REPLACE "|" ";" options "${OPTIONS}")

execute_process(
  COMMAND "${VORKA}" ${options} -o "${OUTPUT}" "${SOURCE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE report
  ERROR_VARIABLE problems)

if(NOT status STREQUAL "0")
  # The .ASM would be newer than its source and pass for up to date.
  file(REMOVE "${OUTPUT}")
  if(options MATCHES "--messages=gnu")
    # Already one file:line: error: message line each.
    string(STRIP "${problems}" problems)
  else()
    # The error stream holds progress counts ("\r40"), problem reports
    # ("\n\r12: text"), an empty report per structure left open, and a
    # closing run of blanks between two carriage returns.
    string(REPLACE "\r             \r" "" problems "${problems}")
    string(REPLACE "\n\r" "\n" problems "${problems}")
    string(REGEX REPLACE "\r[0-9]*" "" problems "${problems}")
    string(REGEX REPLACE "\n([0-9]+): " "\n${SOURCE}:\\1: " problems "${problems}\n")
    string(REPLACE ": \n" ": structure left open\n" problems "${problems}")
    string(STRIP "${problems}" problems)
  endif()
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
