// A VST 2.x test plug-in that passes its audio through and sends a known melody as MIDI through
// audioMasterProcessEvents, sample-accurately: what a host does with a plug-in's MIDI output is tested
// on it.
#include "MidiSourceMelody.h"
#include "VstInterface.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace tolvane::test {
namespace {

// One plug-in instance: the AEffect handed to the host lives inside it, so both are freed
// together. The event storage is kept here rather than on the stack and is overwritten by later
// blocks that send events.
struct Source {
    AEffect effect{};
    audioMasterCallback host = nullptr;
    double rate = 44100.0;
    long long time = 0;
    VstMidiEvent events[64]{};
    // Raw bytes give the VstEvents head room for 64 pointers, as many as there are entries in
    // events, whatever array length the struct itself declares.
    unsigned char list[offsetof(VstEvents, events) + sizeof(VstEvent*) * 64]{};
};

Source* of(AEffect* e) {
    return static_cast<Source*>(e->object);
}

// The event that falls on sample t, if any: 0 none, else a count of bytes written (bend then note-on, or
// a note-off).
int eventsAt(long long t, double rate, unsigned char out[2][3]) {
    // At 44100 Hz a step is 11025 samples and a note 8820, so the third note starts at sample
    // 22050 and ends at 30870. After 20 steps, five seconds, nothing more is sent.
    const long long step = std::llround(kSourceStepSeconds * rate);
    const long long length = std::llround(kSourceNoteSeconds * rate);
    const long long k = t / step;
    if (k >= kSourceMelodySize) return 0;
    const int note = kSourceMelody[k];
    if (t == k * step) {
        // Even steps send the centre value, which undoes the bend of the step before. For odd ones
        // 8602 splits into 7-bit halves as 26 and 67, low half first. The bend goes out ahead of
        // the note-on so that the note starts at its final pitch.
        const int bend = k % 2 ? kSourceBend : 8192;
        out[0][0] = 0xE0, out[0][1] = bend & 0x7F, out[0][2] = (bend >> 7) & 0x7F;
        out[1][0] = 0x90, out[1][1] = static_cast<unsigned char>(note), out[1][2] = 100;
        return 2;
    }
    if (t == k * step + length) {
        out[0][0] = 0x80, out[0][1] = static_cast<unsigned char>(note), out[0][2] = 0;
        return 1;
    }
    return 0;
}

// Copies the audio and gathers the block's messages, then sends them in a single host call at the
// end. Positions come from the running sample count, so the melody does not depend on how the host
// cuts its blocks.
void TOLVANE_VSTCALL processReplacing(AEffect* e, float** in, float** out, VstInt32 frames) {
    Source* s = of(e);
    int count = 0;
    for (VstInt32 i = 0; i < frames; ++i) {
        out[0][i] = in[0][i];
        out[1][i] = in[1][i];
        unsigned char bytes[2][3];
        const int n = eventsAt(s->time + i, s->rate, bytes);
        // Messages beyond 64 in one block are dropped, which keeps both fixed arrays within
        // bounds.
        for (int k = 0; k < n && count < 64; ++k, ++count) {
            VstMidiEvent& m = s->events[count];
            m = VstMidiEvent{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = i;
            for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>(bytes[k][b]);
        }
    }
    s->time += frames;
    if (count > 0) {
        auto* list = reinterpret_cast<VstEvents*>(s->list);
        list->numEvents = count;
        auto** slots = reinterpret_cast<VstEvent**>(s->list + offsetof(VstEvents, events));
        // The list holds pointers into this instance's own events, so the host is given no
        // separate copies.
        for (int k = 0; k < count; ++k) slots[k] = reinterpret_cast<VstEvent*>(&s->events[k]);
        s->host(e, audioMasterProcessEvents, 0, 0, list, 0.0f);
    }
}

void TOLVANE_VSTCALL process(AEffect* e, float** in, float** out, VstInt32 frames) {
    processReplacing(e, in, out, frames);
}

VstIntPtr TOLVANE_VSTCALL dispatcher(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float opt) {
    Source* s = of(e);
    switch (opcode) {
    case effClose:
        // This also frees the AEffect that e points to; neither may be used afterwards.
        delete s;
        return 1;
    case effSetSampleRate:
        s->rate = opt;
        return 1;
    case effMainsChanged:
        // Runs for switching on and off alike, so the melody starts from its first note after each
        // resume.
        s->time = 0;
        return 1;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(ptr), "MIDI source");
        return 1;
    case effCanDo:
        return ptr && (std::strcmp(static_cast<const char*>(ptr), "sendVstEvents") == 0 ||
                       std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") == 0)
                   ? 1
                   : -1;
    default:
        return 0;
    }
}

void TOLVANE_VSTCALL setParameter(AEffect*, VstInt32, float) {}
float TOLVANE_VSTCALL getParameter(AEffect*, VstInt32) {
    return 0.0f;
}

} // namespace
} // namespace tolvane::test

// C linkage and default visibility keep the symbol findable by its plain name. The instance is
// owned by the raw pointer in object, which every dispatcher call reads back, until effClose
// deletes it. Fields not set here keep the zeros of their initialiser.
extern "C" __attribute__((visibility("default"))) tolvane::AEffect*
VSTPluginMain(tolvane::audioMasterCallback host) {
    using namespace tolvane;
    auto* s = new test::Source;
    s->host = host;
    AEffect& e = s->effect;
    e.magic = kEffectMagic;
    e.dispatcher = test::dispatcher;
    e.process = test::process;
    e.processReplacing = test::processReplacing;
    e.setParameter = test::setParameter;
    e.getParameter = test::getParameter;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    e.object = s;
    e.uniqueID = fourCharCode('T', 'm', 's', 'r');
    e.version = 1;
    return &e;
}
