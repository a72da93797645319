#include "CorinPlugin.h"

#include "CorinEngine.h"
#include "CorinKeyboard.h"
#include "HarmonizerEditorLink.h"
#include "HarmonyData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tolvane {

namespace {

// What a write to a row sets in the engine, worked out once for all rows from the table (each row's scope,
// voice slot and field) so that a host's automation costs a table lookup instead of a chain of tests.
enum class Route : std::uint8_t {
    none,
    key,
    midiChannel,
    tune,
    inputGain,
    mix,
    random,
    formant,
    quantise,
    scale,
    userScaleStep,
    midiMode,
    chordSpare,
    chordRelease,
    keyLearn,
    midiOut,
    midiOutChannel
};

struct ParamRoute {
    Route route = Route::none;
    std::int8_t slot = 0; // voice slot 0..4 of the voice rows and of the user scale's voice
    bool global = false;  // kept in preset 1 for all presets
    bool linkable = false;
};

Route voiceRoute(int field) {
    switch (field) {
    case kVoiceScale:
        return Route::scale;
    case kVoiceRandom:
        return Route::random;
    case kVoiceFormant:
        return Route::formant;
    case kVoiceQuantise:
        return Route::quantise;
    default:
        return Route::mix; // on, dual, the levels and pans
    }
}

std::array<ParamRoute, kNumCorinParams> makeRoutes() {
    std::array<ParamRoute, kNumCorinParams> routes{};
    for (int c = 0; c < kNumCorinParams; ++c) {
        ParamRoute& route = routes[static_cast<std::size_t>(c)];
        route.global = isGlobalParam(c);
        route.linkable = isLinkableParam(c);
        if (voiceSlotOf(c) >= 0) {
            route.route = voiceRoute(voiceFieldOf(c));
            route.slot = static_cast<std::int8_t>(voiceSlotOf(c));
        } else if (userScaleOf(c) > 0) {
            // User scale u belongs to harmony voice u.
            route.route = Route::userScaleStep;
            route.slot = static_cast<std::int8_t>(userScaleOf(c));
        }
    }
    routes[kParamKey].route = Route::key;
    routes[kParamMidiChannel].route = Route::midiChannel;
    routes[kParamTune].route = Route::tune;
    routes[kParamInputGain].route = Route::inputGain;
    routes[kParamMidiMode].route = Route::midiMode;
    routes[kParamChordSpare].route = Route::chordSpare;
    routes[kParamChordRelease].route = Route::chordRelease;
    routes[kParamKeyLearn].route = Route::keyLearn;
    routes[kParamMidiOut].route = Route::midiOut;
    routes[kParamMidiOutChannel].route = Route::midiOutChannel;
    return routes;
}

// The table is constant-initialised, so it is complete before this is made.
const std::array<ParamRoute, kNumCorinParams> kRoutes = makeRoutes();

// The named scales' offsets, parsed once.
const std::array<std::array<int, 12>, kNumScales>& namedScales() {
    static const auto parsed = [] {
        std::array<std::array<int, 12>, kNumScales> scales{};
        for (int s = kScaleUser + 1; s < kNumScales; ++s) {
            parseScaleString(scaleStrings[s], scales[static_cast<std::size_t>(s)].data(), false);
        }
        return scales;
    }();
    return parsed;
}

// Longer host blocks run in slices of this many frames, so that the mono buffer never grows.
constexpr std::int32_t kMonoSlice = 2048;

} // namespace

CorinPlugin::CorinPlugin()
    : PluginBase(corinPluginInfo), engine(std::make_unique<CorinEngine>()),
      keyboard(std::make_unique<CorinKeyboard>()) {
    monoBuffer.reserve(static_cast<std::size_t>(kMonoSlice));
    engine->init(getSampleRate());
    // Nothing here reads the shifters between blocks; the engine's bank() brings them up to date for the
    // tests and tools that do.
    engine->setPublishEveryCall(false);
    inputMeter = 0.0f;
    meterRelease = 0.999878f;
    inputGain = 1.0f;
    soloVoice = -1;
    // Runs every row of the apply table once: the engine starts with preset 1.
    setProgram(0);
    copySourceItem = 0;
    copyTargetItem = 0;
    copySourcePreset = 0;
}

