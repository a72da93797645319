// The rows link mode shares between presets, pinned by number: the core's test checks the table against
// them, the shell's tests write them.
#pragma once

namespace tolvane::test {

inline constexpr int kLinkableIndices[] = {7,  8,  10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 26, 27,
                                           28, 29, 30, 34, 35, 36, 37, 38, 42, 43, 44, 45, 46};

} // namespace tolvane::test
