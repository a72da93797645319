# cmake -DLV2INFO=lv2info -DBUNDLE=dir -DURI=uri -P Lv2info.cmake: lv2info finds the plug-in in the bundle's
# folder and lists its 112 ports: stereo audio, the atom input and notify output, the latency output, the
# 104 controls and the atom MIDI output.
get_filename_component(folder ${BUNDLE} DIRECTORY)
set(ENV{LV2_PATH} ${folder})
execute_process(COMMAND ${LV2INFO} ${URI} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lv2info failed (${result}):\n${out}\n${err}")
endif()
string(REGEX MATCHALL "\n\tPort [0-9]+:" ports "${out}")
list(LENGTH ports count)
foreach(expected "Name:              Tolvane" "Port 102:" "Symbol:      midi_ch" "Symbol:      user4_11" "Symbol:      midi_output"
                 "Designation: http://lv2plug.in/ns/lv2core#latency" "http://lv2plug.in/ns/ext/atom#AtomPort"
                 "Symbol:      h1_scale" "Scale Points:" "= \"High 3rd|Modal 1\"")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lv2info does not show ${expected}:\n${out}")
  endif()
endforeach()
if(NOT count EQUAL 112)
  message(FATAL_ERROR "lv2info lists ${count} ports, not 112:\n${out}")
endif()
