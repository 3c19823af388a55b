# Plays a movie in nxrplay under peak_memory: it must end with the line of the check file traced
# first, and the player's peak resident memory must stay under the limit.
# -D PEAK_MEMORY= NXRPLAY= MOVIE= LIMIT_MIB= EXPECTED_LINE=
execute_process(COMMAND ${PEAK_MEMORY} ${LIMIT_MIB} ${NXRPLAY} --frames 20 ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the movie failed or used too much memory")
endif()
file(STRINGS ${EXPECTED_LINE} expected LIMIT_COUNT 1)
string(REGEX MATCH "^[^\n]*" first "${out}")
if(NOT first STREQUAL expected)
  message(FATAL_ERROR "first trace line: expected \"${expected}\", got \"${first}\"")
endif()
