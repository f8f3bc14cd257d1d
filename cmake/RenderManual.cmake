# Renders a manual page with groff: cmake -DGROFF=groff -DPAGE=vorka.1
# -DDEVICE=utf8|html -DOUTPUT=file -P RenderManual.cmake. Text comes out
# plain, without the overstrikes or escapes a terminal pager would show as
# bold and underline, so any editor shows it as it is.
if(DEVICE STREQUAL "utf8")
  set(options -Tutf8 -P-cbou)
else()
  set(options -T${DEVICE})
endif()
execute_process(COMMAND "${GROFF}" -man ${options} "${PAGE}"
  OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status ERROR_VARIABLE problems)
if(NOT status EQUAL 0 OR problems)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "groff could not render ${PAGE}: ${problems}")
endif()
