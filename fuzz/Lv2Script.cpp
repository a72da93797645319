/*
 * Plays a byte string as a session of LV2 host calls on one plug-in instance at a time, and counts
 * the host-side checks that fail. The script's first byte picks a sample rate, then a loop reads
 * an operation byte and hands the reader to the session, which takes the operation's own fields
 * from it. Events and damaged sizes pile up in a pending control sequence that the next run
 * delivers and empties. What the plug-in sends back is checked for size and read the way its UI
 * would read it. The seeds at the end spell out the same byte layout by hand, so a change to the
 * order or width of a field read here has to be made there too.
 */
#include "Lv2Script.h"

#include "Lv2Snapshot.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::fuzzlv2 {
namespace {

constexpr std::uint32_t kPorts = 103; // 4 audio, control, notify, latency, 96 parameters
constexpr std::uint32_t kControlPort = 4;
constexpr std::uint32_t kNotifyPort = 5;
// The length of every audio buffer. The block size is read modulo kMaxFrames + 1, so a block can
// fill a buffer to the end but not pass it.
constexpr int kMaxFrames = 8192;
// Both atom buffers are held as 64-bit words, which gives the 8-byte alignment atoms need, so
// these byte counts must stay multiples of 8.
constexpr std::size_t kAtomInBytes = 1 << 16;
constexpr std::size_t kAtomOutBytes = 1 << 14;
// Frames one script may process over all its runs, 32768 or four full blocks. Later runs still
// reach the plug-in, with 0 frames.
constexpr long long kMaxTotalFrames = 1 << 15;
constexpr int kMaxOperations = 2000;

// Decodes the script front to back. Reads past the end give 0 and leave the position alone, so an
// operation cut short still decodes, with zeros for its missing fields.
class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool done() const { return at >= size; }
    std::uint8_t u8() { return at < size ? data[at++] : 0; }
    // Low byte first; each read its own statement, as the order of operands is not sequenced.
    std::uint16_t u16() {
        // For the bytes 0x2C 0x01, low is 0x2C and the second byte adds 0x100, giving 300.
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }
    // Takes the four bytes as raw float bits, so NaN, infinities and denormals can all come out.
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The next n bytes (zeros past the end) into out, which holds at least n.
    void bytes(std::uint8_t* out, std::uint32_t n) {
        const std::size_t left = at < size ? size - at : 0;
        // Copies what is left and zeroes the rest: asked for 5 bytes with 2 left, it copies 2,
        // clears 3 and moves on by 2. The copy is skipped when nothing is left, as the data
        // pointer may then be null.
        const std::size_t taken = n < left ? n : left;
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

// The host's URI map, shared by the plug-in, the state callbacks and the UI reader, so that they
// agree on ids. The feature's handle points at this very object, so it must not be copied or moved
// while in use.
struct Urids {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& m = static_cast<Urids*>(h)->ids;
                         const auto found = m.find(uri);
                         if (found != m.end()) {
                             return found->second;
                         }
                         // Ids run 1, 2, 3 in order of first use, since LV2 keeps 0 for no id.
                         // Nothing is erased from the map, so size + 1 is unused.
                         const auto id = static_cast<LV2_URID>(m.size() + 1);
                         m.emplace(uri, id);
                         return id;
                     }};
    LV2_URID operator()(const char* uri) { return map.map(map.handle, uri); }
};

struct Property {
    LV2_URID key = 0, type = 0;
    std::vector<std::uint8_t> value;
};

// Save callback: the handle is the property list. The value is copied, as LV2 lets the plug-in
// reuse its memory once the call returns.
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

// Restore callback: returns the first property with this key, or null with the out-parameters
// untouched. The pointer leads into the list's own storage, so the list must stay unchanged until
// restore has returned.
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

// The host side of one plug-in instance: its port buffers, the pending control sequence and the
// state of its connections. Apart from instantiate, release and live, the public calls need a live
// instance; runLv2Script sees to that by skipping operations while there is none. An instance can
// be replaced, but buffers, control values and pending events carry over to the next.
class Session {
public:
    Session(DescriptorProc entry, ScriptResult& r) : result(r) {
        descriptor = entry(0);
        for (auto& b : audio) {
            b.assign(kMaxFrames, 0.0f);
        }
        atomIn.assign(kAtomInBytes / 8, 0);
        atomOut.assign(kAtomOutBytes / 8, 0);
        // The reserved capacity also serves as the limit in addSizeField, so the list does not
        // grow during a run.
        sizeFields.reserve(4096);
        clearSequence();
    }
    ~Session() { release(); }