CorinPlugin::~CorinPlugin() = default;

bool CorinPlugin::isLinkable(int index) {
    return index >= 0 && index < kNumCorinParams && kRoutes[index].linkable;
}

double CorinPlugin::panLaw(double x) {
    return x / std::sqrt(x * x + (1.0 - x) * (1.0 - x));
}

int CorinPlugin::levelStep(float meter) {
    if (meter >= 1.0f) {
        return 3;
    }
    if (meter >= 0.5011872f) {
        return 2;
    }
    if (meter >= 0.25118864f) {
        return 1;
    }
    return 0;
}

bool CorinPlugin::linkOn() const {
    return programs[0].values[kParamLink] > 0.5f;
}

void CorinPlugin::sendControl(EngineControl control, float a, float b) {
    setEngineControl(engineControlName(control), a, b);
}

float CorinPlugin::storedValue(int program, int row) const {
    // program is a valid preset and row a table row.
    return programs[static_cast<std::size_t>(program)].values[static_cast<std::size_t>(row)];
}

double CorinPlugin::plainOf(int program, int row) {
    const float v = storedValue(program, row);
    const ParamInfo& rowInfo = corinParamTable[row];
    if (rowInfo.kind == ParamKind::level) {
        return levelPlainOf(row, v);
    }
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the cache must not lock");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    std::atomic<std::uint64_t>& entry = wholeCache[static_cast<std::size_t>(row)].entry;
    const std::uint64_t seen = entry.load(std::memory_order_relaxed);
    if (static_cast<std::uint32_t>(seen >> 32) == bits) {
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(seen)));
    }
    const double plain = rowInfo.plainValue(v);
    const auto whole = static_cast<std::int32_t>(plain);
    if (static_cast<double>(whole) == plain) {
        entry.store(std::uint64_t{bits} << 32 | static_cast<std::uint32_t>(whole), std::memory_order_relaxed);
    }
    return plain;
}

double CorinPlugin::levelPlainOf(int row, float v) {
    static_assert(std::atomic<double>::is_always_lock_free, "the cache must not lock");
    PlainCache& cached = plainCache[static_cast<std::size_t>(row)];
    // A writer's stores are releases after its odd count: a reader that sees either of them sees the
    // odd count or later when it looks again, and drops what it read.
    std::uint32_t seen = cached.sequence.load(std::memory_order_acquire);
    if ((seen & 1U) == 0 && cached.normalized.load(std::memory_order_acquire) == v) {
        const double plain = cached.plain.load(std::memory_order_acquire);
        if (cached.sequence.load(std::memory_order_relaxed) == seen) {
            return plain;
        }
    }
    const double plain = corinParamTable[row].plainValue(v);
    if ((seen & 1U) == 0 && cached.sequence.compare_exchange_strong(seen, seen + 1, std::memory_order_relaxed,
                                                                    std::memory_order_relaxed)) {
        cached.normalized.store(v, std::memory_order_release);
        cached.plain.store(plain, std::memory_order_release);
        cached.sequence.store(seen + 2, std::memory_order_release);
    }
    return plain;
}

// A name from sendControl is known to the engine by its address: no text is compared.
void CorinPlugin::setEngineControl(const char* name, float a, float b) {
    engine->setControl(engineControlOf(name), a, b);
}

void CorinPlugin::setEngineScale(int voice, const int offsets[12]) {
    // Always sent: a record of the last list sent could disagree with the engine when both threads set a
    // voice's scale at once, and then hold the voice on a scale no preset has.
    engine->setScale(voice, offsets, kScaleGap);
}

void CorinPlugin::processEngine(int count, const float* input, float* left, float* right, bool accumulate) {
    engine->process(count, input, 1, left, right, 1, accumulate);
}

void CorinPlugin::redraw() {
    if (editorLink != nullptr) {
        editorLink->postUpdate();
    }
}

