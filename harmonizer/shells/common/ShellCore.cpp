#include "ShellCore.h"

#include "AEffEditor.h"
#include "CorinEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tolvane {
namespace {

constexpr int kMaxBlockEvents = 512;

// The edits of the block being processed on this thread; null outside process().
thread_local std::vector<ShellEdit>* blockEdits = nullptr;

void record(ShellCore& core, const ShellEdit& edit) {
    if (blockEdits != nullptr) {
        if (blockEdits->size() < blockEdits->capacity()) {
            blockEdits->push_back(edit);
        }
        return;
    }
    core.listener().edited(edit);
}

VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                       float opt) {
    auto* core = effect != nullptr ? static_cast<ShellCore*>(effect->user) : nullptr;
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterWantMidi:
        return 1;
    case audioMasterAutomate:
        if (core != nullptr) {
            record(*core, {ShellEdit::perform, index, opt});
        }
        return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (core != nullptr && blockEdits == nullptr) {
            core->listener().edited({opcode == audioMasterBeginEdit ? ShellEdit::begin : ShellEdit::end, index, 0});
        }
        return 1;
    case audioMasterUpdateDisplay:
        if (core != nullptr && blockEdits == nullptr) {
            core->listener().displayChanged();
        }
        return 1;
    default:
        return 0;
    }
}

bool sameText(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& s) {
    const std::size_t from = s.find_first_not_of(" \t");
    if (from == std::string::npos) {
        return std::string();
    }
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

} // namespace

bool ShellEditQueue::push(const ShellEdit& e) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == kCapacity) {
        return false;
    }
    items_[head % kCapacity] = e;
    head_.store(head + 1, std::memory_order_release);
    return true;
}

bool ShellEditQueue::pop(ShellEdit& e) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) {
        return false;
    }
    e = items_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

ShellCore::ShellCore(ShellListener& listener)
    : listener_(listener), effect_(std::make_unique<CorinEffect>(hostCallback)),
      eventStore_(sizeof(VstEvents) + kMaxBlockEvents * (sizeof(VstEvent*) + sizeof(VstMidiEvent))) {
    effect_->getAeffect()->user = this;
}

ShellCore::~ShellCore() {
    closeEditor();
    effect_->getAeffect()->user = nullptr;
}

int ShellCore::numParams() const { return effect_->getAeffect()->numParams; }
int ShellCore::numPresets() const { return effect_->getAeffect()->numPrograms; }
const ParamInfo& ShellCore::param(int index) const {
    const ParamInfo* row = effect_->paramInfo(index);
    return row != nullptr ? *row : *effect_->paramInfo(0);
}

float ShellCore::value(int index) const {
    if (index == kPresetParam) {
        // Hosts read the preset parameter back and set it again at restore: it shows the current preset.
        return static_cast<float>(param(kPresetParam).normalizedValue(effect_->getProgram()));
    }
    return effect_->getParameter(index);
}

void ShellCore::setValue(int index, float normalized) {
    if (index >= 0 && index < numParams()) {
        effect_->setParameter(index, clampNormalized(normalized));
    }
}

std::string ShellCore::valueText(int index, float normalized) const {
    char text[kVstMaxLabelLen] = {};
    param(index).formatValue(clampNormalized(normalized), text, sizeof text);
    return text;
}

bool ShellCore::parseValue(int index, const std::string& text, float& normalized) const {
    if (index < 0 || index >= numParams()) {
        return false;
    }
    const ParamInfo& row = param(index);
    const std::string t = trimmed(text);
    if (row.kind == ParamKind::list || row.kind == ParamKind::integer) {
        // Every step's display, as shown.
        const int steps = static_cast<int>(row.max - row.min);
        char shown[kVstMaxLabelLen];
        for (int i = 0; i <= steps; ++i) {
            const double v = steps > 0 ? static_cast<double>(i) / steps : 0.0;
            row.formatValue(v, shown, sizeof shown);
            if (sameText(t, shown)) {
                normalized = static_cast<float>(v);
                return true;
            }
        }
        if (row.kind == ParamKind::list) {
            return false;
        }
    }
    if (row.kind == ParamKind::level && sameText(t, "-inf")) {
        normalized = 0.0f;
        return true;
    }
    char* end = nullptr;
    const double wanted = std::strtod(t.c_str(), &end);
    if (t.empty() || end == t.c_str() || !std::isfinite(wanted)) {
        return false;
    }
    // The displayed number grows with the value: the nearest value by bisection.
    auto shownNumber = [&](double v) {
        char shown[kVstMaxLabelLen];
        row.formatValue(v, shown, sizeof shown);
        return sameText(shown, "-inf") ? -HUGE_VAL : std::strtod(shown, nullptr);
    };
    double lo = 0.0, hi = 1.0;
    if (wanted <= shownNumber(lo)) {
        hi = lo;
    } else if (wanted >= shownNumber(hi)) {
        lo = hi;
    }
    for (int i = 0; i < 48 && hi - lo > 1e-9; ++i) {
        const double mid = 0.5 * (lo + hi);
        (shownNumber(mid) < wanted ? lo : hi) = mid;
    }
    normalized = static_cast<float>(std::fabs(shownNumber(lo) - wanted) <= std::fabs(shownNumber(hi) - wanted) ? lo : hi);
    return true;
}