    // Replaces the current instance, if there is one, with a connected and activated one. False
    // leaves the session without an instance. A plug-in that declines the rate is not counted as a
    // failure; a missing descriptor is.
    bool instantiate(double rate) {
        release();
        if (descriptor == nullptr) {
            fail("no descriptor");
            return false;
        }
        LV2_Feature mapFeature = {LV2_URID__map, &urids.map};
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, rate, "/nonexistent/", features);
        if (handle == nullptr) {
            return false;
        }
        // A new instance has heard no non-finite sample yet, so its output can be checked again.
        tainted = false;
        // All ports get a buffer before activation; the script can take them away afterwards.
        for (std::uint32_t p = 0; p < kPorts; ++p) {
            connect(p, true);
        }
        descriptor->activate(handle);
        active = true;
        return true;
    }

    void release() {
        if (handle != nullptr) {
            // Deactivates just when an activate is outstanding, since LV2 pairs the two calls and
            // wants the pair closed before cleanup.
            if (active) {
                descriptor->deactivate(handle);
            }
            descriptor->cleanup(handle);
            handle = nullptr;
            active = false;
        }
    }

    bool live() const { return handle != nullptr; }

    // Points a port at its buffer or at null. The flags kept for audio and control tell run
    // whether to check the outputs and whether to swap in its exact copy of the sequence.
    void connect(std::uint32_t port, bool buffer) {
        if (port < 4) {
            audioConnected[port] = buffer;
        }
        if (port == kControlPort) {
            controlConnected = buffer;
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
        // Ports 0 to 5 carry audio and atoms and port 6 is the latency output, so values for them
        // are dropped. The rest are written as they come, with no range check; the plug-in sees
        // them through the connected buffer.
        if (port > 6 && port < kPorts) {
            controls[port] = value;
        }
    }

    // Appends one event at any frame (the highest 256 of the 16-bit field stand for -256..-1), in any
    // order; the sequence is well formed until kOpCorrupt makes one of its sizes lie, its content is
    // anything.
    void event(Reader& in) {
        const std::uint8_t kind = in.u8() % 7;
        const std::uint16_t frame = in.u16();
        std::uint8_t body[kEventBody] = {};
        std::uint32_t size = 0;
        LV2_URID type = 0;
        std::size_t inner[kMaxInner];
        std::size_t innerCount = 0;
        switch (kind) {
        case 0: // MIDI of 0..4 bytes
            type = urids(LV2_MIDI__MidiEvent);
            size = in.u8() % 5;
            in.bytes(body, size);
            break;
        case 1:   // the UI's command
        case 4: { // an object whose properties have any types and sizes
            // Both kinds write the same three properties. Kind 1 gives them their proper types and
            // 4-byte values; kind 4 takes the object type, the value types and sizes of 0 to 8
            // from the script.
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
                p->value.type = kind == 1 ? types[k] : in.u8();
                p->value.size = kind == 1 ? 4 : in.u8() % 9;
                const std::uint32_t raw = in.u32();
                std::memcpy(p + 1, &raw, sizeof raw);
                // Steps over the 16-byte header and the padded value: a size of 5 moves on by 24,
                // a size of 0 by 16, and then the next header overwrites the four raw bytes just
                // written. Three properties come to 80 bytes at most, well inside body.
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
        case 5: // MIDI far past any block
            type = urids(LV2_MIDI__MidiEvent);
            size = 3;
            body[0] = 0x90;
            body[1] = in.u8();
            body[2] = 100;
            break;
        default: // the UI's command after properties of nested atoms: a vector and a tuple of a string and an
                 // int
            size = nestedCommand(in, body, inner, innerCount);
            type = urids(LV2_ATOM__Object);
            break;
        }
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        // Offset of the next event, from the size the sequence claims at this moment. An empty
        // sequence claims 8, so the first event lands at 16. After a lie about that size, the
        // event goes wherever the lie points, padded to 8.
        const std::size_t used = sizeof(LV2_Atom) + lv2_atom_pad_size(seq->atom.size);
        // An event that does not fit is dropped after its fields have been read, so the script
        // goes on decoding at the right byte. The 8 spare bytes leave room for padding.
        if (used + sizeof(LV2_Atom_Event) + size + 8 > kAtomInBytes) {
            return;
        }
        auto* e = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(seq) + used);
        // Kind 5 lands at 1000000 or later, far beyond the 8192 frames of the longest block. For
        // the others 0xFFFF becomes -1, 0xFF00 becomes -256 and 0xFEFF stays 65279.
        e->time.frames = kind == 5 ? 1000000 + frame : frame >= 0xFF00 ? frame - 0x10000 : frame;
        e->body.type = type;
        e->body.size = size;
        std::memcpy(e + 1, body, size);
        // The claimed size leaves out the last event's padding; the next call pads it again. With
        // a 3-byte MIDI event in an empty sequence, 16 - 8 + 16 + 3 gives 27, and the next event
        // starts at 8 + 32 = 40.
        seq->atom.size = static_cast<std::uint32_t>(used - sizeof(LV2_Atom) + sizeof(LV2_Atom_Event) + size);
        // Remembered as an offset from the start of atomIn, 24 for a first event at 16. Event and
        // inner fields join in this order, and the seeds name them by their place in the list.
        addSizeField(used + offsetof(LV2_Atom_Event, body) + offsetof(LV2_Atom, size));
        for (std::size_t k = 0; k < innerCount; ++k) {
            addSizeField(used + sizeof(LV2_Atom_Event) + inner[k]);
        }
    }

    // One size field of the pending sequence made to lie: its own (only within the host's buffer, which
    // is all a plug-in can rely on), an event's, or one inside an event's body.
    void corrupt(Reader& in) {
        // The list holds at least the sequence's own field at offset 0, so the modulo has no zero
        // divisor.
        const std::size_t field = sizeFields[in.u8() % sizeFields.size()];
        auto* bytes = reinterpret_cast<std::uint8_t*>(atomIn.data());
        std::uint32_t size;
        std::memcpy(&size, bytes + field, sizeof size);
        size = lie(in, size);
        // Caps the claim at 65528, which with the 8-byte header is the whole buffer. run copies as
        // many bytes as the sequence claims, so without this it would read beyond atomIn.
        if (field == 0) {
            size %= static_cast<std::uint32_t>(kAtomInBytes - sizeof(LV2_Atom) + 1);
        }
        std::memcpy(bytes + field, &size, sizeof size);
    }

    // A snapshot such as the plug-in sends its UI, one of its sizes perhaps made to lie, read by the UI's
    // own reader from a heap block of exactly its size; then everything the reader points at is read.
    void uiEvent(Reader& in) {
        std::vector<std::uint8_t> b;
        // Offsets of the size fields in the order they are written, starting with the object's own
        // at 0. The snapshot seeds pick a field by its place here.
        std::vector<std::size_t> fields{0};
        auto put = [&b](const void* data, std::size_t n) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            b.insert(b.end(), p, p + n);
            while (b.size() % 8 != 0) {
                b.push_back(0);
            }
        };
        auto property = [&](LV2_URID key, std::uint32_t valueSize, LV2_URID valueType) {
            const LV2_Atom_Property_Body header{key, 0, {valueSize, valueType}};
            fields.push_back(b.size() + offsetof(LV2_Atom_Property_Body, value));
            put(&header, sizeof header);
        };
        // The object's size starts at 0 and is filled in once everything behind it is written.
        const LV2_Atom_Object object{{0, ui.object}, {0, ui.snapshot}};
        put(&object, sizeof object);
        const std::int32_t level = static_cast<std::int32_t>(in.u8() % 40);
        property(ui.level, sizeof level, ui.intType);
        put(&level, sizeof level);
        // Gives -1 to 3: a byte of 2 becomes 1, a byte of 5 becomes -1.
        const std::int32_t preset = static_cast<std::int32_t>(in.u8() % 5) - 1;
        property(ui.preset, sizeof preset, ui.intType);
        put(&preset, sizeof preset);
        float values[kNumCorinParams];
        for (float& v : values) {
            v = static_cast<float>(in.u8()) / 255.0f;
        }
        property(ui.values, sizeof(LV2_Atom_Vector_Body) + sizeof values, ui.vector);
        const LV2_Atom_Vector_Body vector{sizeof(float), ui.floatType};
        b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(&vector),
                 reinterpret_cast<const std::uint8_t*>(&vector + 1));
        put(values, sizeof values);
        const std::size_t tupleAt = b.size();
        property(ui.names, 0, ui.tuple);
        for (int p = 0; p < kNumCorinPrograms; ++p) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "Preset %d", in.u8());
            const LV2_Atom item{static_cast<std::uint32_t>(n + 1), ui.string};
            fields.push_back(b.size());
            b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(&item),
                     reinterpret_cast<const std::uint8_t*>(&item + 1));
            put(text, static_cast<std::size_t>(n) + 1);
        }
        // The tuple's size is known once its names are in. It counts their headers and padding:
        // "Preset 7" takes 8 + 16 = 24 bytes, its 9 characters with the NUL padded to 16.
        const auto tupleSize =
            static_cast<std::uint32_t>(b.size() - tupleAt - sizeof(LV2_Atom_Property_Body));
        std::memcpy(b.data() + tupleAt + offsetof(LV2_Atom_Property_Body, value), &tupleSize,
                    sizeof tupleSize);
        // Both true sizes must be in place before a lie is chosen, or patching them would wipe the
        // lie out.
        const auto objectSize = static_cast<std::uint32_t>(b.size() - sizeof(LV2_Atom));
        std::memcpy(b.data(), &objectSize, sizeof objectSize);
        // A field to make lie (one more than there are: none), and how.
        const std::size_t which = in.u8() % (fields.size() + 1);
        if (which < fields.size()) {
            std::uint32_t size;
            std::memcpy(&size, b.data() + fields[which], sizeof size);
            size = lie(in, size);
            std::memcpy(b.data() + fields[which], &size, sizeof size);
        }
        // The host may also hand over fewer bytes than the atom holds.
        const std::size_t given = in.u8() % 4 == 0 ? in.u16() % (b.size() + 1) : b.size();
        readAsTheUi(b.data(), given);
    }

    // Plays one block: fills the inputs, delivers the pending sequence, then checks the notify
    // port and the outputs. totalFrames belongs to the caller and lasts over all runs of the
    // script.
    void run(Reader& in, long long& totalFrames) {
        int frames = in.u16() % (kMaxFrames + 1);
        // Trims the block to what is left of the budget: with 30000 frames used, a request for
        // 8192 becomes 2768.
        if (totalFrames + frames > kMaxTotalFrames) {
            frames = static_cast<int>(kMaxTotalFrames - totalFrames);
        }
        totalFrames += frames;
        // 0 is silence, 1 noise, 2 one constant of any float bits, 3 a square wave close to the
        // largest float.
        const std::uint8_t fill = in.u8() % 4;
        const float level = fill == 2 ? in.f32() : 0.5f;
        std::uint32_t seed = fill == 1 ? in.u8() + 1u : 1u;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frames; ++i) {
                float v = 0.0f;
                if (fill == 1) {
                    // The seed runs on from the first channel into the second, so the two get
                    // different noise. Read as signed and scaled, the values stay within -0.5 to
                    // 0.5.
                    seed = seed * 1664525u + 1013904223u;
                    v = static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f) * 0.5f;
                } else if (fill == 2) {
                    v = level;
                } else if (fill == 3) {
                    // Huge but finite, so it does not taint the session and the outputs must still
                    // come out finite.
                    v = (i & 1) ? 3.0e38f : -3.0e38f;
                }
                audio[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = v;
                if (!std::isfinite(v)) {
                    // Stays set until the next instance, because a plug-in with memory may give
                    // back a NaN or infinity long after the block that brought it in.
                    tainted = true;
                }
            }
        }
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
        // LV2's convention for an atom output: before the run, the size tells the plug-in how much
        // room it has, here 16376 bytes, and the type is Chunk. checkNotify takes a type other
        // than Sequence to mean nothing was written.
        out->atom.size = static_cast<std::uint32_t>(kAtomOutBytes - sizeof(LV2_Atom));
        out->atom.type = urids(LV2_ATOM__Chunk);
        // The sequence in a heap block of exactly the bytes it claims, as a host gives it: a read past them
        // shows under the sanitizers.
        std::unique_ptr<std::uint8_t[]> exact;
        if (controlConnected) {
            const auto* seq = reinterpret_cast<const LV2_Atom*>(atomIn.data());
            const std::size_t bytes = sizeof(LV2_Atom) + seq->size;
            exact.reset(new std::uint8_t[bytes]); // the allocator's alignment, enough for atoms
            std::memcpy(exact.get(), atomIn.data(), bytes);
            descriptor->connect_port(handle, kControlPort, exact.get());
        }
        descriptor->run(handle, static_cast<uint32_t>(frames));
        // The exact copy is freed when this method returns, so the port goes back to the lasting
        // buffer first.
        if (controlConnected) {
            descriptor->connect_port(handle, kControlPort, atomIn.data());
        }
        // The sequence is spent after one run, even if the control port was not connected and
        // nothing saw it.
        clearSequence();
        checkNotify();
        // Outputs the plug-in was given no buffer for hold what they held; without all four it writes none.
        const bool wired = audioConnected[0] && audioConnected[1] && audioConnected[2] && audioConnected[3];
        // Checks ports 2 and 3, the outputs, and reports one failure per block at most.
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

    // The plug-in must offer the state interface, save without an error and accept what it has
    // just saved; each step that goes wrong counts as a failure.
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

    // Offers the plug-in one bank property with bytes from the script. The result of restore is
    // ignored, since refusing junk is a fair answer.
    void restoreAny(Reader& in) {
        const auto* iface = stateInterface();
        if (iface == nullptr) {
            return;
        }
        std::vector<Property> state(1);
        const std::uint8_t flag = in.u8();
        state[0].key = urids("urn:orlenk:tolvane#bank");
        // An odd flag gives the bank its proper type. An even one gives the id of Chunk plus half
        // the flag, so 0 means Chunk itself and 4 the id two after it.
        state[0].type =
            flag & 1 ? urids("urn:orlenk:tolvane#BankState") : urids(LV2_ATOM__Chunk) + (flag >> 1);
        const std::uint16_t size = in.u16();
        // Stops at the end of the script, where a large size would otherwise append up to 65535
        // zeros.
        for (std::uint16_t k = 0; k < size && !in.done(); ++k) {
            state[0].value.push_back(in.u8());
        }
        iface->restore(handle, retrieve, &state, 0, nullptr);
    }

    // Passes on just the changes, so the plug-in does not get two activates or two deactivates in
    // a row.
    void activate(bool on) {
        if (on && !active) {
            descriptor->activate(handle);
        } else if (!on && active) {
            descriptor->deactivate(handle);
        }
        active = on;
    }

