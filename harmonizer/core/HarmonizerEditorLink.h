// The core's only way to the editor. The editor that createHarmonizerEditor makes is owned by the shell
// that asked for it; without an editor the factory answers null and every call on the link is skipped.
#pragma once

#include "CorinParams.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolvane {

class HarmonizerControl;

class HarmonizerEditorLink {
public:
    virtual ~HarmonizerEditorLink() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual void postUpdate() = 0;
    virtual bool presetChanged() = 0;
    virtual bool presetNameChanged(int program) = 0;
    virtual void showInputLevel(int step) = 0;

    // While a link does not listen (an editor with no window open), the core calls none of the above for
    // a parameter, a redraw or the meter: it leaves a flag or a value here for the editor's idle, a plain
    // store each, so that a host's automation and the audio thread pay no call for an editor nobody sees.
    // A link listens unless it says otherwise.
    bool listening() const { return listening_.load(std::memory_order_relaxed); }
    // The value is stored before: the release makes it visible with the flag.
    void noteRow(int index) {
        if (index >= 0 && index < kNumCorinParams) {
            pendingRow[static_cast<std::size_t>(index)].store(1, std::memory_order_release);
        }
    }
    void noteRedraw() { redrawNoted.store(1, std::memory_order_release); }
    void noteInputLevel(int step) {
        pendingLevel.store(step < 0 ? 0 : step > 3 ? 3 : step, std::memory_order_relaxed);
    }

protected:
    void setListening(bool listening) { listening_.store(listening, std::memory_order_relaxed); }

    // A host row noted from another thread. The idle takes each with an exchange, so a flag raised after the
    // idle read an older value stays raised for the next idle.
    std::array<std::atomic<std::uint8_t>, kNumCorinParams> pendingRow{};
    std::atomic<std::uint8_t> redrawNoted{0};
    std::atomic<std::int32_t> pendingLevel{0};

private:
    std::atomic<bool> listening_{true};
};

HarmonizerEditorLink* createHarmonizerEditor(HarmonizerControl& control);

} // namespace tolvane
