# tolvane_add_bitmap_table(<target> <id>=<file.bmp> [<id>=<file.bmp> ...])
#
# Makes library <target> that provides the given BMP files as bitmap resources, so that
# CBitmap(<id>) finds them. Link it to whatever uses the bitmaps:
#
#   tolvane_add_bitmap_table(tolvane_resources
#     128=${CMAKE_CURRENT_SOURCE_DIR}/128.bmp
#     129=${CMAKE_CURRENT_SOURCE_DIR}/129.bmp)
#   target_link_libraries(tolvane_editor PRIVATE tolvane_resources)
#
# Relative file names are taken from the calling folder. On Linux and headless builds the files are
# embedded at build time into a table registered at start-up; on Windows they become BITMAP
# resources of the final DLL or program instead (a generated resource script), which CBitmap loads
# from the plug-in module. Either way the objects go into the final binary, not into an archive on
# the way, so that no linker drops them.


function(tolvane_add_bitmap_table target)
  set(pairs "")
  set(files "")
  foreach(arg IN LISTS ARGN)
    if(NOT arg MATCHES "^([0-9]+)=(.+)$")
      message(FATAL_ERROR "tolvane_add_bitmap_table: '${arg}' is not <id>=<file.bmp>")
    endif()
    set(id ${CMAKE_MATCH_1})
    get_filename_component(file "${CMAKE_MATCH_2}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND pairs "${id}=${file}")
    list(APPEND files "${file}")
  endforeach()

  set(TOLVANE_BITMAPS_EMBED_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBitmaps.cmake)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_bitmaps)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE tolvane_toolkit)

  if(WIN32)
    set(rc ${out_dir}/${target}.rc)
    set(rc_text "")
    foreach(pair IN LISTS pairs)
      string(REGEX MATCH "^([0-9]+)=(.+)$" _ "${pair}")
      string(APPEND rc_text "${CMAKE_MATCH_1} BITMAP \"${CMAKE_MATCH_2}\"\n")
    endforeach()
    file(GENERATE OUTPUT ${rc} CONTENT "${rc_text}")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${files}")
    add_library(${target}_objects OBJECT ${rc})
  else()
    set(source ${out_dir}/${target}_table.cpp)
    string(MAKE_C_IDENTIFIER "${target}" symbol)
    string(REPLACE ";" "|" pair_arg "${pairs}")
    add_custom_command(
      OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} "-DPAIRS=${pair_arg}" -DOUTPUT=${source} -DSYMBOL=${symbol}
              -P ${TOLVANE_BITMAPS_EMBED_SCRIPT}
      DEPENDS ${files} ${TOLVANE_BITMAPS_EMBED_SCRIPT}
      COMMENT "Embedding ${target} bitmaps"
      VERBATIM)
    add_library(${target}_objects OBJECT ${source})
    target_link_libraries(${target}_objects PRIVATE tolvane_toolkit)
  endif()

  # The object files join the link line of each final binary that uses <target>; the link to the
  # object library only orders the build.
  target_link_libraries(${target} INTERFACE ${target}_objects)
  target_link_options(${target} INTERFACE $<TARGET_OBJECTS:${target}_objects>)
  # Objects passed as link options are no dependency of the link step: name them, so that a changed
  # bitmap relinks every binary that shows it.
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS $<TARGET_OBJECTS:${target}_objects>)
endfunction()
