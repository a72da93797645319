# ctest script: render the faces again and require the committed table byte for byte.
execute_process(COMMAND ${GENERATOR} ${MONO} ${CONDENSED} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tolvane-fontface failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "toolkit/src/FontFaces.inc is out of date: build target tolvane-fontface-regenerate")
endif()
