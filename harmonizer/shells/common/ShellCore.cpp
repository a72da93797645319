/*
 * Stands between a format's shell and the core: it converts values between the core's normalised
 * floats and the steps a host counts, sends the plug-in's own edits to whoever must hear of them,
 * and runs a host block in slices. A block goes beginBlock, then blockNote and blockPoint in time
 * order, then endBlock; runTo does the slicing and shares block_ with them. While a slice runs,
 * the thread-local blockEdits points at the shell's list, and that pointer decides whether an edit
 * is kept with the block or told to the listener.
 */
#include "ShellCore.h"

#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tolvane {
namespace {

// Room for any value's display text.
constexpr std::size_t kTextCapacity = 64;

// The edits of the block being processed on this thread; null outside process().
thread_local std::vector<ShellEdit>* blockEdits = nullptr;

} // namespace

ShellCore::ShellCore(ShellListener* listener) : listener_(listener) {
    // blockNote takes this capacity as its limit, so its push_back never reallocates.
    block_.notes.reserve(static_cast<std::size_t>(MidiEventList::kCapacity));
}

// --- edits of the plug-in's own

void ShellCore::record(const ShellEdit& edit) {
    if (!hostParameter(edit.index)) {
        return; // the editor's own tags stay inside
    }
    // A block begun without an edits list leaves this null, so its edits go to the listener, on
    // the thread that runs the block.
    if (blockEdits != nullptr) {
        // A full list drops the edit, since growing it would allocate on the audio thread.
        if (blockEdits->size() < blockEdits->capacity()) {
            blockEdits->push_back(edit);
        }
        return;
    }
    if (listener_ != nullptr) {
        listener_->edited(edit);
    }
}

void ShellCore::announceParameter(std::int32_t index, float value) {
    record({ShellEdit::perform, index, value});
}

void ShellCore::beginParameterEdit(std::int32_t index) {
    // Gesture marks belong to the editor; inside a slice they are dropped, not listed.
    if (hostParameter(index) && blockEdits == nullptr && listener_ != nullptr) {
        listener_->edited({ShellEdit::begin, index, 0.0f});
    }
}

void ShellCore::endParameterEdit(std::int32_t index) {
    if (hostParameter(index) && blockEdits == nullptr && listener_ != nullptr) {
        listener_->edited({ShellEdit::end, index, 0.0f});
    }
}

// --- values

const ParamInfo& ShellCore::param(int index) const {
    const ParamInfo* row = paramInfo(index);
    return row != nullptr ? *row : *paramInfo(0);
}

float ShellCore::value(int index) const {
    if (index == kPresetParam) {
        // Hosts read the preset parameter back and set it again at restore: it shows the current preset.
        return static_cast<float>(param(kPresetParam).normalizedValue(currentPreset()));
    }
    // The core's own read-back rule (PluginBase's getParameter is not const).
    return const_cast<ShellCore*>(this)->getParameter(index);
}

void ShellCore::setValue(int index, float normalized) {
    if (hostParameter(index)) {
        setParameter(index, clampNormalized(normalized));
    }
}

std::string ShellCore::valueText(int index, float normalized) const {
    if (index == kPresetParam) {
        return presetDisplay(clampNormalized(normalized));
    }
    char text[kTextCapacity] = {};
    param(index).formatValue(clampNormalized(normalized), text, sizeof text);
    return text;
}

bool ShellCore::parseValue(int index, const std::string& text, float& normalized) const {
    double v = 0.0;
    if (!hostParameter(index) || !parseValueText(param(index), text, v)) {
        return false;
    }
    // Written only on success, so a refused text leaves the caller's value as it was.
    normalized = static_cast<float>(v);
    return true;
}

namespace {
bool stepped(const ParamInfo& row) {
    return row.kind == ParamKind::integer || row.kind == ParamKind::list;
}
} // namespace

int ShellCore::steps(int index) const {
    const ParamInfo& row = param(index);
    return stepped(row) ? static_cast<int>(row.max - row.min) : 0;
}

int ShellCore::hostSteps(int index) const {
    return index == kPresetParam ? presetCount() - 1 : steps(index);
}

double ShellCore::hostValue(int index) const {
    return index == kPresetParam ? presetValue(currentPreset()) : static_cast<double>(value(index));
}

double ShellCore::hostStep(int index, double normalized) const {
    const double n = clampNormalized(normalized);
    if (index == kPresetParam) {
        return presetOf(n);
    }
    const ParamInfo& row = param(index);
    // Adding a half before the floor picks the nearest step: with a range of 4, 0.6 gives 2.4,
    // then 2.9, so step 2.
    return stepped(row) ? std::floor(n * (row.max - row.min) + 0.5) : n;
}

double ShellCore::hostNormalized(int index, double step) const {
    const double n = index == kPresetParam ? presetCount() - 1 : param(index).max - param(index).min;
    // The test on n keeps a row with an empty range from dividing by zero.
    return stepped(param(index)) && n > 0 ? clampNormalized(step / n) : clampNormalized(step);
}

