/*
 * Turns any byte string into a run of calls on one LV2 plug-in instance and counts the promises it
 * breaks. runLv2Script reads one operation byte at a time and hands the reader to a Session, which
 * takes the operands it needs from the same stream. The Session owns the instance and all memory
 * its ports point at, so events and control values are written there first and reach the plug-in
 * at the next run. After each run the notify output and, where it can be judged, the audio output
 * are checked. Failures are counted and the script goes on, with the first one kept as text.
 */
#include "Lv2Script.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tolvane::fuzzlv2 {
namespace {

// By number: 0 and 1 are audio inputs, 2 and 3 audio outputs, 4 control, 5 notify, 6 latency, and
// 7 to 102 the parameters. Tests such as port < 4 and port > 6 rely on this order.
constexpr std::uint32_t kPorts = 103; // 4 audio, control, notify, latency, 96 parameters
constexpr std::uint32_t kControlPort = 4;
constexpr std::uint32_t kNotifyPort = 5;
constexpr int kMaxFrames = 8192;
constexpr std::size_t kAtomInBytes = 1 << 16;
constexpr std::size_t kAtomOutBytes = 1 << 14;
// Budget for the whole script, not for one run: four blocks of 8192 frames use it up, and later
// runs get 0 frames.
constexpr long long kMaxTotalFrames = 1 << 15;
constexpr int kMaxOperations = 2000;

// Decodes the script front to back. Reads past the end give zeros and never move the position
// beyond size, so callers need no length checks and every operation can finish decoding.
class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool done() const { return at >= size; }
    std::uint8_t u8() { return at < size ? data[at++] : 0; }
    // Low byte first; each read its own statement, as the order of operands is not sequenced.
    std::uint16_t u16() {
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }
    // Takes the raw bit pattern, so NaN, infinities and denormals can all come out. Callers that
    // need finite values must test for them.
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The next n bytes (zeros past the end) into out, which holds at least n.
    void bytes(std::uint8_t* out, std::uint32_t n) {
        const std::size_t left = at < size ? size - at : 0;
        const std::size_t taken = n < left ? n : left;
        // Skips the copy when nothing is left, since data may then be null and memcpy must not be
        // given a null pointer.
        if (taken > 0) {
            std::memcpy(out, data + at, taken);
        }
        std::memset(out + taken, 0, n - taken);
        at += taken;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// The host's URI map. Ids are handed out in order of first use, and a URI keeps its id for the
// life of this object. The map's handle is the object's own address, so a copied or moved Urids
// would still point at the old one.
struct Urids {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& m = static_cast<Urids*>(h)->ids;
                         const auto found = m.find(uri);
                         if (found != m.end()) {
                             return found->second;
                         }
                         // Starts at 1 because LV2 reserves 0 for "no id". Ids stay small, so a
                         // type read from a single script byte can hit a real one.
                         const auto id = static_cast<LV2_URID>(m.size() + 1);
                         m.emplace(uri, id);
                         return id;
                     }};
    LV2_URID operator()(const char* uri) { return map.map(map.handle, uri); }
};

// One stored state value. It owns a copy of the bytes, because the pointer given to store is only
// good during that call.
struct Property {
    LV2_URID key = 0, type = 0;
    std::vector<std::uint8_t> value;
};

// State callback for save: the handle is the vector of properties, and each call appends a copy. A
// key stored twice is kept twice, and retrieve then finds the first.
LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                       uint32_t) {
    auto* list = static_cast<std::vector<Property>*>(h);
    Property p;
    p.key = key;
    p.type = type;
    p.value.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
    list->push_back(std::move(p));
    return LV2_STATE_SUCCESS;
}

// State callback for restore. The returned pointer leads into the property itself, so the vector
// must stay alive and unchanged until restore returns. An unknown key gives null and leaves the
// out parameters untouched.
const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    for (const Property& p : *static_cast<const std::vector<Property>*>(h)) {
        if (p.key == key) {
            *size = p.value.size();
            *type = p.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return p.value.data();
        }
    }
    return nullptr;
}

// One plug-in instance with its buffers, URI map and check state. Except for instantiate, release
// and live, the methods that call the plug-in need a live handle, which runLv2Script tests before
// each operation.
class Session {
public:
    Session(DescriptorProc entry, ScriptResult& r) : result(r) {
        descriptor = entry(0);
        for (auto& b : audio) {
            b.assign(kMaxFrames, 0.0f);
        }
        // Held as 64-bit words because atoms must start on 8-byte boundaries; 65536 bytes make
        // 8192 words.
        atomIn.assign(kAtomInBytes / 8, 0);
        atomOut.assign(kAtomOutBytes / 8, 0);
        clearSequence();
    }
    ~Session() { release(); }

