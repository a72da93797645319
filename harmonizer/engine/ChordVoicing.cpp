#include "ChordVoicing.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace tolvane {

namespace {

// One choice for a voice: a note of the chord, its octave double, or silence.
struct Candidate {
    int note = ChordVoicing::kSilent;
    int chordIndex = -1; // the chord note it sings at pitch; -1 for a double or silence
};

// How an assignment ranks: fewest voices on a pitch another voice sings (doubles land on distinct
// octaves where they can), then least total motion, then fewest voices that move, then the notes in
// voice order (voice 1 lowest, a silent voice after any note).
struct Score {
    double motion = 0.0;
    int duplicates = 0;
    int moves = 0;
    int notes[ChordVoicing::kVoices] = {};

    bool betterThan(const Score& o, int count) const {
        if (duplicates != o.duplicates) return duplicates < o.duplicates;
        if (motion != o.motion) return motion < o.motion;
        if (moves != o.moves) return moves < o.moves;
        for (int v = 0; v < count; ++v) {
            if (notes[v] != o.notes[v]) return notes[v] < o.notes[v];
        }
        return false;
    }
};

int orderKey(int note) {
    return note == ChordVoicing::kSilent ? 1000 : note;
}

struct Search {
    Search(const Candidate* choice_, int choices_, int kept_, int voices_, const int* voice_,
           const int* previous_, const int* current_, double sung_)
        : choice(choice_), choices(choices_), kept(kept_), voices(voices_), voice(voice_),
          previous(previous_), current(current_), sung(sung_) {}

    const Candidate* choice;
    int choices;
    int kept;   // chord notes, each to be sung at pitch by one voice
    int voices; // m, at most kVoices
    const int* voice;
    const int* previous;
    const int* current;
    double sung;

    int digit[ChordVoicing::kVoices] = {};
    bool found = false;
    Score best;
    int bestChoice[ChordVoicing::kVoices] = {};

    void visit(int j, unsigned used) {
        if (j >= voices || j >= ChordVoicing::kVoices) {
            if (used + 1 == 1u << kept) weigh();
            return;
        }
        int unused = 0;
        for (int i = 0; i < kept; ++i) unused += (used >> i) & 1u ? 0 : 1;
        if (unused > voices - j) return;
        for (int ci = 0; ci < choices; ++ci) {
            const int at = choice[ci].chordIndex;
            if (at >= 0 ? (used >> at) & 1u : unused == voices - j) continue;
            digit[j] = ci;
            visit(j + 1, at >= 0 ? used | 1u << at : used);
        }
    }

    void weigh() {
        Score s;
        for (int j = 0; j < voices; ++j) {
            const int n = choice[digit[j]].note;
            const int from = previous[voice[j]];
            s.notes[j] = orderKey(n);
            if (n != ChordVoicing::kSilent) {
                if (from != ChordVoicing::kSilent) {
                    s.motion += std::abs(n - from);
                } else if (sung > 0.0) {
                    s.motion += std::fabs(n - sung);
                }
                for (int i = 0; i < j; ++i) s.duplicates += choice[digit[i]].note == n ? 1 : 0;
            }
            s.moves += n != current[voice[j]] ? 1 : 0;
        }
        if (!found || s.betterThan(best, voices)) {
            found = true;
            best = s;
            for (int j = 0; j < voices; ++j) bestChoice[j] = digit[j];
        }
    }
};

} // namespace

void ChordVoicing::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    rate_ = rate;
    gather_ = static_cast<std::int64_t>(std::lround(kGatherSeconds * rate));
    fade_ = static_cast<std::int64_t>(std::lround(kFadeSeconds * rate));
    if (fade_ < 1) fade_ = 1;
}

void ChordVoicing::setVoices(unsigned mask) {
    mask_ = mask & 0xFu;
    for (int v = 0; v < kVoices; ++v) {
        if (!(mask_ & (1u << v))) notes_[v] = kSilent;
    }
}

void ChordVoicing::reset() {
    for (int n = 0; n < 128; ++n) held_[n] = pedalled_[n] = false;
    pedal_ = false;
    pendingAt_ = -1;
    gathered_ = 0;
    fadeFrom_ = -1;
    for (int v = 0; v < kVoices; ++v) notes_[v] = previous_[v] = kSilent;
}

int ChordVoicing::soundingCount() const {
    int count = 0;
    for (int n = 0; n < 128; ++n) count += sounding(n) ? 1 : 0;
    return count;
}

void ChordVoicing::changed(std::int64_t now) {
    if (pendingAt_ >= 0) return;
    pendingAt_ = now + gather_;
    gathered_ = 0;
}

bool ChordVoicing::noteOn(std::int64_t now, int note) {
    if (note < 0 || note > 127) return false;
    const bool wasSounding = sounding(note);
    held_[note] = true;
    pedalled_[note] = false;
    if (wasSounding) return false;
    changed(now);
    // A whole new chord needs no more waiting: as many notes pressed since the gathering began as there
    // are voices (notes still held from the chord before do not count, so a legato change waits).
    ++gathered_;
    int voices = 0;
    for (int v = 0; v < kVoices; ++v) voices += (mask_ >> v) & 1u;
    if (voices > 0 && gathered_ >= voices) return apply(now);
    return false;
}

