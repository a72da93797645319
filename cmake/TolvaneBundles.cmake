# Where the VST3 and CLAP binaries go. A VST3 is a bundle folder, <Name>.vst3/Contents/<arch>/<Name>.<ext>
# (.so on Linux, .vst3 for the Windows DLL); a CLAP is one shared object named <Name>.clap.
function(tolvane_vst3_bundle target name)
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(arch x86_64-win)
    else()
      set(arch x86-win)
    endif()
    set(suffix .vst3)
  else()
    set(arch x86_64-linux)
    set(suffix .so)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/lib/${name}.vst3/Contents/${arch})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${dir} RUNTIME_OUTPUT_DIRECTORY ${dir})
  set_property(TARGET ${target} PROPERTY TOLVANE_BUNDLE ${CMAKE_BINARY_DIR}/lib/${name}.vst3)
endfunction()

function(tolvane_clap_module target name)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX .clap
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()