    // Replaces any current instance with a fresh, connected and active one. On false there is no
    // instance. A missing descriptor counts as a failure, but a plug-in that declines to
    // instantiate does not.
    bool instantiate(double rate) {
        release();
        if (descriptor == nullptr) {
            fail("no descriptor");
            return false;
        }
        // The feature list lives only for this call, while the map it points at lives as long as
        // the session.
        LV2_Feature mapFeature = {LV2_URID__map, &urids.map};
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, rate, "/nonexistent/", features);
        if (handle == nullptr) {
            return false;
        }
        // A new instance has no non-finite samples in its history, so its output can be judged
        // again.
        tainted = false;
        // A new instance knows no buffers, so every port is connected before activate. This also
        // sets all audioConnected flags back to true, whatever the script had disconnected;
        // control values carry over.
        for (std::uint32_t p = 0; p < kPorts; ++p) {
            connect(p, true);
        }
        descriptor->activate(handle);
        active = true;
        return true;
    }

    // Deactivates before cleanup, as LV2 requires, and only if active. Calling it with no instance
    // does nothing.
    void release() {
        if (handle != nullptr) {
            if (active) {
                descriptor->deactivate(handle);
            }
            descriptor->cleanup(handle);
            handle = nullptr;
            active = false;
        }
    }

    bool live() const { return handle != nullptr; }

    // Points a port at its buffer, or at null when buffer is false. Ports 0 to 3 are also
    // recorded, because run judges the output only when all four are wired.
    void connect(std::uint32_t port, bool buffer) {
        if (port < 4) {
            audioConnected[port] = buffer;
        }
        void* data = nullptr;
        if (buffer) {
            if (port < 4) {
                data = audio[port].data();
            } else if (port == kControlPort) {
                data = atomIn.data();
            } else if (port == kNotifyPort) {
                data = atomOut.data();
            } else if (port < kPorts) {
                data = &controls[port];
            } else {
                data = &controls[0]; // unknown ports get some memory all the same
            }
        }
        descriptor->connect_port(handle, port, data);
    }

    void control(std::uint32_t port, float value) {
        // Leaves out the audio and atom ports, which have their own buffers, and port 6, the
        // latency value that the plug-in writes.
        if (port > 6 && port < kPorts) {
            controls[port] = value;
        }
    }

    // Appends one event; the sequence is well formed, its content is anything.
    void event(Reader& in) {
        const std::uint8_t kind = in.u8() % 6;
        const std::uint16_t frame = in.u16();
        // The largest content is the object: an 8-byte head plus three properties of 16 bytes and
        // up to 8 padded value bytes, 80 in all. More properties or larger values need a larger
        // array.
        std::uint8_t body[96] = {};
        std::uint32_t size = 0;
        LV2_URID type = 0;
        switch (kind) {
        case 0: // MIDI of 0..4 bytes
            type = urids(LV2_MIDI__MidiEvent);
            size = in.u8() % 5;
            in.bytes(body, size);
            break;
        case 1:   // the UI's command
        case 4: { // an object whose properties have any types and sizes
            auto* object = reinterpret_cast<LV2_Atom_Object_Body*>(body);
            object->id = 0;
            object->otype = kind == 1 ? urids("urn:orlenk:tolvane#Command") : in.u8();
            size = sizeof(LV2_Atom_Object_Body);
            const char* keys[3] = {"urn:orlenk:tolvane#index", "urn:orlenk:tolvane#value",
                                   "urn:orlenk:tolvane#automate"};
            const LV2_URID types[3] = {urids(LV2_ATOM__Int), urids(LV2_ATOM__Float), urids(LV2_ATOM__Bool)};
            for (int k = 0; k < 3; ++k) {
                auto* p = reinterpret_cast<LV2_Atom_Property_Body*>(body + size);
                p->key = urids(keys[k]);
                p->context = 0;
                // The command fixes type and size, so it takes only the four value bytes per
                // property from the script. The other kind also takes a type byte and a size of 0
                // to 8.
                p->value.type = kind == 1 ? types[k] : in.u8();
                p->value.size = kind == 1 ? 4 : in.u8() % 9;
                const std::uint32_t raw = in.u32();
                // Always writes four bytes, whatever size is declared. With size 0 the next
                // property starts at the same place and overwrites them; with 5 to 8 the rest
                // stays zero.
                std::memcpy(p + 1, &raw, sizeof raw);
                size += static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body) +
                                                   lv2_atom_pad_size(p->value.size));
            }
            type = urids(LV2_ATOM__Object);
            break;
        }
        case 2: // a request for a snapshot
            reinterpret_cast<LV2_Atom_Object_Body*>(body)->otype = urids("urn:orlenk:tolvane#Request");
            size = sizeof(LV2_Atom_Object_Body);
            type = urids(LV2_ATOM__Object);
            break;
        case 3: // any type, any bytes
            type = in.u8();
            size = in.u8() % 40;
            in.bytes(body, size);
            break;
        default: // MIDI far past any block
            type = urids(LV2_MIDI__MidiEvent);
            size = 3;
            body[0] = 0x90;
            body[1] = in.u8();
            body[2] = 100;
            break;
        }
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        // Each event starts on an 8-byte boundary. An empty sequence has atom size 8, so the first
        // event lands at 16. After a 3-byte MIDI event the size is 16 - 8 + 16 + 3 = 27, padded to
        // 32, and the next lands at 40.
        const std::size_t used = sizeof(LV2_Atom) + lv2_atom_pad_size(seq->atom.size);
        // The spare 8 bytes leave room for padding. An event that does not fit is dropped after
        // its operands were read, so the next operation still decodes from the right place.
        if (used + sizeof(LV2_Atom_Event) + size + 8 > kAtomInBytes) {
            return;
        }
        auto* e = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(seq) + used);
        // Times are stored as they come, so events may be out of order or lie beyond the block.
        e->time.frames = kind == 5 ? 1000000 + frame : frame;
        e->body.type = type;
        e->body.size = size;
        std::memcpy(e + 1, body, size);
        seq->atom.size = static_cast<std::uint32_t>(used - sizeof(LV2_Atom) + sizeof(LV2_Atom_Event) + size);
    }

    void run(Reader& in, long long& totalFrames) {
        int frames = in.u16() % (kMaxFrames + 1);
        // Cuts the block to what is left of the budget: with 30000 frames done, a request for 8000
        // becomes 2768. At zero the plug-in is still run, with an empty block.
        if (totalFrames + frames > kMaxTotalFrames) {
            frames = static_cast<int>(kMaxTotalFrames - totalFrames);
        }
        totalFrames += frames;
        const std::uint8_t fill = in.u8() % 4;
        const float level = fill == 2 ? in.f32() : 0.5f;
        // The added 1 keeps the seed from being 0. The sequence is not restarted for the second
        // channel, so the two inputs carry different noise.
        std::uint32_t seed = fill == 1 ? in.u8() + 1u : 1u;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frames; ++i) {
                float v = 0.0f;
                if (fill == 1) {
                    seed = seed * 1664525u + 1013904223u;
                    v = static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f) * 0.5f;
                } else if (fill == 2) {
                    v = level;
                } else if (fill == 3) {
                    // Alternates between values near the float limit. They are finite, so the
                    // output must be finite too, though a plain sum of two equal ones would
                    // overflow.
                    v = (i & 1) ? 3.0e38f : -3.0e38f;
                }
                audio[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = v;
                // Only the script's own float can be non-finite here. The mark stays until the
                // next instantiate, since the plug-in may hold such a sample in its state for any
                // length of time.
                if (!std::isfinite(v)) {
                    tainted = true;
                }
            }
        }
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
        // By LV2 convention the host states the room after the atom header, here 16384 - 8 =
        // 16376, and the plug-in replaces it with the size it wrote. The Chunk type lets
        // checkNotify tell an untouched buffer from a written sequence.
        out->atom.size = static_cast<std::uint32_t>(kAtomOutBytes - sizeof(LV2_Atom));
        out->atom.type = urids(LV2_ATOM__Chunk);
        descriptor->run(handle, static_cast<uint32_t>(frames));
        // The events belonged to this block; without clearing they would be delivered again in the
        // next one.
        clearSequence();
        checkNotify();
        // Outputs the plug-in was given no buffer for hold what they held; without all four it writes none.
        const bool wired = audioConnected[0] && audioConnected[1] && audioConnected[2] && audioConnected[3];
        if (!tainted && wired) {
            for (int c = 2; c < 4; ++c) {
                for (int i = 0; i < frames; ++i) {
                    if (!std::isfinite(audio[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)])) {
                        fail("non-finite output after finite input");
                        return;
                    }
                }
            }
        }
    }

    // Round trip on the same instance: what save hands to store must be accepted by restore.
    // Unlike restoreAny, a missing interface or a refusal counts as a failure.
    void saveAndRestore() {
        const auto* iface = stateInterface();
        if (iface == nullptr) {
            fail("no state interface");
            return;
        }
        std::vector<Property> saved;
        if (iface->save(handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) !=
            LV2_STATE_SUCCESS) {
            fail("state save failed");
            return;
        }
        if (iface->restore(handle, retrieve, &saved, 0, nullptr) != LV2_STATE_SUCCESS) {
            fail("the plug-in refused the state it saved");
        }
    }

    // Offers a made-up bank. The result of restore is ignored, because refusing such data is a
    // valid answer.
    void restoreAny(Reader& in) {
        const auto* iface = stateInterface();
        if (iface == nullptr) {
            return;
        }
        std::vector<Property> state(1);
        const std::uint8_t flag = in.u8();
        state[0].key = urids("urn:orlenk:tolvane#bank");
        // An odd flag gives the bank's own type. An even one gives the id of Chunk plus half the
        // flag, so 0 is Chunk itself and 6 is the third id after it.
        state[0].type =
            flag & 1 ? urids("urn:orlenk:tolvane#BankState") : urids(LV2_ATOM__Chunk) + (flag >> 1);
        const std::uint16_t size = in.u16();
        // Stops at the end of the script, so a short script yields a short value rather than one
        // filled up with zeros.
        for (std::uint16_t k = 0; k < size && !in.done(); ++k) {
            state[0].value.push_back(in.u8());
        }
        iface->restore(handle, retrieve, &state, 0, nullptr);
    }

    // Calls the plug-in only on a change of state, so activate and deactivate stay paired, also
    // with the deactivate in release.
    void activate(bool on) {
        if (on && !active) {
            descriptor->activate(handle);
        } else if (!on && active) {
            descriptor->deactivate(handle);
        }
        active = on;
    }

