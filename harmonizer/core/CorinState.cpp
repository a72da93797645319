// The harmonizer's saved state (framework/BankState.h): the bank or the current preset as every format's
// shell stores them, and their restore.
#include "CorinPlugin.h"
#include "HarmonizerEditorLink.h"

#include <algorithm>
#include <utility>

namespace tolvane {

namespace {

// Into the preset's own storage, which keeps its place: the audio thread may read it at any time.
void storeRestored(Program& program, const std::vector<float>& values) {
    // The copy writes as many values as it is given, so both restores check for exactly numParams
    // values before they come here.
    std::copy(values.begin(), values.end(), program.values.begin());
}

// Holds the settings for one scope by spinning on a shared flag. It does not nest: a thread that
// asks again while it holds the flag waits forever.
class SettingsHold {
public:
    explicit SettingsHold(std::atomic<bool>& busy) : flag(busy) {
        // The exchange answers the flag's former value, so the loop ends once that was false. The
        // acquire pairs with the destructor's release and makes the last holder's writes visible.
        while (flag.exchange(true, std::memory_order_acquire)) {
        }
    }
    ~SettingsHold() { flag.store(false, std::memory_order_release); }
    SettingsHold(const SettingsHold&) = delete;
    SettingsHold& operator=(const SettingsHold&) = delete;

private:
    std::atomic<bool>& flag;
};

} // namespace

BankState CorinPlugin::bankState() const {
    BankState bank;
    bank.currentPreset = curProgram;
    for (const Program& program : programs) {
        bank.presets.push_back(PresetState{program.name, program.values, program.unknown});
    }
    bank.settings = instanceSettings();
    return bank;
}

PresetState CorinPlugin::programState() const {
    const Program& current = programs[static_cast<std::size_t>(curProgram)];
    return PresetState{current.name, current.values, current.unknown};
}

std::vector<std::uint8_t> CorinPlugin::bankChunk() const {
    return encodeBank(bankState(), corinStateRows);
}

std::vector<std::uint8_t> CorinPlugin::programChunk() const {
    return encodeProgram(programState(), corinStateRows);
}

// Decodes into a local bank first, so a chunk that fails to decode leaves the plug-in as it was.
// The reason is dropped.
bool CorinPlugin::restoreBankChunk(const void* data, std::size_t size) {
    BankState bank;
    std::string reason;
    return decodeBank(data, size, numPrograms, corinStateRows, bank, reason) && restoreBank(std::move(bank));
}

bool CorinPlugin::restoreProgramChunk(const void* data, std::size_t size) {
    PresetState program;
    std::string reason;
    return decodeProgram(data, size, corinStateRows, program, reason) && restoreProgram(std::move(program));
}

namespace {

// A stored scale as chosen: nothing for a missing or non-positive one.
int chosenScaleOf(const InstanceSettings& settings) {
    std::int32_t stored = 0;
    return settings.getInteger(CorinPlugin::kEditorScaleKey, stored) && stored > 0
               ? CorinPlugin::snapEditorScale(stored)
               : 0;
}

} // namespace

// chooseEditorScale does not write into settings, so a choice made since the last edit is added to
// the copy here.
InstanceSettings CorinPlugin::instanceSettings() const {
    InstanceSettings copy;
    {
        const SettingsHold hold(settingsBusy);
        copy = settings;
    }
    if (const int scale = chosenEditorScale(); scale != 0) {
        copy.setInteger(kEditorScaleKey, scale);
    }
    return copy;
}

// The chosen scale goes in before the edit, so the edit sees it and may change it. It is read back
// afterwards and snapped: a stored 160 leaves 150 in chosenScale. The edit runs under the hold, so
// it must not call instanceSettings or restoreBank.
void CorinPlugin::editInstanceSettings(const std::function<void(InstanceSettings&)>& edit) {
    const SettingsHold hold(settingsBusy);
    if (const int scale = chosenEditorScale(); scale != 0) {
        settings.setInteger(kEditorScaleKey, scale);
    }
    edit(settings);
    chosenScale.store(chosenScaleOf(settings), std::memory_order_relaxed);
}

// The limits lie midway between the sizes: 124 gives 100, 125 gives 150 and 175 gives 200.
int CorinPlugin::snapEditorScale(int percent) {
    if (percent < 125) return 100;
    if (percent < 175) return 150;
    return 200;
}

void CorinPlugin::chooseEditorScale(int percent) {
    if (percent > 0) {
        chosenScale.store(snapEditorScale(percent), std::memory_order_relaxed);
    }
}

// Every check comes before the first write, so a refused bank changes nothing.
bool CorinPlugin::restoreBank(BankState bank) {
    if (bank.presets.size() != programs.size() || !validProgram(bank.currentPreset)) {
        return false;
    }
    for (const PresetState& preset : bank.presets) {
        if (preset.values.size() != static_cast<std::size_t>(numParams)) {
            return false;
        }
    }
    // Stored exactly as saved: the link and global rules shaped the bank before it was saved.
    for (std::size_t p = 0; p < programs.size(); ++p) {
        programs[p].name = std::move(bank.presets[p].name);
        programs[p].unknown = std::move(bank.presets[p].unknown);
        storeRestored(programs[p], bank.presets[p].values);
    }
    {
        const SettingsHold hold(settingsBusy);
        settings = std::move(bank.settings);
        // Replaced together with the settings, or the next editInstanceSettings would write the
        // old choice over the restored one. A bank without a scale resets the choice to 0.
        chosenScale.store(chosenScaleOf(settings), std::memory_order_relaxed);
    }
    // Changed only after every preset holds its restored contents, so the new index never leads to
    // the old ones.
    curProgram = bank.currentPreset;
    applyRestoredPreset();
    prepareEngine();
    showRestoredState();
    return true;
}

// Replaces the current preset alone; the settings, the other presets and curProgram stay.
bool CorinPlugin::restoreProgram(PresetState program) {
    if (program.values.size() != static_cast<std::size_t>(numParams)) {
        return false;
    }
    Program& current = programs[static_cast<std::size_t>(curProgram)];
    current.name = std::move(program.name);
    current.unknown = std::move(program.unknown);
    storeRestored(current, program.values);
    applyRestoredPreset();
    prepareEngine();
    showRestoredState();
    return true;
}

void CorinPlugin::showRestoredState() {
    if (editorLink == nullptr) {
        return;
    }
    // Sends what getParameter answers, not the preset's raw values, so the editor shows what a
    // host would read.
    for (std::int32_t i = 0; i < numParams; ++i) {
        editorLink->setParameter(i, getParameter(i));
    }
    editorLink->presetChanged();
    for (std::int32_t p = 0; p < numPrograms; ++p) {
        editorLink->presetNameChanged(p);
    }
    editorLink->postUpdate();
}

} // namespace tolvane
