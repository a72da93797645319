// MIDI delivered against MIDI sent: the same messages on the same frames, in the same order. Any event
// type with a `frame` and three `bytes` (the formats' test hosts, our VST 2.x host, the JACK recorder).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tolvane::test {

template <class Got, class Want>
void expectSameMidi(const std::vector<Got>& got, const std::vector<Want>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(static_cast<long>(got[k].frame), static_cast<long>(want[k].frame)) << k;
        EXPECT_EQ(std::vector<int>(got[k].bytes, got[k].bytes + 3),
                  std::vector<int>(want[k].bytes, want[k].bytes + 3))
            << k;
    }
}

} // namespace tolvane::test