int ShellCore::currentPreset() const { return effect_->getProgram(); }

void ShellCore::selectPreset(int preset) {
    if (preset >= 0 && preset < numPresets()) {
        setValue(kPresetParam, static_cast<float>(param(kPresetParam).normalizedValue(preset)));
    }
}

std::string ShellCore::presetName(int preset) const {
    return preset >= 0 && preset < numPresets() ? effect_->programName(preset) : std::string();
}

void ShellCore::configure(double rate, int maxBlock) {
    rate_ = rate;
    maxBlock_ = std::max(1, maxBlock);
    effect_->setBlockSizeAndSampleRate(maxBlock_, static_cast<float>(rate_));
}

void ShellCore::resume() { effect_->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f); }
void ShellCore::suspend() { effect_->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); }

void ShellCore::process(const float* const in[2], float* const out[2], int frames, const ShellMidiEvent* events,
                        int count, std::vector<ShellEdit>& edits) {
    if (frames <= 0) {
        return;
    }
    // The event block in the VST 2.x form the harmonizer reads, built in storage reserved at construction.
    auto* block = reinterpret_cast<VstEvents*>(eventStore_.data());
    auto* pointers = reinterpret_cast<VstEvent**>(eventStore_.data() + offsetof(VstEvents, events));
    auto* midi = reinterpret_cast<VstMidiEvent*>(eventStore_.data() + sizeof(VstEvents) + kMaxBlockEvents * sizeof(VstEvent*));
    const int n = std::min(std::max(count, 0), kMaxBlockEvents);
    for (int i = 0; i < n; ++i) {
        VstMidiEvent& m = midi[i];
        std::memset(&m, 0, sizeof m);
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent);
        m.deltaFrames = std::min(std::max(events[i].frame, 0), frames - 1);
        for (int b = 0; b < 3; ++b) {
            m.midiData[b] = static_cast<char>(events[i].bytes[b]);
        }
        pointers[i] = reinterpret_cast<VstEvent*>(&m);
    }
    block->numEvents = n;
    block->reserved = 0;
    blockEdits = &edits;
    effect_->processEvents(block);
    float* inputs[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
    float* outputs[2] = {out[0], out[1]};
    effect_->processReplacing(inputs, outputs, frames);
    effect_->processEvents(nullptr);
    blockEdits = nullptr;
}

std::vector<std::uint8_t> ShellCore::saveBank() {
    void* data = nullptr;
    const VstInt32 size = effect_->getChunk(&data, false);
    if (size <= 0 || data == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool ShellCore::loadBank(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) {
        return false;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    return effect_->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false) != 0;
}

bool ShellCore::hasEditor() const { return effect_->getEditor() != nullptr; }

void ShellCore::editorSize(int& width, int& height) const {
    width = height = 0;
    ERect* rect = nullptr;
    if (AEffEditor* e = effect_->getEditor(); e != nullptr && e->getRect(&rect) && rect != nullptr) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
}

bool ShellCore::openEditor(void* parent) {
    AEffEditor* e = effect_->getEditor();
    if (e == nullptr || parent == nullptr) {
        return false;
    }
    if (e->isOpen()) {
        e->close();
    }
    return e->open(parent);
}

void ShellCore::closeEditor() {
    if (AEffEditor* e = effect_->getEditor(); e != nullptr && e->isOpen()) {
        e->close();
    }
}

void ShellCore::idleEditor() {
    if (AEffEditor* e = effect_->getEditor(); e != nullptr && e->isOpen()) {
        e->idle();
    }
}

bool ShellCore::editorKey(int character, int virtualKey, int modifiers, bool down) {
    AEffEditor* e = effect_->getEditor();
    if (e == nullptr || !e->isOpen()) {
        return false;
    }
    VstKeyCode key{character, static_cast<unsigned char>(virtualKey), static_cast<unsigned char>(modifiers)};
    return (down ? e->onKeyDown(key) : e->onKeyUp(key)) == 1;
}

} // namespace tolvane