bool CorinPlugin::isGlobalSetting(int parameter) {
    return parameter == kParamTune || parameter == kParamMidiChannel || parameter == kParamPresetHotkey ||
           parameter == kParamInputGain || parameter == kParamLink;
}

void CorinPlugin::setGlobalSetting(int parameter, float value) {
    if (isGlobalSetting(parameter)) {
        writeRow(parameter, value, true);
    }
}

void CorinPlugin::setSolo(int slot) {
    if (slot >= -1 && slot <= 4 && slot != soloVoice) {
        soloVoice = slot;
        for (int s = 0; s <= 4; ++s) {
            applyVoiceMix(s);
        }
    }
}

void CorinPlugin::setCopySource(int preset) {
    if (preset >= 0 && preset <= 3) {
        copySourcePreset = preset;
    }
}

void CorinPlugin::setCopyFromItem(int item) {
    if (item >= 0 && item <= 9 && item != kCopyItemUserAll) {
        copySourceItem = item;
    }
}

void CorinPlugin::setCopyToItem(int item) {
    if (item >= 0 && item <= 9 && item != kCopyItemUserAll) {
        copyTargetItem = item;
    }
}

void CorinPlugin::copyItems(int fromItem, int toItem) {
    setCopyFromItem(fromItem);
    setCopyToItem(toItem);
    copySelection();
}

void CorinPlugin::setParameter(std::int32_t index, float value) {
    writeRow(index, value, false);
}

void CorinPlugin::writeRow(int c, float value, bool allPresets) {
    if (c == kParamPreset) {
        const bool wasSoloed = soloVoice >= 0;
        soloVoice = -1;
        const int program = static_cast<int>(corinParamTable[kParamPreset].plainValue(value));
        if (program >= 0 && program < numPrograms) {
            setProgram(program);
        } else if (wasSoloed) {
            // Nothing is recalled, so the engine would keep the soloed gains while no solo is set.
            for (int slot = 0; slot <= 4; ++slot) {
                applyVoiceMix(slot);
            }
        }
        return;
    }
    if (!validParam(c)) {
        return;
    }

    // Read once: a recall on the other thread may change the current program meanwhile.
    const std::int32_t program = curProgram;
    storeValue(program, c, value);
    const float v = storedValue(program, c);

    if (kRoutes[static_cast<std::size_t>(c)].linkable && linkOn()) {
        for (std::int32_t p = 0; p < numPrograms; ++p) {
            if (p != program) {
                storeValue(p, c, v);
            }
        }
    }

    if (!allPresets && kRoutes[static_cast<std::size_t>(c)].global) {
        // Globals written by the host count only in preset 1, which holds the reference copy.
        if (program != 0) {
            return;
        }
        for (std::int32_t p = 0; p < numPrograms; ++p) {
            storeValue(p, c, v);
        }
    } else if (allPresets) {
        const bool copyLinked = c == kParamLink && v >= 0.5f;
        for (std::int32_t p = 0; p < numPrograms; ++p) {
            storeValue(p, c, v);
            if (copyLinked && p != program) {
                for (int linkable = 0; linkable < kNumCorinParams; ++linkable) {
                    if (kRoutes[static_cast<std::size_t>(linkable)].linkable) {
                        storeValue(p, linkable, programValue(program, linkable));
                    }
                }
            }
        }
    }

    applyParameter(program, c);
}

void CorinPlugin::recallParameter(std::int32_t program, std::int32_t index) {
    if (index == kParamPreset) {
        // The values that follow re-apply every voice's mix.
        soloVoice = -1;
        return;
    }
    // Globals count from preset 1 only.
    if (!validParam(index) || (isGlobalParam(index) && program != 0)) {
        return;
    }
    applyParameter(program, index);
}

