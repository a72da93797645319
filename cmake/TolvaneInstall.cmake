# cmake --install: the Linux plug-in goes where Linux hosts look for VST 2.x plug-ins, the LV2 bundle where
# LV2 hosts look, the renderer and the host into <prefix>/bin; the Windows DLL into <prefix>/bin for
# copying by hand.
# The user install (--prefix ~/.local) puts the plug-in into ~/.vst, the folder hosts scan for a user's
# plug-ins (~/.local/lib/vst is scanned by none); any other prefix into <prefix>/lib/vst, which is
# /usr/local/lib/vst for the default system install and /usr/lib/vst for a package.
include(GNUInstallDirs)
# Decided when installing, as the prefix is given then: is this the user install?
install(CODE [[
  set(tolvane_user_install FALSE)
  if(NOT "$ENV{HOME}" STREQUAL "")
    get_filename_component(tolvane_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    get_filename_component(tolvane_user_prefix "$ENV{HOME}/.local" ABSOLUTE)
    if(tolvane_prefix STREQUAL tolvane_user_prefix)
      set(tolvane_user_install TRUE)
    endif()
  endif()
]])
if(TARGET tolvane_plugin)
  if(WIN32)
    install(TARGETS tolvane_plugin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(CODE [[
      set(tolvane_vst_dir "${CMAKE_INSTALL_PREFIX}/lib/vst")
      if(tolvane_user_install)
        set(tolvane_vst_dir "$ENV{HOME}/.vst")
      endif()
      file(INSTALL DESTINATION "${tolvane_vst_dir}" TYPE SHARED_LIBRARY FILES "$<TARGET_FILE:tolvane_plugin>")
    ]])
  endif()
endif()
# The banks we ship, found by name by the renderer and the live app (--state "Octave doubling").
install(DIRECTORY ${PROJECT_SOURCE_DIR}/presets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane/presets
        FILES_MATCHING PATTERN "*.fxb")
foreach(program tolvane-render tolvane-host)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The LV2 bundle (binary, UI, manifest.ttl, Tolvane.ttl) likewise: ~/.lv2/Tolvane.lv2 for the user install,
# which LV2 hosts scan (~/.local/lib/lv2 they do not), else <prefix>/lib/lv2/Tolvane.lv2.
if(TARGET tolvane_lv2)
  set(tolvane_lv2_files "$<TARGET_FILE:tolvane_lv2>")
  if(TARGET tolvane_lv2_ui)
    list(APPEND tolvane_lv2_files "$<TARGET_FILE:tolvane_lv2_ui>")
  endif()
  install(CODE "set(tolvane_lv2_files \"${tolvane_lv2_files}\")
    set(tolvane_lv2_turtle \"${TOLVANE_LV2_BUNDLE}/manifest.ttl;${TOLVANE_LV2_BUNDLE}/Tolvane.ttl\")")
  install(CODE [[
    set(tolvane_lv2_dir "${CMAKE_INSTALL_PREFIX}/lib/lv2/Tolvane.lv2")
    if(tolvane_user_install)
      set(tolvane_lv2_dir "$ENV{HOME}/.lv2/Tolvane.lv2")
    endif()
    file(INSTALL DESTINATION "${tolvane_lv2_dir}" TYPE SHARED_LIBRARY FILES ${tolvane_lv2_files})
    file(INSTALL DESTINATION "${tolvane_lv2_dir}" TYPE FILE FILES ${tolvane_lv2_turtle})
  ]])
endif()
# The VST3 bundle and the CLAP likewise: ~/.vst3 and ~/.clap for the user install, where hosts look for a
# user's plug-ins (~/.local/lib/vst3 and ~/.local/lib/clap none scans), else <prefix>/lib/vst3 and
# <prefix>/lib/clap (/usr/lib/... for a package; /usr/local/lib/... for the default system install, which
# Qtractor and Ardour scan for VST3 and Qtractor for CLAP). On Windows both beside the DLL, for copying
# into the host's folders (Common Files\VST3, Common Files\CLAP).
if(TARGET tolvane_vst3_plugin)
  get_target_property(bundle tolvane_vst3_plugin TOLVANE_BUNDLE)
  if(WIN32)
    install(DIRECTORY ${bundle} DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(CODE "set(tolvane_vst3_bundle \"${bundle}\")")
    install(CODE [[
      set(tolvane_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
      if(tolvane_user_install)
        set(tolvane_vst3_dir "$ENV{HOME}/.vst3")
      endif()
      file(INSTALL DESTINATION "${tolvane_vst3_dir}" TYPE DIRECTORY FILES "${tolvane_vst3_bundle}"
           USE_SOURCE_PERMISSIONS)
    ]])
  endif()
endif()
if(TARGET tolvane_clap_plugin)
  if(WIN32)
    install(TARGETS tolvane_clap_plugin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(CODE [[
      set(tolvane_clap_dir "${CMAKE_INSTALL_PREFIX}/lib/clap")
      if(tolvane_user_install)
        set(tolvane_clap_dir "$ENV{HOME}/.clap")
      endif()
      file(INSTALL DESTINATION "${tolvane_clap_dir}" TYPE SHARED_LIBRARY FILES "$<TARGET_FILE:tolvane_clap_plugin>")
    ]])
  endif()
endif()