private:
    // Room for the largest body, the nested command: with seven floats it takes 160 bytes.
    static constexpr std::size_t kEventBody = 512;
    // The nested command records six size fields; raise this if it ever gains more than sixteen.
    static constexpr std::size_t kMaxInner = 16;

    // A lie about a size that was `size`: none at all, a small one, a little past, far past, or any.
    static std::uint32_t lie(Reader& in, std::uint32_t size) {
        // The sums are unsigned 32-bit and may wrap. With a size of 6, the bytes 2, 1 give 6 + 1 +
        // 1 = 8, and the bytes 5, 200 give 0, as the cut stops there.
        switch (in.u8() % 7) {
        case 0:
            return 0;
        case 1:
            return in.u8();
        case 2:
            return size + 1 + in.u8();
        case 3:
            return 0xFFFFFFF0u;
        case 4:
            return 60000;
        case 5:
            return size - std::min<std::uint32_t>(size, in.u8());
        default:
            return in.u32();
        }
    }

    void addSizeField(std::size_t offset) {
        // Beyond the reserved capacity the offset is dropped: the event stays in the sequence, but
        // its size can no longer be picked.
        if (sizeFields.size() < sizeFields.capacity()) {
            sizeFields.push_back(offset);
        }
    }

    // The object of kind 6 into body: its size; the offsets in body of every size field inside it.
    std::uint32_t nestedCommand(Reader& in, std::uint8_t* body, std::size_t* inner, std::size_t& innerCount) {
        std::uint32_t size = 0;
        auto append = [&](const void* data, std::uint32_t n) {
            std::memcpy(body + size, data, n);
            size += n;
            while (size % 8 != 0) {
                body[size++] = 0;
            }
        };
        // Writes a 16-byte header and leaves the value to the caller. As 16 is a multiple of 8,
        // the value starts aligned without padding.
        auto property = [&](LV2_URID key, std::uint32_t valueSize, LV2_URID valueType) {
            const LV2_Atom_Property_Body header{key, 0, {valueSize, valueType}};
            inner[innerCount++] = size + offsetof(LV2_Atom_Property_Body, value);
            std::memcpy(body + size, &header, sizeof header);
            size += sizeof header;
        };
        const LV2_Atom_Object_Body object{0, urids("urn:orlenk:tolvane#Command")};
        append(&object, sizeof object);
        // 0 to 7 floats, 28 bytes at most, which fit the 32-byte array below. The property claims
        // the unpadded size: two floats give 8 + 8 = 16.
        const std::uint32_t floats = in.u8() % 8;
        property(urids("urn:orlenk:tolvane#values"), sizeof(LV2_Atom_Vector_Body) + floats * 4,
                 urids(LV2_ATOM__Vector));
        const LV2_Atom_Vector_Body vector{4, urids(LV2_ATOM__Float)};
        std::memcpy(body + size, &vector, sizeof vector);
        size += sizeof vector;
        std::uint8_t data[32] = {};
        in.bytes(data, floats * 4);
        append(data, floats * 4);
        const std::size_t tupleAt = size;
        property(urids("urn:orlenk:tolvane#names"), 0, urids(LV2_ATOM__Tuple));
        const LV2_Atom text{6, urids(LV2_ATOM__String)};
        inner[innerCount++] = size;
        std::memcpy(body + size, &text, sizeof text);
        size += sizeof text;
        append("Name!", 6);
        const LV2_Atom number{4, urids(LV2_ATOM__Int)};
        inner[innerCount++] = size;
        std::memcpy(body + size, &number, sizeof number);
        size += sizeof number;
        const std::uint32_t n = in.u32();
        append(&n, 4);
        // The tuple's size is patched in afterwards and comes to 32: 8 + 8 for the padded string
        // and 8 + 8 for the padded int.
        const auto tupleSize = static_cast<std::uint32_t>(size - tupleAt - sizeof(LV2_Atom_Property_Body));
        std::memcpy(body + tupleAt + offsetof(LV2_Atom_Property_Body, value), &tupleSize, sizeof tupleSize);
        property(urids("urn:orlenk:tolvane#index"), 4, urids(LV2_ATOM__Int));
        // Up to 99, so a few indices lie past the 96 parameters.
        const std::int32_t index = in.u8() % 100;
        append(&index, 4);
        property(urids("urn:orlenk:tolvane#value"), 4, urids(LV2_ATOM__Float));
        const float value = in.u8() / 255.0f;
        append(&value, 4);
        return size;
    }

    // The UI's reading of `size` bytes at `data`, copied to a heap block of exactly that size.
    void readAsTheUi(const void* data, std::size_t size) {
        if (size == 0) {
            return;
        }
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
        std::memcpy(exact.get(), data, size);
        lv2::SnapshotView view;
        // A refusal is no failure, as the bytes may be damaged on purpose.
        if (!lv2::readSnapshot(exact.get(), static_cast<std::uint32_t>(size), ui, view)) {
            return;
        }
        // Everything the view points at, read as the UI reads it.
        std::uint32_t sum = 0;
        if (view.values != nullptr) {
            for (int i = 0; i < kNumCorinParams; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, view.values + i, sizeof bits);
                sum += bits;
            }
        }
        for (int p = 0; p < view.nameCount; ++p) {
            for (std::size_t k = 0; view.names[p].text != nullptr && k < view.names[p].length; ++k) {
                sum += static_cast<unsigned char>(view.names[p].text[k]);
            }
        }
        sum += view.preset != nullptr ? static_cast<std::uint32_t>(*view.preset) : 0;
        sum += view.level != nullptr ? static_cast<std::uint32_t>(*view.level) : 0;
        // Stored in a volatile member so that the compiler cannot drop the reads above as unused.
        uiSink = sum;
    }

    const LV2_State_Interface* stateInterface() const {
        // Null when the plug-in has no extension_data or does not know the interface;
        // saveAndRestore fails on that, restoreAny just returns.
        return descriptor->extension_data
                   ? static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface))
                   : nullptr;
    }

    // Leaves an empty, well-formed sequence: a size of 8 for the body header alone, a unit of 0
    // for frames, and a list with one field to corrupt.
    void clearSequence() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        seq->atom.type = urids(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        sizeFields.clear();
        sizeFields.push_back(0); // the sequence's own
    }

    void checkNotify() {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(atomOut.data());
        // Must come before the walk below, which trusts the claimed size and would leave atomOut
        // if it were too large.
        if (seq->atom.size + sizeof(LV2_Atom) > kAtomOutBytes) {
            fail("notify sequence larger than its buffer");
            return;
        }
        if (seq->atom.type != urids(LV2_ATOM__Sequence)) {
            return; // left as the host gave it: nothing written
        }
        const std::uint8_t* end = reinterpret_cast<const std::uint8_t*>(&seq->body) + seq->atom.size;
        LV2_ATOM_SEQUENCE_FOREACH(seq, e) {
            // The event's body must end inside the sequence before the UI reader is given its
            // bytes.
            if (reinterpret_cast<const std::uint8_t*>(e + 1) + e->body.size > end) {
                fail("notify event past its sequence");
                return;
            }
            // What the host hands to the UI's port_event.
            readAsTheUi(&e->body, sizeof(LV2_Atom) + e->body.size);
        }
    }

    // Counts every failure but keeps the first message, as later ones often follow from it.
    void fail(const char* what) {
        if (result.failures++ == 0) {
            result.firstFailure = what;
        }
    }

    ScriptResult& result;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool active = false;
    bool tainted = false;
    // Must stay above ui, which is initialised from it: members are set up in the order they are
    // declared.
    Urids urids;
    lv2::SnapshotUrids ui = lv2::mapSnapshotUrids(urids.map);
    // Offsets into atomIn of the sizes corrupt can pick: the sequence's own first, then those of
    // the events added since the last run.
    std::vector<std::size_t> sizeFields;
    volatile std::uint32_t uiSink = 0;
    std::vector<float> audio[4];
    std::vector<std::uint64_t> atomIn, atomOut;
    float controls[kPorts] = {};
    bool audioConnected[4] = {false, false, false, false};
    bool controlConnected = false;
};

} // namespace