void CorinPlugin::applyParameter(int program, int c) {
    const ParamRoute& route = kRoutes[static_cast<std::size_t>(c)];
    const int slot = route.slot;
    switch (route.route) {
    case Route::none:
        return;
    case Route::key:
        sendControl(EngineControl::basekey, static_cast<float>(plainOf(program, c)), 0.0f);
        break;
    case Route::midiChannel:
        midiBaseChannel = static_cast<int>(plainOf(program, c));
        break;
    case Route::tune:
        sendControl(EngineControl::tune, static_cast<float>(plainOf(program, c)), 0.0f);
        break;
    case Route::inputGain:
        inputGain = static_cast<float>(std::pow(10.0, 0.05 * plainOf(program, c)));
        sendControl(EngineControl::pitchtrackGain, inputGain, 0.0f);
        break;
    case Route::mix:
        applyVoiceMix(slot, program);
        break;
    case Route::random:
        applyVoiceControl(VoiceControl::random, slot, plainOf(program, c), program);
        break;
    case Route::formant:
        applyVoiceControl(VoiceControl::formant, slot, plainOf(program, c), program);
        break;
    case Route::quantise:
        applyVoiceControl(VoiceControl::quantise, slot, plainOf(program, c), program);
        break;
    case Route::scale:
        applyVoiceControl(VoiceControl::scale, slot, plainOf(program, c), program);
        break;
    case Route::userScaleStep:
        // The voice re-reads its scale, which picks up the change if it uses "User"; no redraw.
        applyVoiceControl(VoiceControl::scale, slot, plainOf(program, voiceParam(slot, kVoiceScale)),
                          program);
        return;
    case Route::midiMode:
        keyboard->chordMode.store(plainOf(program, c) >= 0.5, std::memory_order_relaxed);
        break;
    case Route::chordSpare:
        keyboard->spareSilent.store(plainOf(program, c) >= 0.5, std::memory_order_relaxed);
        break;
    case Route::chordRelease:
        keyboard->releaseFade.store(plainOf(program, c) >= 0.5, std::memory_order_relaxed);
        break;
    case Route::keyLearn:
        keyboard->keyLearn.store(plainOf(program, c) >= 0.5, std::memory_order_relaxed);
        break;
    case Route::midiOut:
        keyboard->midiOut.store(plainOf(program, c) >= 0.5, std::memory_order_relaxed);
        break;
    case Route::midiOutChannel:
        keyboard->outChannel.store(static_cast<int>(plainOf(program, c)), std::memory_order_relaxed);
        break;
    }
    redraw();
}

void CorinPlugin::applyRestoredPreset() {
    soloVoice = -1;
    const std::int32_t current = curProgram;
    for (int c = 0; c < numParams; ++c) {
        if (c == kParamPreset) {
            continue;
        }
        // The engine follows preset 1's globals, the reference copy that getParameter reports.
        applyParameter(isGlobalParam(c) ? 0 : current, c);
    }
}

float CorinPlugin::getParameter(std::int32_t index) {
    if (index == kParamPreset) {
        // The host never reads back a chosen preset.
        return 0.0f;
    }
    if (isGlobalParam(index)) {
        return programValue(0, index);
    }
    return PluginBase::getParameter(index);
}

std::string CorinPlugin::presetDisplay(double normalized) const {
    const int named = static_cast<int>(std::lround(corinParamTable[kParamPreset].plainValue(normalized)));
    const int program = named >= 0 && named < numPrograms ? named : curProgram.load();
    return std::to_string(program + 1) + " " + programName(program);
}

void CorinPlugin::applyVoiceControl(VoiceControl control, int slot, double plain) {
    applyVoiceControl(control, slot, plain, curProgram);
}

