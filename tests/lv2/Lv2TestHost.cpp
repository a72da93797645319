/*
 * Hosts one LV2 plug-in through lilv so tests can feed it audio, MIDI and atoms and read back what
 * it produces. The order is load, then instantiate, then any mix of runs, port changes and state
 * calls, with release stopping the instance. The plug-in holds raw pointers into the buffers of
 * ports_, so values set there reach it at the next run. A single URID map serves the plug-in,
 * lilv's state code and the host's own atoms, which lets type numbers be compared directly. State
 * can travel as a Turtle session through lilv or as bare properties exchanged with the plug-in's
 * state interface.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

namespace tolvane::test {

namespace {

// Bytes in an atom port's buffer with the 8-byte atom header included, so an output can offer at
// most 65536 - 8 = 65528 bytes of body.
constexpr std::size_t kAtomCapacity = 65536;

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
}

const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id) {
    return static_cast<UridMap*>(handle)->unmap(id);
}

struct PropertyStore {
    std::vector<Lv2TestHost::Property>* properties;
};

// Appends a copy, because the plug-in's value need only last for this call. A key stored twice
// gives two entries, in the order they were stored.
LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                               uint32_t type, uint32_t flags) {
    auto* store = static_cast<PropertyStore*>(handle);
    Lv2TestHost::Property p;
    p.key = key;
    p.type = type;
    p.flags = flags;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    p.value.assign(bytes, bytes + size);
    store->properties->push_back(std::move(p));
    return LV2_STATE_SUCCESS;
}

// The handle here is the property vector itself, not a PropertyStore. The first entry with the key
// wins, and the returned pointer still belongs to the vector, so that must outlive the restore.
// For an unknown key the result is null and the outputs are left untouched.
const void* retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) {
    const auto* properties = static_cast<const std::vector<Lv2TestHost::Property>*>(handle);
    for (const Lv2TestHost::Property& p : *properties) {
        if (p.key == key) {
            *size = p.value.size();
            *type = p.type;
            *flags = p.flags;
            return p.value.data();
        }
    }
    return nullptr;
}

} // namespace

// Both feature structs carry this object's address, which mapUri and unmapUri cast back, so they
// work only while the object stays alive at the same place.
UridMap::UridMap() {
    map_.handle = this;
    map_.map = mapUri;
    unmap_.handle = this;
    unmap_.unmap = unmapUri;
}

// Gives a known URI its old number and a new one the next number. The size is taken after the
// append, so the first URI gets 1 and 0 stays free, as LV2 reserves it for no URID.
LV2_URID UridMap::map(const char* uri) {
    const auto found = ids_.find(uri);
    if (found != ids_.end()) {
        return found->second;
    }
    uris_.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(LV2_URID id) const {
    // Numbers start at 1 and the list at 0: id 1 reads uris_[0]. Zero and numbers not yet handed
    // out give null.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

Lv2TestHost::Lv2TestHost() : world_(lilv_world_new()) {}

Lv2TestHost::~Lv2TestHost() {
    // The instance goes before the world, since it was made from plug-in data the world owns.
    release();
    lilv_world_free(world_);
}

// Finds the plug-in by URI after reading the bundle's data. The plugin_ pointer is borrowed from
// the world and is not freed here. On failure it is null, the error text is set, and instantiate
// must not be called.
bool Lv2TestHost::load(const std::string& bundleDir, const std::string& pluginUri, std::string& error) {
    std::string dir = bundleDir;
    // lilv expects a bundle URI to end in a slash, because the bundle's relative paths resolve
    // against it.
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, dir.c_str());
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world_, pluginUri.c_str());
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (plugin_ == nullptr) {
        error = "no plug-in " + pluginUri + " in " + bundleDir;
        return false;
    }
    return true;
}

// Needs a successful load. Any earlier instance is released first, and the ports are rebuilt from
// the plug-in's data with controls at their defaults, so earlier port values do not carry over.
// The block size sets the length of the audio buffers and thus the most frames a later run may ask
// for.
bool Lv2TestHost::instantiate(double rate, int maxBlock, std::string& error) {
    release();
    rate_ = rate;
    maxBlock_ = maxBlock;
    LV2_Feature mapFeature = {LV2_URID__map, urids_.mapFeature()};
    LV2_Feature unmapFeature = {LV2_URID__unmap, urids_.unmapFeature()};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, rate, features);
    if (instance_ == nullptr) {
        error = "the plug-in did not instantiate";
        return false;
    }
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    ports_.assign(count, Port());
    LilvNode* audioClass = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world_, LV2_CORE__InputPort);
    std::vector<float> defaults(count, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* lp = lilv_plugin_get_port_by_index(plugin_, i);
        Port& port = ports_[i];
        port.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, lp));
        port.audio = lilv_port_is_a(plugin_, lp, audioClass);
        port.isControl = lilv_port_is_a(plugin_, lp, controlClass);
        port.atom = lilv_port_is_a(plugin_, lp, atomClass);
        port.input = lilv_port_is_a(plugin_, lp, inputClass);
        port.control = defaults[i];
        if (port.audio) {
            port.audioBuffer.assign(static_cast<std::size_t>(maxBlock), 0.0f);
        }
        if (port.atom) {
            // The count is in elements, not bytes: 65536 / 8 = 8192, the whole capacity at eight
            // bytes each.
            port.atomBuffer.assign(kAtomCapacity / 8, 0);
        }
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    // Connecting comes after the loop because the plug-in keeps these addresses: resizing a buffer
    // later would leave it with an old one. It also comes before activation, so every port has its
    // data by the first run.
    connectAll();
    lilv_instance_activate(instance_);
    return true;
}

void Lv2TestHost::release() {
    if (instance_ != nullptr) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
        instance_ = nullptr;
    }
}

// Points each port at the host's own storage. A port that is neither audio nor atom gets its
// control float, which is why setPort needs no further call to the plug-in.
void Lv2TestHost::connectAll() {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        Port& port = ports_[i];
        void* data = &port.control;
        if (port.audio) {
            data = port.audioBuffer.data();
        } else if (port.atom) {
            data = port.atomBuffer.data();
        }
        lilv_instance_connect_port(instance_, static_cast<uint32_t>(i), data);
    }
}

int Lv2TestHost::portIndex(const std::string& symbol) const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (ports_[i].symbol == symbol) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Lv2TestHost::Port* Lv2TestHost::portOf(const std::string& symbol) {
    const int i = portIndex(symbol);
    return i < 0 ? nullptr : &ports_[static_cast<std::size_t>(i)];
}

void Lv2TestHost::setPort(const std::string& symbol, float value) {
    if (Port* p = portOf(symbol)) {
        p->control = value;
    }
}

float Lv2TestHost::port(const std::string& symbol) const {
    const int i = portIndex(symbol);
    return i < 0 ? 0.0f : ports_[static_cast<std::size_t>(i)].control;
}

// Runs one block in three steps: fill the inputs and reset the atom outputs, run the plug-in, then
// copy its outputs out. The first audio port of a direction is left and later ones are right.
// Every atom input gets the same merged events. Both event lists must already be in frame order,
// as the merge does not sort them.
void Lv2TestHost::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                      const std::vector<Lv2Midi>& midi, const std::vector<Lv2Atom>& atoms) {
    const LV2_URID sequenceType = urids_.map(LV2_ATOM__Sequence);
    const LV2_URID chunkType = urids_.map(LV2_ATOM__Chunk);
    const LV2_URID midiType = urids_.map(LV2_MIDI__MidiEvent);
    int audioIn = 0;
    int audioOut = 0;
    for (Port& port : ports_) {
        if (port.audio && port.input) {
            std::copy(audioIn == 0 ? inLeft : inRight, (audioIn == 0 ? inLeft : inRight) + frames,
                      port.audioBuffer.begin());
            ++audioIn;
        }
        if (!port.atom) {
            continue;
        }
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.atomBuffer.data());
        if (!port.input) {
            // An output's size says how much room the plug-in has.
            const auto whole = static_cast<uint32_t>(kAtomCapacity - sizeof(LV2_Atom));
            // Reset for every block, because the plug-in overwrites this header with its own
            // sequence. A positive sentRoom_ shrinks the room of outputs other than notify, capped
            // at the real buffer, which lets a test make an output run short.
            seq->atom.size = port.symbol != "notify" && sentRoom_ > 0 ? std::min(sentRoom_, whole) : whole;
            seq->atom.type = chunkType;
            continue;
        }
        seq->atom.type = sequenceType;
        // The size of an empty sequence: it counts the unit and pad fields but not the atom
        // header.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        // Both lists in frame order, MIDI first at equal frames.
        std::size_t m = 0;
        std::size_t a = 0;
        while (m < midi.size() || a < atoms.size()) {
            // When the atoms are used up the loop condition guarantees a MIDI event is left. With
            // MIDI at 10 and atoms at 5 and 10, the order is atom 5, MIDI 10, atom 10.
            const bool takeMidi = a >= atoms.size() || (m < midi.size() && midi[m].frame <= atoms[a].frame);
            const long frame = takeMidi ? midi[m].frame : atoms[a].frame;
            const LV2_URID type = takeMidi ? midiType : atoms[a].type;
            const std::uint8_t* body = takeMidi ? midi[m].bytes : atoms[a].body.data();
            const auto size = static_cast<uint32_t>(takeMidi ? 3 : atoms[a].body.size());
            // Events start on 8-byte boundaries, while the stored size leaves the last event
            // unpadded. A first MIDI event makes the size 8 + 16 + 3 = 27, so the second starts at
            // offset 32 and makes it 32 + 16 + 3 = 51.
            auto* end = reinterpret_cast<std::uint8_t*>(&seq->body) + lv2_atom_pad_size(seq->atom.size);
            auto* event = reinterpret_cast<LV2_Atom_Event*>(end);
            event->time.frames = frame;
            event->body.size = size;
            event->body.type = type;
            std::memcpy(event + 1, body, size);
            seq->atom.size =
                static_cast<uint32_t>(lv2_atom_pad_size(seq->atom.size) + sizeof(LV2_Atom_Event) + size);
            if (takeMidi) {
                ++m;
            } else {
                ++a;
            }
        }
    }
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    // Cleared so that the lists and the flag describe this block alone.
    notified_.clear();
    sent_.clear();
    sentSequence_ = false;
    for (Port& port : ports_) {
        if (port.audio && !port.input) {
            float* out = audioOut == 0 ? outLeft : outRight;
            std::copy(port.audioBuffer.begin(), port.audioBuffer.begin() + frames, out);
            ++audioOut;
        }
        if (port.atom && !port.input) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.atomBuffer.data());
            // A type still set to chunk means the plug-in wrote no sequence, so there are no
            // events to walk.
            if (seq->atom.type != sequenceType) {
                continue;
            }
            const bool notify = port.symbol == "notify";
            // Set even by a sequence without events, which tells an empty answer from no answer at
            // all.
            sentSequence_ = sentSequence_ || !notify;
            std::vector<Lv2Atom>& into = notify ? notified_ : sent_;
            LV2_ATOM_SEQUENCE_FOREACH(seq, event) {
                Lv2Atom atom;
                atom.frame = static_cast<long>(event->time.frames);
                atom.type = event->body.type;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&event->body + 1);
                // Copied, because the port's buffer is used again in the next block.
                atom.body.assign(bytes, bytes + event->body.size);
                into.push_back(std::move(atom));
            }
        }
    }
}

// Hands the caller's bytes to the atom inputs as they are, so a test can send sequences that run
// would never build. Audio inputs are silent and atom outputs get full room whatever sentRoom_
// says. Outputs are not collected: notified_ and sent_ keep what the last run left.
void Lv2TestHost::runWithControl(const void* sequence, int frames) {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        Port& port = ports_[i];
        if (port.audio && port.input) {
            std::fill(port.audioBuffer.begin(), port.audioBuffer.begin() + frames, 0.0f);
        } else if (port.atom && !port.input) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.atomBuffer.data());
            seq->atom.size = static_cast<uint32_t>(kAtomCapacity - sizeof(LV2_Atom));
            seq->atom.type = urids_.map(LV2_ATOM__Chunk);
        } else if (port.atom && port.input) {
            lilv_instance_connect_port(instance_, static_cast<uint32_t>(i), const_cast<void*>(sequence));
        }
    }
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    // Puts the host's buffers back, so the plug-in does not keep a pointer to a sequence the
    // caller may free.
    connectAll();
}

// Plays one mono signal into both inputs and returns interleaved stereo, two floats a frame. With
// 1000 frames and a block of 256 the runs are 256, 256, 256 and 232 frames. The block must be
// positive and no larger than the one given to instantiate.
std::vector<float> Lv2TestHost::render(const std::vector<float>& mono, const std::vector<Lv2Midi>& midi,
                                       int block) {
    const long total = static_cast<long>(mono.size());
    std::vector<float> out(static_cast<std::size_t>(total) * 2);
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    std::size_t next = 0;
    for (long start = 0; start < total; start += block) {
        const int frames = static_cast<int>(std::min<long>(block, total - start));
        std::vector<Lv2Midi> events;
        // MIDI frames count from the start of the signal and must be in order, since the scan
        // stops at the first later event. Frame 300 falls in the block starting at 256 and is sent
        // as frame 44. Events at or past the end of the signal are not sent.
        while (next < midi.size() && midi[next].frame < start + frames) {
            Lv2Midi e = midi[next++];
            e.frame = std::max(0L, e.frame - start);
            events.push_back(e);
        }
        run(mono.data() + start, mono.data() + start, left.data(), right.data(), frames, events);
        for (int i = 0; i < frames; ++i) {
            out[static_cast<std::size_t>(start + i) * 2] = left[static_cast<std::size_t>(i)];
            out[static_cast<std::size_t>(start + i) * 2 + 1] = right[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

namespace {

const void* portValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Lv2TestHost*>(userData);
    const int index = host->portIndex(symbol);
    // lilv reads the value through the returned pointer after this function has ended, so it
    // cannot be an ordinary local. The next call on the same thread overwrites it.
    static thread_local float value;
    *size = 0;
    *type = 0;
    if (index < 0) {
        return nullptr;
    }
    value = host->port(index);
    *size = sizeof(float);
    *type = host->urids().map(LV2_ATOM__Float);
    return &value;
}

void setPortValue(const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type) {
    auto* host = static_cast<Lv2TestHost*>(userData);
    const int index = host->portIndex(symbol);
    // A value for an unknown port, or one that is not a float, is ignored and the port keeps what
    // it had.
    if (index >= 0 && size == sizeof(float) && type == host->urids().map(LV2_ATOM__Float)) {
        float v;
        std::memcpy(&v, value, sizeof v);
        host->setPort(index, v);
    }
}

} // namespace

// Returns the control values, read through portValue, and the plug-in's own state as Turtle text,
// or an empty string if lilv cannot make either the state or the text.
std::string Lv2TestHost::saveSession() {
    LilvState* state = lilv_state_new_from_instance(plugin_, instance_, urids_.mapFeature(), nullptr, nullptr,
                                                    nullptr, nullptr, portValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (state == nullptr) {
        return {};
    }
    char* text = lilv_state_to_string(world_, urids_.mapFeature(), urids_.unmapFeature(), state,
                                      "urn:tolvane:test-session", nullptr);
    std::string turtle = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return turtle;
}

// False means the text could not be read as a state. True does not tell whether the plug-in
// accepted it, as lilv's restore returns nothing. Control values go through setPortValue into the
// ports, where the plug-in sees them at its next run.
bool Lv2TestHost::restoreSession(const std::string& turtle) {
    LilvState* state = lilv_state_new_from_string(world_, urids_.mapFeature(), turtle.c_str());
    if (state == nullptr) {
        return false;
    }
    lilv_state_restore(state, instance_, setPortValue, this, 0, nullptr);
    lilv_state_free(state);
    return true;
}

// Calls the plug-in's save directly, so a test sees each key, type and flag as stored. The list is
// empty both when there is no state interface and when nothing was stored.
std::vector<Lv2TestHost::Property> Lv2TestHost::saveProperties() {
    std::vector<Property> properties;
    const auto* iface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    if (iface == nullptr) {
        return properties;
    }
    PropertyStore store{&properties};
    iface->save(lilv_instance_get_handle(instance_), storeProperty, &store,
                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return properties;
}

// Offers the given list straight to the plug-in, so a test can alter or drop entries first.
// Returns the plug-in's own status, or -1 when it has no state interface.
int Lv2TestHost::restoreProperties(const std::vector<Property>& properties) {
    const auto* iface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    if (iface == nullptr) {
        return -1;
    }
    return iface->restore(lilv_instance_get_handle(instance_), retrieveProperty,
                          const_cast<std::vector<Property>*>(&properties), 0, nullptr);
}

} // namespace tolvane::test