namespace {

using Bytes = std::basic_string<std::uint8_t>;

// Script pieces, field by field as Session reads them.
Bytes command(std::uint16_t frame) { // kind 1: index 7 to 0.25, not automated
    return {kOpEvent,
            1,
            static_cast<std::uint8_t>(frame),
            static_cast<std::uint8_t>(frame >> 8),
            7,
            0,
            0,
            0,
            0,
            0,
            0x80,
            0x3E,
            0,
            0,
            0,
            0};
}
Bytes nested() { // kind 6: two floats, the tuple's int, index 9, value 128/255
    // After the kind and frame comes the count 2, then 1.0 and 0.5 as floats, the int's four
    // bytes, the index and the value. In a fresh sequence this gives fields 0 the sequence, 1 the
    // event, 2 the vector property, 3 the tuple, 4 the string, 5 the int, 6 the index and 7 the
    // value.
    return {kOpEvent, 6, 0, 0, 2, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 1, 2, 3, 4, 9, 128};
}
Bytes midi(std::uint16_t frame, std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
    return {
        kOpEvent, 0,       static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8), 3, status,
        key,      velocity};
}
// The lie's first byte picks the case in Session::lie and the rest are that case's operands: {2,
// 9} adds 10 to the size, {1, 13} sets it to 13.
Bytes corrupt(std::uint8_t field, Bytes lie) {
    return Bytes{kOpCorrupt, field} + lie;
}
const Bytes kRun = {kOpRun, 0x00, 0x01, 1, 5}; // 256 frames of noise
// Fields of a snapshot: 0 the object, 1 level, 2 preset, 3 values, 4 the names' tuple, 5-8 the names.
Bytes snapshot(std::uint8_t field, Bytes lie, Bytes given = {1}) {
    // Level 12, and preset 2 % 5 - 1 = 1. The default for given, 1, does not divide by 4, so the
    // whole block is handed over.
    Bytes b = {kOpUiEvent, 12, 2};
    // One byte per value, then one per name. These counts must match kNumCorinParams and
    // kNumCorinPrograms, or the field and lie bytes are read as something else.
    for (int i = 0; i < 96; ++i) {
        b += static_cast<std::uint8_t>(i * 2);
    }
    b += Bytes{1, 2, 3, 4, field};
    return b + lie + given;
}
// Case 6 takes the next four bytes as the size: 0x00000FA0 is 4000.
const Bytes kFourThousand = {6, 0xA0, 0x0F, 0, 0};
const Bytes kFar = {3};