void CorinPlugin::applyVoiceControl(VoiceControl control, int slot, double plain, int program) {
    const float voice = static_cast<float>(slot);
    switch (control) {
    case VoiceControl::random:
        sendControl(EngineControl::random, voice, static_cast<float>(plain));
        return;
    case VoiceControl::formant:
        sendControl(EngineControl::formant, voice, static_cast<float>(plain));
        return;
    case VoiceControl::quantise:
        sendControl(EngineControl::quantize, voice, static_cast<float>(plain));
        return;
    case VoiceControl::scale:
        break;
    }
    if (slot < 1 || slot > kNumHarmonyVoices) {
        return;
    }
    int offsets[12];
    if (plain == kScaleUser) {
        leaveMidiMode(slot);
        for (int k = 0; k < 12; ++k) {
            offsets[k] = static_cast<int>(plainOf(program, userScaleParam(slot, k)));
        }
        sendControl(EngineControl::midi, voice, -1.0f);
        setEngineScale(slot, offsets);
    } else if (plain == kScaleMidi) {
        // MIDI mode without a note yet; the scale table stays as it was.
        midiVoiceMode[slot - 1] = true;
        sendControl(EngineControl::midi, voice, 0.0f);
    } else {
        const int scale = static_cast<int>(plain);
        leaveMidiMode(slot);
        sendControl(EngineControl::midi, voice, -1.0f);
        if (scale > kScaleUser && scale < kNumScales) {
            setEngineScale(slot, namedScales()[static_cast<std::size_t>(scale)].data());
        }
    }
}

void CorinPlugin::leaveMidiMode(int slot) {
    // An exchange, so that the note is cleared only after the mode is seen to be off (the audio thread's
    // note-on looks again, see handleMidiEvent). A mode already off was cleared by an exchange whose
    // writer clears the note after it, as the caller does too: the locked write is saved, as it is on
    // every user-scale step of a voice on a named scale.
    std::atomic<bool>& mode = midiVoiceMode[slot - 1];
    if (mode.load(std::memory_order_relaxed)) {
        mode.exchange(false);
    }
}

void CorinPlugin::applyVoiceMix(int slot) {
    applyVoiceMix(slot, curProgram);
}

void CorinPlugin::applyVoiceMix(int slot, int program) {
    if (slot < 0 || slot > kNumHarmonyVoices) {
        return;
    }
    bool on = false;
    bool dual = false;
    double level = 0.0;
    double pan = 0.0;
    double dualLevel = 0.0;
    double dualPan = 0.0;
    double spread = 0.0;
    if (slot == 0) {
        on = plainOf(program, kParamDirect) >= 0.5;
        level = plainOf(program, kParamDirectLevel);
        pan = plainOf(program, kParamDirectPan) * 0.01;
        dual = plainOf(program, kParamDual) >= 0.5;
        dualLevel = plainOf(program, kParamDualLevel);
        dualPan = plainOf(program, kParamDualPan) * 0.01;
    } else {
        on = plainOf(program, voiceParam(slot, kVoiceOn)) >= 0.5;
        level = plainOf(program, voiceParam(slot, kVoiceLevel));
        pan = plainOf(program, voiceParam(slot, kVoicePan)) * 0.01;
        // The double needs its voice.
        dual = on && plainOf(program, voiceParam(slot, kVoiceDual)) >= 0.5;
        dualLevel = 0.7 * level;
        dualPan = pan;
        spread = slot % 2 == 1 ? 1.0 : -1.0;
    }
    const int solo = soloVoice;
    if (solo >= 0 && solo != slot) {
        on = false;
        dual = false;
    } else if (solo == slot && !on && !dual) {
        on = true;
    }
    if (!dual) {
        spread = 0.0;
    }
    // A doubled voice and its double move apart, most at the centre and not at all at the extremes.
    const double a = spread * 0.35 * (0.5 - std::fabs(pan));
    const double b = -spread * 0.35 * (0.5 - std::fabs(dualPan));
    double priLeft = on ? panLaw(0.5 - pan - a) * level : 0.0;
    double priRight = on ? panLaw(0.5 + pan + a) * level : 0.0;
    double secLeft = dual ? panLaw(0.5 - dualPan - b) * dualLevel : 0.0;
    double secRight = dual ? panLaw(0.5 + dualPan + b) * dualLevel : 0.0;
    // Chord mode silences a spare voice and fades the voices out after the last note.
    const float chordLevel = slot > 0 ? keyboard->voiceLevel[slot - 1].load(std::memory_order_relaxed) : 1.0f;
    if (chordLevel != 1.0f) {
        priLeft *= chordLevel;
        priRight *= chordLevel;
        secLeft *= chordLevel;
        secRight *= chordLevel;
    }
    const float voice = static_cast<float>(slot);
    sendControl(EngineControl::priGainLeft, voice, static_cast<float>(priLeft));
    sendControl(EngineControl::priGainRight, voice, static_cast<float>(priRight));
    sendControl(EngineControl::secGainLeft, voice, static_cast<float>(secLeft));
    sendControl(EngineControl::secGainRight, voice, static_cast<float>(secRight));
}

