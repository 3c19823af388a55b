# Compiles a movie source with nxrasc, plays it with nxrplay and compares the trace with the
# recorded one. -D NXRASC= NXRPLAY= SOURCE= TRACE= WORK= FRAMES=
execute_process(COMMAND ${NXRASC} ${SOURCE} -o ${WORK}.swf RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nxrasc failed on ${SOURCE}: ${err}")
endif()
execute_process(COMMAND ${NXRPLAY} --frames ${FRAMES} ${WORK}.swf OUTPUT_VARIABLE got
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nxrplay failed on ${WORK}.swf")
endif()
file(READ ${TRACE} want)
if(NOT got STREQUAL want)
  file(WRITE ${WORK}.out "${got}")
  message(FATAL_ERROR "trace of ${SOURCE} differs from ${TRACE}; got ${WORK}.out")
endif()
