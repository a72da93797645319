// CorinPlugin's parameter routes: what a write to a row stores (link and global rules) and sets in the
// engine, and the plain values read back through lock-free caches.
#include "CorinPlugin.h"

#include "CorinKeyboard.h"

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

bool CorinPlugin::isGlobalSetting(int parameter) {
    return isGlobalParam(parameter);
}

void CorinPlugin::setGlobalSetting(int parameter, float value) {
    if (isGlobalSetting(parameter)) {
        writeRow(parameter, value, true);
    }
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
    case Route::engine:
        sendControl(EngineControl::engine, static_cast<float>(plainOf(program, c)), 0.0f);
        break;
    case Route::unvoiced:
        sendControl(EngineControl::unvoiced, static_cast<float>(plainOf(program, c)), 0.0f);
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

} // namespace tolvane
