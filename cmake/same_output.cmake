# cmake -DPROGRAM=... -DEXPECTED=... -P same_output.cmake: fails unless the
# program's standard output is the expected file, byte for byte.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${rc})")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${EXPECTED} is not what ${PROGRAM} prints: regenerate it (${PROGRAM} > ${EXPECTED})")
endif()