void CorinPlugin::copySelection() {
    const int p = copySourcePreset;
    const int s = copySourceItem;
    const int t = copyTargetItem;
    // Items 0..3 are user scales 1..4, items 6..9 harmony voices 1..4 (Setting 1..4).
    if (s >= kCopyItemUser1 && s < kCopyItemUser1 + 4 && t >= kCopyItemUser1 && t < kCopyItemUser1 + 4) {
        for (int k = 0; k < 12; ++k) {
            setParameter(userScaleParam(t + 1, k), programValue(p, userScaleParam(s + 1, k)));
        }
    } else if ((s == kCopyItemSetting0 && t == kCopyItemSetting0) ||
               (s >= kCopyItemSetting1 && s < kCopyItemSetting1 + 4 && t >= kCopyItemSetting1 &&
                t < kCopyItemSetting1 + 4)) {
        // Every field of the slot in table order, so that a field appended later is copied too; a field
        // the target slot lacks (the dual voice's level and pan) stays.
        const int from = s - kCopyItemSetting0;
        const int to = t - kCopyItemSetting0;
        for (int row = 0; row < kNumCorinParams; ++row) {
            const int target = voiceSlotOf(row) == from ? voiceParam(to, voiceFieldOf(row)) : -1;
            if (target >= 0) {
                setParameter(target, programValue(p, row));
            }
        }
    }
}

void CorinPlugin::updateSampleRate(float rate) {
    engine->setRate(rate);
    // The meter falls at the same speed in seconds at every rate.
    meterRelease = static_cast<float>(std::pow(0.999878, 44100.0 / rate));
}

void CorinPlugin::setSampleRate(float rate) {
    if (!(std::isfinite(rate) && rate > 0.0f)) {
        return;
    }
    PluginBase::setSampleRate(rate);
    updateSampleRate(rate);
}

void CorinPlugin::resume() {
    PluginBase::resume();
    // Hosts may switch the effect off and on while a block runs: the engine is reset between blocks.
    resetPending.store(true, std::memory_order_release);
}

int CorinPlugin::midiVoiceOffset(unsigned char status) const {
    const int channel = (status & 0x0F) + 1;
    const int base = midiBaseChannel;
    const int c = channel < base ? channel + 16 : channel;
    const int d = c - base;
    return d >= 0 && d <= 3 ? d : -1;
}

std::int32_t CorinPlugin::nextMidiEventTime() {
    while (events.next()) {
        const MidiEvent* event = events.current();
        const auto status = static_cast<unsigned char>(event->midiData[0]);
        const auto d1 = static_cast<signed char>(event->midiData[1]);
        if (midiVoiceOffset(status) < 0) {
            continue;
        }
        if (isChordEvent(*event)) {
            return event->deltaFrames;
        }
        switch (status & 0xF0) {
        case 0x90:
            return event->deltaFrames;
        case 0xB0:
            if (d1 == 126) {
                return event->deltaFrames;
            }
            break;
        case 0xC0:
            if (d1 >= 0 && d1 <= 3) {
                return event->deltaFrames;
            }
            break;
        default:
            break;
        }
    }
    return -1;
}

