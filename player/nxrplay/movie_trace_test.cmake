# Compiles a movie source with nxrasc, plays it with nxrplay and compares the trace with the
# recorded one. -D NXRASC= NXRPLAY= SOURCE= TRACE= WORK= FRAMES= [EI=] [RUNNER=] (EI: the
# container's ExternalInterface list, which nxrplay plays against the movie; RUNNER: what runs a
# Windows nxrplay.exe, whose line ends are then read as plain line feeds)
execute_process(COMMAND ${NXRASC} ${SOURCE} -o ${WORK}.swf RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nxrasc failed on ${SOURCE}: ${err}")
endif()
set(ei_option "")
if(EI)
  set(ei_option --ei ${EI})
endif()
execute_process(COMMAND ${RUNNER} ${NXRPLAY} --frames ${FRAMES} ${ei_option} ${WORK}.swf
                OUTPUT_VARIABLE got ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nxrplay failed on ${WORK}.swf: ${errors}")
endif()
string(REPLACE "\r\n" "\n" got "${got}")
file(READ ${TRACE} want)
if(NOT got STREQUAL want)
  file(WRITE ${WORK}.out "${got}")
  message(FATAL_ERROR "trace of ${SOURCE} differs from ${TRACE}; got ${WORK}.out")
endif()
