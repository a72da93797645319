# Cross build for 32-bit Windows with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# SSE2 arithmetic instead of x87, so that the 32-bit DLL computes what the 64-bit builds compute (x87's
# 80-bit intermediates drift from them). 32-bit hosts only promise a 4-byte aligned stack: realign it.
# The 32-bit C runtime's malloc gives 8-byte alignment although the compiler assumes 16 for plain new:
# -faligned-new=8 makes every type aligned beyond 8 (the engine's SSE lanes) use the aligned allocator.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign -faligned-new=8")
