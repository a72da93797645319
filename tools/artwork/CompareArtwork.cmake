# ctest script: regenerate the bitmaps into a scratch folder and require byte-identical files
# in resources/. Fails when the generator is not deterministic or the committed files are stale.
#   cmake -DGENERATOR=<tolvane-artwork> -DREFERENCE=<resources dir> -DSCRATCH=<dir> -P CompareArtwork.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
foreach(run first second)
  file(MAKE_DIRECTORY ${SCRATCH}/${run})
  execute_process(COMMAND ${GENERATOR} ${SCRATCH}/${run} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator failed (${result})")
  endif()
endforeach()
set(stale)
foreach(id RANGE 128 155)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/first/${id}.bmp ${SCRATCH}/second/${id}.bmp
    RESULT_VARIABLE same_run)
  if(NOT same_run EQUAL 0)
    message(FATAL_ERROR "${id}.bmp differs between two runs of the generator")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/first/${id}.bmp ${REFERENCE}/${id}.bmp
    RESULT_VARIABLE same_file)
  if(NOT same_file EQUAL 0)
    list(APPEND stale ${id}.bmp)
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "committed bitmaps out of date: ${stale}; build target tolvane-artwork-regenerate")
endif()
message(STATUS "28 bitmaps regenerate byte for byte")