void CorinPlugin::handleMidiEvent() {
    const MidiEvent* event = events.current();
    if (event == nullptr) {
        return;
    }
    const auto status = static_cast<unsigned char>(event->midiData[0]);
    const auto d1 = static_cast<signed char>(event->midiData[1]);
    const int velocity = event->midiData[2] & 0x7F;
    const int d = midiVoiceOffset(status);
    if (d < 0 || chordEvent(*event)) {
        return;
    }
    if ((status & 0xF0) == 0x90 && velocity != 0 && midiVoiceMode[d].load()) {
        // In chord mode the voices take the chord's notes alone.
        if (!keyboard->chordOn) {
            sendMidiNote(d, d1 & 0x7F);
        }
    } else if (d == 0 && (status & 0xF0) == 0xC0 && d1 >= 0 && d1 <= 3) {
        setParameterAutomated(kParamPreset,
                              static_cast<float>(corinParamTable[kParamPreset].normalizedValue(d1)));
    }
}

void CorinPlugin::sendMidiNote(int d, int note) {
    sendControl(EngineControl::midi, static_cast<float>(d + 1), static_cast<float>(note));
    // The voice may have left MIDI mode on another thread between the check and the note. Looking again
    // with a read-modify-write orders it against that thread's exchange: either this one still sees MIDI,
    // and then the other thread clears the note after this one set it, or it sees the mode off and clears
    // the note itself.
    bool stillMidi = true;
    if (!midiVoiceMode[d].compare_exchange_strong(stillMidi, true)) {
        sendControl(EngineControl::midi, static_cast<float>(d + 1), -1.0f);
    }
}

void CorinPlugin::processBlock(float** inputs, float** outputs, std::int32_t sampleFrames, bool replacing) {
    if (resetPending.load(std::memory_order_relaxed) &&
        resetPending.exchange(false, std::memory_order_acq_rel)) {
        engine->reset();
        inputMeter = 0.0f;
        keyboard->chord.reset();
        restoreVoiceLevels();
    }
    const std::int32_t n = sampleFrames;
    if (n <= 0) {
        return;
    }
    keyboardBlockStart(n);
    // Within the room made in the constructor: no allocation.
    monoBuffer.resize(static_cast<std::size_t>(n < kMonoSlice ? n : kMonoSlice));
    const float* left = inputs[0];
    const float* right = inputs[1];
    float* mono = monoBuffer.data();
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    const bool accumulate = !replacing;
    float meter = inputMeter;
    // Taken once a block: a program change inside the block does not move the meter's gain.
    const float release = meterRelease;
    const float gain = inputGain;
    std::int32_t pos = 0;
    std::int32_t due = nextMidiEventTime();
    for (std::int32_t start = 0; start < n; start += kMonoSlice) {
        const std::int32_t end = n - start > kMonoSlice ? start + kMonoSlice : n;
        for (std::int32_t i = start; i < end; ++i) {
            meter *= release;
            // Keep the falling meter out of the denormal range in long silences.
            if (meter < 1e-30f) {
                meter = 0.0f;
            }
            // Two large floats of one sign overflow the sum: only then are the channels halved first
            // (halving each one rounds away the lowest bit of subnormal inputs, so it is not the rule).
            const float sum = left[i] + right[i];
            const float m = std::fabs(sum) <= std::numeric_limits<float>::max()
                                ? 0.5f * sum
                                : 0.5f * left[i] + 0.5f * right[i];
            mono[i - start] = m;
            const float level = std::fabs(m * gain);
            if (level > meter) {
                meter = level;
            }
        }
        // Events before the slice's end act at their sample (earlier ones at once); the last slice also
        // takes those at or past the block's end, after the audio. A negative offset ends the scan.
        while (due >= 0 && (due < end || end == n)) {
            if (pos < due && pos < end) {
                const std::int32_t stop = due < end ? due : end;
                processStretch(pos, stop - pos, mono + (pos - start), outLeft + pos, outRight + pos,
                               accumulate);
                pos = stop;
            }
            handleMidiEvent();
            due = nextMidiEventTime();
        }
        if (pos < end) {
            processStretch(pos, end - pos, mono + (pos - start), outLeft + pos, outRight + pos, accumulate);
            pos = end;
        }
    }
    inputMeter = meter;
    keyboardBlockEnd();
}

} // namespace tolvane
