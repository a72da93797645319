// What the real-host session tests share: an X server of their own with a window manager (the hosts are
// desktop programs), the reference bank our host saves for a set of settings, the bank a chunk holds, and
// the comparison of a reopened bank with the reference as the plug-in reads them.
#pragma once

#include "BankState.h"
#include "LiveRig.h"
#include "ProcessRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

// Xvfb (it picks a free display and names it on a descriptor: no race with other tests) and openbox,
// both stopped by their process ids.
class DesktopForTest {
public:
    // False (with the reason) when a program is missing or the server did not come up.
    bool start(const std::string& folder, std::string& error);
    const std::string& display() const { return display_; }

private:
    ChildProcess xvfb_, windowManager_;
    std::string display_;
};

// Every preset distinct from the built-in ones, link off, the tune set in preset 1, a harmony scale in
// each preset, preset 3 current: "index=value" pairs of normalised values, in the order they are set.
extern const char* const kSessionSettings[];
extern const int kSessionSettingCount;

// A blob as Qt-based hosts keep a plug-in's state in their session files (Qtractor, MusE): qCompress's
// form (the length, big-endian, then zlib) in base64. Unpacking gives nothing for anything else.
std::string packedBlob(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> unpackedBlob(const std::string& base64);

// Our host applies the settings and saves the bank; the chunk inside that .fxb.
std::vector<std::uint8_t> referenceChunk(const std::string& pluginPath, const std::string& fxbPath);
// The chunk as a bank file our host loads.
void writeBankFile(const std::string& path, const std::vector<std::uint8_t>& chunk);

// The reopened bank is the reference: the same names and current preset, and every value the same, or
// the same after the host wrote it as text with `digits` significant digits and read it back (a host that
// re-applies its cache of values after the chunk). Use under ASSERT_NO_FATAL_FAILURE.
void expectSameBank(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& reopened,
                    int digits);

// Renders the same voice through each of the four presets of both banks with our host: the sound must be
// the same, sample for sample.
void expectSameSound(const std::string& pluginPath, const TempFolder& dir, const std::vector<std::uint8_t>& a,
                     const std::vector<std::uint8_t>& b);

} // namespace tolvane::test