bool ChordVoicing::noteOff(std::int64_t now, int note) {
    if (note < 0 || note > 127 || !held_[note]) return false;
    held_[note] = false;
    if (pedal_) {
        pedalled_[note] = true;
    } else {
        changed(now);
    }
    return false;
}

bool ChordVoicing::sustain(std::int64_t now, bool down) {
    if (down) {
        pedal_ = true;
        return false;
    }
    pedal_ = false;
    bool any = false;
    for (int n = 0; n < 128; ++n) {
        any = any || pedalled_[n];
        pedalled_[n] = false;
    }
    if (any) changed(now);
    return false;
}

bool ChordVoicing::midi(std::int64_t now, const unsigned char* bytes, int size, int channel) {
    if (!bytes || size < 3 || (bytes[0] & 0x0F) + 1 != channel) return false;
    const int kind = bytes[0] & 0xF0, d1 = bytes[1] & 0x7F, d2 = bytes[2] & 0x7F;
    if (kind == 0x90 && d2 != 0) return noteOn(now, d1);
    if (kind == 0x80 || kind == 0x90) return noteOff(now, d1);
    if (kind == 0xB0 && d1 == 64) return sustain(now, d2 >= 64);
    return false;
}

bool ChordVoicing::advanceTo(std::int64_t now) {
    if (pendingAt_ < 0 || now < pendingAt_) return false;
    return apply(pendingAt_);
}

float ChordVoicing::level(std::int64_t now) const {
    if (fadeFrom_ < 0 || now <= fadeFrom_) return 1.0f;
    const std::int64_t t = now - fadeFrom_;
    if (t >= fade_) return 0.0f;
    return 1.0f - static_cast<float>(static_cast<double>(t) / static_cast<double>(fade_));
}

bool ChordVoicing::apply(std::int64_t now) {
    pendingAt_ = -1;
    gathered_ = 0;
    int chord[128];
    int count = 0;
    for (int n = 0; n < 128; ++n) {
        if (sounding(n)) chord[count++] = n;
    }
    if (count == 0) {
        if (release_ == Release::fade && fadeFrom_ < 0) fadeFrom_ = now;
        return false;
    }
    fadeFrom_ = -1;
    int before[kVoices];
    for (int v = 0; v < kVoices; ++v) before[v] = notes_[v];
    assign(chord, count);
    bool moved = false;
    for (int v = 0; v < kVoices; ++v) {
        moved = moved || notes_[v] != before[v];
        if (notes_[v] != kSilent) previous_[v] = notes_[v];
    }
    return moved;
}

void ChordVoicing::assign(const int* chord, int count) {
    int voice[kVoices];
    int m = 0;
    for (int v = 0; v < kVoices; ++v) {
        if (mask_ & (1u << v)) voice[m++] = v;
    }
    if (m == 0) return;

    // More notes than voices: the outer notes, then the inner ones nearest the singer.
    int kept[kVoices];
    int k = 0;
    if (count <= m) {
        for (int i = 0; i < count; ++i) kept[k++] = chord[i];
    } else {
        const double reference = sung_ > 0.0 ? sung_ : 0.5 * (chord[0] + chord[count - 1]);
        bool take[128] = {};
        if (m == 1) {
            int best = count - 1;
            if (sung_ > 0.0) {
                for (int i = 0; i < count; ++i) {
                    if (std::fabs(chord[i] - reference) < std::fabs(chord[best] - reference)) best = i;
                }
            }
            take[best] = true;
        } else {
            take[0] = take[count - 1] = true;
            for (int n = 2; n < m; ++n) {
                int best = -1;
                for (int i = 1; i + 1 < count; ++i) {
                    if (!take[i] &&
                        (best < 0 || std::fabs(chord[i] - reference) < std::fabs(chord[best] - reference)))
                        best = i;
                }
                take[best] = true;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (take[i]) kept[k++] = chord[i];
        }
    }

    // The choices of every voice: each kept note at pitch; when there are spare voices, octave doubles or
    // silence.
    Candidate choice[3 * kVoices];
    int c = 0;
    for (int i = 0; i < k; ++i) {
        choice[c].note = kept[i];
        choice[c++].chordIndex = i;
    }
    if (k < m) {
        if (spare_ == Spare::silent) {
            choice[c++] = Candidate();
        } else {
            for (int i = 0; i < k; ++i) {
                for (int octave : {-12, 12}) {
                    const int n = kept[i] + octave;
                    if (n >= 0 && n <= 127) choice[c++].note = n;
                }
            }
        }
    }

    // Every assignment of a choice to each voice in which each kept note is sung at pitch exactly once,
    // searched depth first: at most a few hundred of them.
    Search search(choice, c, k, m, voice, previous_, notes_, sung_);
    search.visit(0, 0);
    if (!search.found) return;
    for (int j = 0; j < m; ++j) notes_[voice[j]] = choice[search.bestChoice[j]].note;
}

} // namespace tolvane
