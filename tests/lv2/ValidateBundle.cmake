# cmake -DVALIDATE=lv2_validate -DBUNDLE=dir -P ValidateBundle.cmake: every Turtle file of the bundle
# validates, with no error reported.
file(GLOB turtle ${BUNDLE}/*.ttl)
list(LENGTH turtle count)
if(count LESS 2)
  message(FATAL_ERROR "expected manifest.ttl and the plug-in's Turtle in ${BUNDLE}, found: ${turtle}")
endif()
execute_process(COMMAND ${VALIDATE} ${turtle} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "Found ([0-9]+) errors" found "${out}${err}")
if(NOT result EQUAL 0 OR NOT found OR NOT CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "lv2_validate failed (${result}):\n${out}\n${err}")
endif()
message(STATUS "${found} in ${turtle}")