// The leading 0 of each seed picks 44100 Hz. The pieces above are built at start-up in the order
// they are written, so they must stay above this table. Field 9 in the last seed is one more than
// a snapshot has, so no size lies there; {0, 20, 0} cuts the block to 20 bytes instead.
const Lv2Seed kSeeds[] = {
    {"lv2-event-claims-4-gb", Bytes{0} + nested() + corrupt(1, kFar) + kRun},
    {"lv2-event-claims-60000", Bytes{0} + nested() + corrupt(1, {4}) + command(8) + kRun},
    {"lv2-sequence-cuts-header", Bytes{0} + command(0) + corrupt(0, {1, 13}) + kRun},
    {"lv2-property-past-object", Bytes{0} + nested() + corrupt(7, kFourThousand) + command(4) + kRun},
    {"lv2-vector-past-property", Bytes{0} + nested() + corrupt(2, {2, 9}) + kRun},
    {"lv2-tuple-past-object", Bytes{0} + nested() + corrupt(3, {4}) + kRun},
    {"lv2-string-past-tuple", Bytes{0} + nested() + corrupt(4, {2, 1}) + kRun},
    {"lv2-midi-before-block-and-unordered", Bytes{0} + midi(0xFFFF, 0x80, 50, 0) + midi(300, 0x90, 67, 100) +
                                                midi(100, 0x90, 60, 100) + Bytes{kOpEvent, 5, 0, 0, 64} +
                                                kRun},
    {"lv2-ui-values-past-object", Bytes{0} + snapshot(3, {2, 40})},
    {"lv2-ui-names-tuple-4000", Bytes{0} + snapshot(4, kFourThousand)},
    {"lv2-ui-name-past-buffer", Bytes{0} + snapshot(6, kFar)},
    {"lv2-ui-int-size-0", Bytes{0} + snapshot(2, {0})},
    {"lv2-ui-object-size-18", Bytes{0} + snapshot(0, {1, 18})},
    {"lv2-ui-fewer-bytes-than-the-atom", Bytes{0} + snapshot(9, {}, {0, 20, 0})},
};

} // namespace