private:
    const LV2_State_Interface* stateInterface() const {
        return descriptor->extension_data
                   ? static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface))
                   : nullptr;
    }

    // Leaves a valid, empty sequence: the size counts the 8-byte body but no events. Old event
    // bytes remain behind it but lie outside the stated size.
    void clearSequence() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        seq->atom.type = urids(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    void checkNotify() {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(atomOut.data());
        // Comes before the walk over the events, which trusts this size and would otherwise read
        // outside the buffer.
        if (seq->atom.size + sizeof(LV2_Atom) > kAtomOutBytes) {
            fail("notify sequence larger than its buffer");
            return;
        }
        if (seq->atom.type != urids(LV2_ATOM__Sequence)) {
            return; // left as the host gave it: nothing written
        }
        const std::uint8_t* end = reinterpret_cast<const std::uint8_t*>(&seq->body) + seq->atom.size;
        LV2_ATOM_SEQUENCE_FOREACH(seq, e) {
            // The declared size of an event is checked before the loop uses it to find the next
            // one.
            if (reinterpret_cast<const std::uint8_t*>(e + 1) + e->body.size > end) {
                fail("notify event past its sequence");
                return;
            }
        }
    }

    void fail(const char* what) {
        // Later failures only raise the count, as they may just follow from the first.
        if (result.failures++ == 0) {
            result.firstFailure = what;
        }
    }

    ScriptResult& result;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool active = false;
    bool tainted = false;
    Urids urids;
    std::vector<float> audio[4];
    std::vector<std::uint64_t> atomIn, atomOut;
    float controls[kPorts] = {};
    bool audioConnected[4] = {false, false, false, false};
};

} // namespace

