# Re-runs the script that made sim/physics_table.inc and fails when its
# output differs from the committed table.
#   cmake -DPYTHON=... -DSCRIPT=... -DTABLE=... -DOUT=... -P physics_table_check.cmake
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUT} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${TABLE} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${TABLE} is not what ${SCRIPT} makes now (see ${OUT}); re-run the script and commit its output")
endif()
