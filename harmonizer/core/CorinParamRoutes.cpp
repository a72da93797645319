// CorinPlugin's parameter routes: what a write to a row stores (link and global rules) and sets in the
// engine, and the plain values read back through lock-free caches.
#include "CorinPlugin.h"

#include "CorinKeyboard.h"
#include "HarmonizerEditorLink.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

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
    midiOutChannel,
    engine,
    unvoiced
};

struct ParamRoute {
    Route route = Route::none;
    std::int8_t slot = 0; // voice slot 0..4 of the voice rows and of the user scale's voice
    bool global = false;  // kept in preset 1 for all presets
    bool linkable = false;
    bool marked = false; // applied by the audio thread at its next block point (reaches the engine)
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
    routes[kParamEngine].route = Route::engine;
    routes[kParamUnvoiced].route = Route::unvoiced;
    for (ParamRoute& route : routes) {
        switch (route.route) {
        case Route::key:
        case Route::tune:
        case Route::inputGain:
        case Route::mix:
        case Route::random:
        case Route::formant:
        case Route::quantise:
        case Route::scale:
        case Route::userScaleStep:
            route.marked = true;
            break;
        default:
            break;
        }
    }
    return routes;
}

// The table is constant-initialised, so it is complete before this is made.
const std::array<ParamRoute, kNumCorinParams> kRoutes = makeRoutes();

} // namespace

bool CorinPlugin::isLinkable(int index) {
    return index >= 0 && index < kNumCorinParams && kRoutes[index].linkable;
}

bool CorinPlugin::linkOn() const {
    return programs[0].values[kParamLink] > 0.5f;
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
    return rowInfo.plainValue(v);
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

bool CorinPlugin::isGlobalSetting(int parameter) {
    return isGlobalParam(parameter);
}

void CorinPlugin::setGlobalSetting(int parameter, float value) {
    if (isGlobalSetting(parameter)) {
        writeRow(parameter, value, true);
    }
}

void CorinPlugin::setParameter(std::int32_t index, float value) {
    // The common case of automation in a few instructions: a row of the current preset alone (or linkable
    // while link is off) that the audio thread applies.
    if (index > kParamPreset && index < kNumCorinParams) {
        const ParamRoute& route = kRoutes[static_cast<std::size_t>(index)];
        if (route.marked && !route.global && (!route.linkable || !linkOn())) {
            const std::int32_t program = curProgram.load(std::memory_order_relaxed);
            if (validProgram(program)) {
                storeValue(program, index, value);
                markRow(index);
                if (route.route != Route::userScaleStep) {
                    redraw();
                }
                return;
            }
        }
    }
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
    if (!validProgram(program)) {
        return;
    }
    const ParamRoute& route = kRoutes[static_cast<std::size_t>(c)];
    storeValue(program, c, value);
    const float v = storedValue(program, c);
    // Most rows are a preset's own: a host's automation of them takes only the store and the route.
    if (!allPresets && !route.global && !route.linkable) {
        applyParameter(program, c);
        return;
    }

    if (route.linkable && linkOn()) {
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
    if (route.route == Route::none) {
        return;
    }
    if (route.marked) {
        markRow(c);
    } else {
        applyRoute(program, c);
    }
    // A user scale's step changes no control the editor shows.
    if (route.route != Route::userScaleStep) {
        redraw();
    }
}

void CorinPlugin::redraw() {
    if (editorLink == nullptr) {
        return;
    }
    if (editorLink->listening()) {
        editorLink->postUpdate();
    } else {
        editorLink->noteRedraw();
    }
}

void CorinPlugin::markRow(int c) {
    std::atomic<std::uint32_t>& writes = rowWrites[static_cast<std::size_t>(c)];
    writes.store(writes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    rowsMarked.store(true, std::memory_order_release);
}

void CorinPlugin::applyMarkedRows() {
    if (!rowsMarked.load(std::memory_order_acquire)) {
        return;
    }
    rowsMarked.exchange(false, std::memory_order_acq_rel);
    // Globals count from preset 1, which holds the reference copy; the others from the current preset, which
    // a recall marks every row of.
    const std::int32_t current = curProgram;
    const float* const currentValues = programs[static_cast<std::size_t>(current)].values.data();
    const float* const globalValues = programs[0].values.data();
    unsigned mixes = 0;
    unsigned scales = 0;
    for (std::size_t c = 0; c < kRoutes.size(); ++c) {
        const ParamRoute& route = kRoutes[c];
        if (!route.marked) {
            continue;
        }
        const std::uint32_t writes = rowWrites[c].load(std::memory_order_acquire);
        // Two threads writing one row at once may leave its count where one of them put it; the value
        // then differs from the one applied, and the flag the later writer raised brings it here.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &(route.global ? globalValues : currentValues)[c], sizeof bits);
        if (writes == rowsApplied[c] && bits == valuesApplied[c]) {
            continue;
        }
        rowsApplied[c] = writes;
        valuesApplied[c] = bits;
        if (route.route == Route::mix) {
            mixes |= 1u << route.slot;
        } else if (route.route == Route::scale || route.route == Route::userScaleStep) {
            scales |= 1u << route.slot;
        } else {
            applyRoute(route.global ? 0 : current, static_cast<int>(c));
        }
    }
    // A voice's mix and scale follow from all of its rows as stored now: once each is the same as once per
    // row written.
    for (int slot = 0; mixes != 0; ++slot, mixes >>= 1) {
        if ((mixes & 1u) != 0) {
            applyVoiceMix(slot, current);
        }
    }
    for (int slot = 0; scales != 0; ++slot, scales >>= 1) {
        if ((scales & 1u) != 0 && slot >= 1) {
            applyVoiceControl(VoiceControl::scale, slot, plainOf(current, voiceParam(slot, kVoiceScale)),
                              current);
        }
    }
}

void CorinPlugin::applyRoute(int program, int c) {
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
        // The voice re-reads its scale, which picks up the change if it uses "User".
        applyVoiceControl(VoiceControl::scale, slot, plainOf(program, voiceParam(slot, kVoiceScale)),
                          program);
        break;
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
    case Route::engine:
        sendControl(EngineControl::engine, static_cast<float>(plainOf(program, c)), 0.0f);
        break;
    case Route::unvoiced:
        sendControl(EngineControl::unvoiced, static_cast<float>(plainOf(program, c)), 0.0f);
        break;
    }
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

} // namespace tolvane