// The first byte picks the sample rate and the rest are operations. Ends when the bytes run out,
// at kMaxOperations, or at once if the first instance cannot be made.
ScriptResult runLv2Script(DescriptorProc entry, const std::uint8_t* data, std::size_t size) {
    ScriptResult result;
    Reader in(data, size);
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 22050.0, 1.0, 1.0e6};
    Session session(entry, result);
    if (!session.instantiate(rates[in.u8() % 8])) {
        return result;
    }
    long long totalFrames = 0;
    while (!in.done() && result.operations < kMaxOperations) {
        ++result.operations;
        const std::uint8_t op = in.u8() % kOpCount;
        // After a failed renewal, operation bytes are skipped until one asks for a new instance.
        // Their operands are not read, so those bytes are taken as operations themselves.
        if (!session.live() && op != kOpRenew) {
            continue;
        }
        switch (op) {
        case kOpConnect: {
            // Reaches up to 8 past the last port, so 103 to 110 test how the plug-in treats port
            // numbers it does not have.
            const std::uint32_t port = in.u8() % (kPorts + 8);
            session.connect(port, in.u8() != 0);
            break;
        }
        case kOpControl: {
            const std::uint32_t port = in.u8() % kPorts;
            session.control(port, in.f32());
            break;
        }
        case kOpEvent:
            session.event(in);
            break;
        case kOpRun:
            session.run(in, totalFrames);
            break;
        case kOpSave:
            session.saveAndRestore();
            break;
        case kOpRestore:
            session.restoreAny(in);
            break;
        case kOpActivate:
            session.activate(in.u8() & 1);
            break;
        default:
            session.instantiate(rates[in.u8() % 8]);
            break;
        }
    }
    return result;
}

} // namespace tolvane::fuzzlv2
