# Plays a compiled movie with nxrplay and compares the trace with the recorded one.
# -D NXRPLAY= MOVIE= TRACE= WORK= FRAMES= [EI=] [RUNNER=] (WORK: where a differing trace is
# written, as WORK.out; EI: the container's ExternalInterface list, which nxrplay plays against
# the movie; RUNNER: what runs a Windows nxrplay.exe, whose line ends are then read as plain line
# feeds)
if(NOT EXISTS ${MOVIE})
  message(FATAL_ERROR "${MOVIE} is missing: build the tree first")
endif()
set(ei_option "")
if(EI)
  set(ei_option --ei ${EI})
endif()
execute_process(COMMAND ${RUNNER} ${NXRPLAY} --frames ${FRAMES} ${ei_option} ${MOVIE}
                OUTPUT_VARIABLE got ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nxrplay failed on ${MOVIE}: ${errors}")
endif()
string(REPLACE "\r\n" "\n" got "${got}")
file(READ ${TRACE} want)
if(NOT got STREQUAL want)
  file(WRITE ${WORK}.out "${got}")
  message(FATAL_ERROR "trace of ${MOVIE} differs from ${TRACE}; got ${WORK}.out")
endif()
