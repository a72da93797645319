/*
 * Turns values into the short strings the editor's controls show, and typed text back into values.
 * Typed text is parsed to a number, normalized by a parameter row and formatted by that same row,
 * so a field shows the value in the row's own form. The readout is built in two steps, the note
 * first and the key appended to it. Each function that fills a buffer returns at once when it is
 * null or has no room.
 */
#include "EditorText.h"

#include "BoundedText.h"
#include "CorinParams.h"
#include "HarmonizerControl.h"
#include "KeyFinder.h"
#include "ValueText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolvane {

void convertValueText(const char* stored, char* text, std::size_t size, void* userData) {
    if (!text || size == 0) return;
    text[0] = '\0';
    const auto* row = static_cast<const ParamInfo*>(userData);
    if (!row) return;
    row->formatValue(row->normalizedValue(readNumber(stored)), text, size);
}

double levelGainOfText(const char* text) {
    if (text && std::strcmp(text, "-inf") == 0) return 0.0;
    // Decibels to amplitude: "-20" gives 10^-1 = 0.1.
    return std::pow(10.0, readNumber(text) * 0.05);
}

void convertLevelText(const char* stored, char* text, std::size_t size, void*) {
    if (!text || size == 0) return;
    if (stored && std::strcmp(stored, "-inf") == 0) {
        copyBoundedText(text, "-inf", size);
        return;
    }
    const ParamInfo& row = corinParamTable[voiceParam(1, kVoiceLevel)];
    row.formatValue(row.normalizedValue(levelGainOfText(stored)), text, size);
}

void presetNameText(float value, char* text, std::size_t size, void* userData) {
    if (!text || size == 0) return;
    text[0] = '\0';
    auto* harmonizer = static_cast<HarmonizerControl*>(userData);
    if (!harmonizer || !std::isfinite(value)) return;
    // The cast drops the fraction, so 2.9 names program 2.
    const int n = static_cast<int>(value);
    if (n < 0 || n > 3) return;
    // Names are shown as a host reads them (kProgramNameCapacity), then cut to the display's size.
    char name[kProgramNameCapacity + 1] = {};
    if (harmonizer->presetName(n, name, kProgramNameCapacity)) copyBoundedText(text, name, size);
}

void trackedNoteText(float note, char* text, std::size_t size) {
    if (text == nullptr || size == 0) return;
    text[0] = '\0';
    // Negated so that NaN, which fails both comparisons, also leaves the text empty.
    if (!(note > 0.0f && note < 200.0f)) return;
    const long nearest = std::lround(note);
    // For 68.88 the nearest note is 69 and the cents are -12, giving "A4 -12".
    long cents = std::lround((static_cast<double>(note) - static_cast<double>(nearest)) * 100.0);
    if (cents < -50) cents = -50;
    std::snprintf(text, size, "%s%ld %+ld", keyNames[nearest % 12], nearest / 12 - 1, cents);
}

void composeReadout(float note, int heardKey, char* text, std::size_t size) {
    if (text == nullptr || size == 0) return;
    trackedNoteText(note, text, size);
    const std::size_t used = std::strlen(text);
    if (used == 0) return;
    // Tested before the range check, which would drop 24 as no key.
    if (heardKey == kReadoutLearning) {
        std::snprintf(text + used, size - used, " ?");
        return;
    }
    if (heardKey < 0 || heardKey >= 24) return;
    // "E minor" -> "Em", "Bb major" -> "Bb": the tonic as the key's signature spells it.
    const char* name = keys::keyName(keys::Key{heardKey % 12, heardKey >= 12});
    // Key 16 is tonic 4, minor: "E minor" is cut at the space and gets "m".
    const std::size_t tonic = std::strcspn(name, " ");
    std::snprintf(text + used, size - used, " %.*s%s", static_cast<int>(tonic), name,
                  heardKey >= 12 ? "m" : "");
}

} // namespace tolvane
