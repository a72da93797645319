# Build-time half of tolvane_add_bitmap_table: writes OUTPUT, a C++ source holding the files of
# PAIRS ("id=file|id@percent=file...": BMP files, and PNG files of a larger scale) and registering
# them with the toolkit at start-up.
string(REPLACE "|" ";" pairs "${PAIRS}")
set(body "")
set(rows "")
set(n 0)
foreach(pair IN LISTS pairs)
  string(REGEX MATCH "^([0-9]+)(@([0-9]+))?=(.+)$" _ "${pair}")
  set(id ${CMAKE_MATCH_1})
  set(percent ${CMAKE_MATCH_3})
  set(file ${CMAKE_MATCH_4})
  if(NOT percent)
    set(percent 100)
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR bytes "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  string(APPEND body "const unsigned char kBitmap${id}_${percent}[${bytes}] = {\n${hex}};\n")
  string(APPEND rows "    {${id}, kBitmap${id}_${percent}, sizeof kBitmap${id}_${percent}, ${percent}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the bitmap files; do not edit.
#include \"toolkit/BitmapRegistry.h\"

namespace {
${body}
const tolvane::BitmapResource kTable[] = {
${rows}};

struct Registrar {
    Registrar() { tolvane::registerBitmapTable(kTable, ${n}); }
} registrar_${SYMBOL};
} // namespace
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