// The table is static and stays with this file; the caller gets its length through count and frees
// nothing.
const Lv2Seed* lv2Seeds(std::size_t& count) {
    count = sizeof kSeeds / sizeof kSeeds[0];
    return kSeeds;
}

// Runs one script from a fresh session, so the same bytes give the same calls. It ends when the
// bytes run out or after 2000 operations, and the session's destructor releases the instance.
ScriptResult runLv2Script(DescriptorProc entry, const std::uint8_t* data, std::size_t size) {
    ScriptResult result;
    Reader in(data, size);
    // Common rates first, then 1 Hz and 1 MHz, which a plug-in may refuse.
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 22050.0, 1.0, 1.0e6};
    Session session(entry, result);
    // With no instance at the start the script ends here with 0 operations; a failure is recorded
    // just when the descriptor was missing.
    if (!session.instantiate(rates[in.u8() % 8])) {
        return result;
    }
    long long totalFrames = 0;
    while (!in.done() && result.operations < kMaxOperations) {
        ++result.operations;
        const std::uint8_t op = in.u8() % kOpCount;
        // After a refused renewal, bytes are used up one at a time, each counted as an operation,
        // until one selects kOpRenew.
        if (!session.live() && op != kOpRenew) {
            continue;
        }
        switch (op) {
        case kOpConnect: {
            // Reaches 0 to 110, eight ports more than there are. The port is read in its own
            // statement so that it comes before the buffer flag.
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
        case kOpCorrupt:
            session.corrupt(in);
            break;
        case kOpUiEvent:
            session.uiEvent(in);
            break;
        default:
            // The result is not needed: if the plug-in refuses, live() turns false and the loop
            // waits for the next renewal.
            session.instantiate(rates[in.u8() % 8]);
            break;
        }
    }
    return result;
}

} // namespace tolvane::fuzzlv2
