# tolvane_add_bitmap_table(<target> <id>=<file.bmp> [<id>=<file.bmp> ...] [<id>@<percent>=<file.png> ...])
#
# Makes library <target> that provides the given BMP files as bitmap resources, so that
# CBitmap(<id>) finds them, and the PNG files of the bitmaps drawn at a larger scale, so that
# CBitmap(<id>, <percent>) does. Link it to whatever uses the bitmaps:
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
# the way, so that no linker drops them. The PNG files are embedded the same way on every system.


function(tolvane_add_bitmap_table target)
  set(pairs "")
  set(files "")
  set(scaled_pairs "")
  set(scaled_files "")
  foreach(arg IN LISTS ARGN)
    if(NOT arg MATCHES "^([0-9]+)(@[0-9]+)?=(.+)$")
      message(FATAL_ERROR "tolvane_add_bitmap_table: '${arg}' is not <id>=<file.bmp> or <id>@<percent>=<file.png>")
    endif()
    set(id ${CMAKE_MATCH_1})
    set(at "${CMAKE_MATCH_2}")
    get_filename_component(file "${CMAKE_MATCH_3}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(at)
      list(APPEND scaled_pairs "${id}${at}=${file}")
      list(APPEND scaled_files "${file}")
    else()
      list(APPEND pairs "${id}=${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()

  set(TOLVANE_BITMAPS_EMBED_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBitmaps.cmake)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_bitmaps)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE tolvane_toolkit)

  # Windows keeps the BMP files as module resources; everything else is embedded in a source.
  set(embedded ${scaled_pairs})
  set(embedded_files ${scaled_files})
  if(NOT WIN32)
    set(embedded ${pairs} ${scaled_pairs})
    set(embedded_files ${files} ${scaled_files})
  endif()
  set(sources "")
  if(WIN32 AND pairs)
    set(rc ${out_dir}/${target}.rc)
    set(rc_text "")
    foreach(pair IN LISTS pairs)
      string(REGEX MATCH "^([0-9]+)=(.+)$" _ "${pair}")
      string(APPEND rc_text "${CMAKE_MATCH_1} BITMAP \"${CMAKE_MATCH_2}\"\n")
    endforeach()
    file(GENERATE OUTPUT ${rc} CONTENT "${rc_text}")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${files}")
    list(APPEND sources ${rc})
  endif()
  if(embedded)
    set(source ${out_dir}/${target}_table.cpp)
    string(MAKE_C_IDENTIFIER "${target}" symbol)
    string(REPLACE ";" "|" pair_arg "${embedded}")
    add_custom_command(
      OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} "-DPAIRS=${pair_arg}" -DOUTPUT=${source} -DSYMBOL=${symbol}
              -P ${TOLVANE_BITMAPS_EMBED_SCRIPT}
      DEPENDS ${embedded_files} ${TOLVANE_BITMAPS_EMBED_SCRIPT}
      COMMENT "Embedding ${target} bitmaps"
      VERBATIM)
    list(APPEND sources ${source})
  endif()
  add_library(${target}_objects OBJECT ${sources})
  target_link_libraries(${target}_objects PRIVATE tolvane_toolkit)

  # The object files join the link line of each final binary that uses <target>; the link to the
  # object library only orders the build.
  target_link_libraries(${target} INTERFACE ${target}_objects)
  target_link_options(${target} INTERFACE $<TARGET_OBJECTS:${target}_objects>)
  # Objects passed as link options are no dependency of the link step: name them, so that a changed
  # bitmap relinks every binary that shows it.
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS $<TARGET_OBJECTS:${target}_objects>)
endfunction()