void ShellCore::setHostValue(int index, double normalized) {
    if (index == kPresetParam) {
        selectPreset(presetOf(normalized));
    } else {
        setValue(index, static_cast<float>(normalized));
    }
}

int ShellCore::presetOf(double listValue) const {
    // With four presets, 0.4 gives 1.2, then 1.7, so preset 1.
    return static_cast<int>(std::floor(clampNormalized(listValue) * (presetCount() - 1) + 0.5));
}

double ShellCore::presetValue(int preset) const {
    return presetCount() > 1 ? static_cast<double>(preset) / (presetCount() - 1) : 0.0;
}

// --- presets

void ShellCore::selectPreset(int preset) {
    if (preset >= 0 && preset < presetCount()) {
        // In the row's own mapping, not presetValue's: the row also has a place for -1, so the two
        // fractions differ for the same preset.
        setValue(kPresetParam, static_cast<float>(param(kPresetParam).normalizedValue(preset)));
    }
}

std::string ShellCore::presetName(int preset) const {
    return preset >= 0 && preset < presetCount() ? programName(preset) : std::string();
}

int ShellCore::presetNamed(const std::string& name) const {
    for (int p = 0; p < presetCount(); ++p) {
        if (programName(p) == name) {
            return p;
        }
    }
    return -1;
}

void ShellCore::configure(double rate, int maxBlock) {
    setBlockSize(std::max(1, maxBlock));
    setSampleRate(static_cast<float>(rate));
}

// --- a host block

void ShellCore::beginBlock(const float* const in[2], float* const out[2], int frames,
                           std::vector<ShellEdit>* edits) {
    Block& b = block_;
    b.frames = frames > 0 ? frames : 0;
    b.position = 0;
    // One missing channel pointer turns audio off for the whole block, so runTo never meets a null
    // buffer.
    b.audio = b.frames > 0 && in != nullptr && out != nullptr && in[0] != nullptr && in[1] != nullptr &&
              out[0] != nullptr && out[1] != nullptr;
    for (int c = 0; c < 2; ++c) {
        b.in[c] = b.audio ? in[c] : nullptr;
        b.out[c] = b.audio ? out[c] : nullptr;
    }
    b.edits = edits;
    b.notes.clear();
    b.taken = 0;
}

void ShellCore::blockNote(const MidiEvent& event) {
    Block& b = block_;
    if (b.frames == 0 || b.notes.size() == b.notes.capacity()) {
        return;
    }
    MidiEvent e = event;
    // In a block of 64 that has run to 32, an event at 10 moves to 32 and one at 100 to 63. The
    // inner min keeps the lower bound from passing the upper once the block has run to its end.
    e.deltaFrames = std::clamp(e.deltaFrames, std::min(b.position, b.frames - 1), b.frames - 1);
    // Stable: after every event at or before its time (those already run are behind `taken`).
    b.notes.push_back(e);
    std::size_t at = b.notes.size() - 1;
    // Only strictly later events move up, so equal times keep their order of arrival.
    for (; at > b.taken && b.notes[at - 1].deltaFrames > e.deltaFrames; --at) {
        b.notes[at] = b.notes[at - 1];
    }
    b.notes[at] = e;
}

void ShellCore::runTo(int end) {
    Block& b = block_;
    if (!b.audio || end <= b.position) {
        return;
    }
    const int start = b.position;
    const std::size_t first = b.taken;
    while (b.taken < b.notes.size() && b.notes[b.taken].deltaFrames < end) {
        // The core counts from the slice's start: in a slice from 32, a note at 40 becomes 8.
        b.notes[b.taken].deltaFrames -= start;
        ++b.taken;
    }
    const int frames = end - start;
    blockEdits = b.edits;
    addMidiEvents(b.notes.data() + first, static_cast<int>(b.taken - first));
    float* inputs[2] = {const_cast<float*>(b.in[0]) + start, const_cast<float*>(b.in[1]) + start};
    float* outputs[2] = {b.out[0] + start, b.out[1] + start};
    processAudio(inputs, outputs, frames);
    // Cleared before the listener is called, so nothing done in sliceDone is taken for an edit of
    // this slice.
    blockEdits = nullptr;
    b.position = end;
    if (listener_ != nullptr) {
        listener_->sliceDone(start);
    }
}

void ShellCore::blockPoint(int offset, int index, double normalized) {
    // A second point at the same offset finds the block already there and runs no empty slice. In
    // a block of 64, a point at 100 runs it to 64 first.
    runTo(std::min(offset, block_.frames));
    if (hostParameter(index) && std::isfinite(normalized)) {
        setHostValue(index, normalized);
    }
}

void ShellCore::endBlock() {
    runTo(block_.frames);
    // The host's buffers are not touched again until beginBlock brings new ones.
    block_.audio = false;
}

// --- the bank

bool ShellCore::loadBank(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && restoreBankChunk(data, size);
}

// --- the editor

ShellCore::~ShellCore() {
    // The window's view works on the editor, so it must close while the editor still exists;
    // window_ itself is destroyed only after this body.
    window_.close();
    delete editorLink;
    editorLink = nullptr;
}

} // namespace tolvane
