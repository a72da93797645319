#include "NoteFollower.h"

#include <cmath>

namespace tolvane {

void MidiOutBuffer::put(int offset, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    MidiOutEvent& e = events_[count_++];
    e.offset = offset;
    e.bytes[0] = a;
    e.bytes[1] = b;
    e.bytes[2] = c;
}

bool MidiOutBuffer::noteOn(int offset, int channel, int note, int velocity) {
    // Room for this note-on and for the note-off of every note then sounding.
    if (free() < sounding_ + 2) {
        ++refused_;
        return false;
    }
    put(offset, static_cast<std::uint8_t>(0x90 | (channel & 0x0F)), static_cast<std::uint8_t>(note & 0x7F),
        static_cast<std::uint8_t>(velocity & 0x7F));
    ++sounding_;
    return true;
}

void MidiOutBuffer::noteOff(int offset, int channel, int note) {
    // Always room: noteOn keeps a slot for each sounding note.
    if (count_ < kCapacity) {
        put(offset, static_cast<std::uint8_t>(0x80 | (channel & 0x0F)),
            static_cast<std::uint8_t>(note & 0x7F), 0);
    }
    if (sounding_ > 0) --sounding_;
}

bool MidiOutBuffer::pitchBend(int offset, int channel, int value) {
    // Leaves room for a bend and note-on pair besides the note-offs owed.
    if (free() < sounding_ + 3) {
        ++refused_;
        return false;
    }
    put(offset, static_cast<std::uint8_t>(0xE0 | (channel & 0x0F)), static_cast<std::uint8_t>(value & 0x7F),
        static_cast<std::uint8_t>((value >> 7) & 0x7F));
    return true;
}

void NoteFollower::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    millisecond_ = static_cast<std::int64_t>(std::lround(rate / 1000.0));
}

int NoteFollower::bendValue(double semitones) {
    const long v = std::lround(8192.0 + semitones / kBendRange * 8192.0);
    return v < 0 ? 0 : v > 16383 ? 16383 : static_cast<int>(v);
}

void NoteFollower::stop(MidiOutBuffer& out, int offset) {
    settled_ = false;
    if (note_ < 0) return;
    out.noteOff(offset, channel_, note_);
    note_ = -1;
}

void NoteFollower::update(MidiOutBuffer& out, std::int64_t time, int offset, bool voiced, double pitch) {
    lastUpdate_ = time;
    if (!voiced || !(pitch >= 0.0 && pitch <= 127.0)) {
        stop(out, offset);
        lastChange_ = -1;
        return;
    }
    // Most samples bring the estimate of the one before: nothing is left to send for it.
    if (settled_ && pitch == lastPitch_) return;
    settled_ = false;
    const int nearest = static_cast<int>(std::floor(pitch + 0.5));
    // The speed of the last change of pitch, in semitones a second: a tracker's estimates come once a
    // period, so the speed is taken from one value to the next, and counts until the next one comes.
    if (lastChange_ < 0) {
        lastPitch_ = pitch;
        lastChange_ = time;
        speed_ = 0.0;
    } else if (pitch != lastPitch_) {
        const double seconds = static_cast<double>(time - lastChange_) / (1000.0 * millisecond_);
        speed_ = seconds > 0.0 ? std::fabs(pitch - lastPitch_) / seconds : 0.0;
        lastPitch_ = pitch;
        lastChange_ = time;
    }
    const bool gliding =
        glideGuard_ && speed_ > kGlideSpeed && time - lastChange_ < kGlideMemory * millisecond_;
    if (note_ >= 0 && !gliding && std::fabs(pitch - note_) > 0.5 + kHysteresis) stop(out, offset);
    if (note_ < 0) {
        if (bends_) {
            // The note's tuning first, so it starts at the pitch heard; it needs room for the note too.
            const int value = bendValue(pitch - nearest);
            if (out.pitchBend(offset, channel_, value)) {
                lastBend_ = value;
                lastBendTime_ = time;
            } else {
                return;
            }
        }
        if (!out.noteOn(offset, channel_, nearest, kVelocity)) return;
        note_ = nearest;
        settled_ = true;
        return;
    }
    const bool onItsNote = std::fabs(pitch - note_) <= 0.5 + kHysteresis;
    if (!bends_) {
        settled_ = onItsNote;
        return;
    }
    const int value = bendValue(pitch - note_);
    // A cent is 8192 / 200 = 41 wheel steps.
    if (std::abs(value - lastBend_) >= 41 && (lastBendTime_ < 0 || time - lastBendTime_ >= millisecond_)) {
        if (out.pitchBend(offset, channel_, value)) {
            lastBend_ = value;
            lastBendTime_ = time;
        }
    }
    settled_ = onItsNote && std::abs(value - lastBend_) < 41;
}

std::int64_t NoteFollower::dueAt() const {
    // Unvoiced (or never updated) and settled stay as they are until a new pitch.
    if (settled_ || lastChange_ < 0) return kNever;
    std::int64_t due = kNever;
    const auto consider = [&](std::int64_t t) {
        if (t > lastUpdate_ && t < due) due = t;
    };
    if (glideGuard_ && speed_ > kGlideSpeed) consider(lastChange_ + kGlideMemory * millisecond_);
    if (bends_ && lastBendTime_ >= 0) consider(lastBendTime_ + millisecond_);
    return due;
}

MidiOutVoices::MidiOutVoices() {
    for (int k = 1; k <= kHarmonyVoices; ++k) {
        followers_[k].setBends(false);
        followers_[k].setGlideGuard(false);
    }
    setLeadChannel(1);
}

void MidiOutVoices::setSampleRate(double rate) {
    for (NoteFollower& f : followers_) f.setSampleRate(rate);
}

void MidiOutVoices::setLeadChannel(int channel, int offset) {
    const int lead = (channel < 1 ? 1 : channel > 16 ? 16 : channel) - 1;
    if (lead == followers_[0].channel()) {
        // Still set the harmony channels: the constructor's first call lands here for channel 1.
        for (int k = 1; k <= kHarmonyVoices; ++k) followers_[k].setChannel((lead + k) % 16);
        return;
    }
    stopAll(offset);
    for (int k = 0; k <= kHarmonyVoices; ++k) followers_[k].setChannel((lead + k) % 16);
}

void MidiOutVoices::update(std::int64_t time, int offset, bool leadVoiced, double leadPitch,
                           const bool voiceSounding[4], const double voicePitch[4]) {
    followers_[0].update(out_, time, offset, leadVoiced, leadPitch);
    for (int k = 0; k < kHarmonyVoices; ++k) {
        followers_[1 + k].update(out_, time, offset, voiceSounding[k], voicePitch[k]);
    }
}

std::int64_t MidiOutVoices::dueAt() const {
    std::int64_t due = NoteFollower::kNever;
    for (const NoteFollower& f : followers_) {
        const std::int64_t t = f.dueAt();
        if (t < due) due = t;
    }
    return due;
}

void MidiOutVoices::stopAll(int offset) {
    for (NoteFollower& f : followers_) f.stop(out_, offset);
}

} // namespace tolvane
