// A small LV2 host on lilv for the tests: loads a bundle, instantiates the plug-in, connects every port
// to buffers of its own, runs blocks with MIDI events at their frames, and saves and restores state both
// through lilv (as a host's session does) and straight through the plug-in's state interface.
#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {

// Maps URIs to URIDs for one host and everything it instantiates.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID id) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

struct Lv2Midi {
    long frame = 0; // from the start of the render (render) or the block (run)
    std::uint8_t bytes[3] = {0, 0, 0};
};

// One atom of any type for the control port: a raw body of size bytes.
struct Lv2Atom {
    long frame = 0;
    LV2_URID type = 0;
    std::vector<std::uint8_t> body;
};

class Lv2TestHost {
public:
    Lv2TestHost();
    ~Lv2TestHost();
    Lv2TestHost(const Lv2TestHost&) = delete;
    Lv2TestHost& operator=(const Lv2TestHost&) = delete;

    // Loads the bundle folder and finds the plug-in by URI; false with a reason.
    bool load(const std::string& bundleDir, const std::string& pluginUri, std::string& error);
    // Instantiates at rate, with buffers for blocks of up to maxBlock frames, and activates.
    bool instantiate(double rate, int maxBlock, std::string& error);
    void release();

    const LilvPlugin* plugin() const { return plugin_; }
    LilvInstance* instance() const { return instance_; }
    UridMap& urids() { return urids_; }
    LilvWorld* world() const { return world_; }

    int portCount() const { return static_cast<int>(ports_.size()); }
    // -1 for an unknown symbol.
    int portIndex(const std::string& symbol) const;
    const std::string& portSymbol(int index) const { return ports_[static_cast<std::size_t>(index)].symbol; }
    void setPort(int index, float value) { ports_[static_cast<std::size_t>(index)].control = value; }
    void setPort(const std::string& symbol, float value);
    float port(int index) const { return ports_[static_cast<std::size_t>(index)].control; }
    float port(const std::string& symbol) const;

    // One run of frames (<= maxBlock) with the events (frames relative to the block, in order) on the
    // atom input; the outputs are overwritten.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
             const std::vector<Lv2Midi>& midi, const std::vector<Lv2Atom>& atoms = {});
    // One run of silence with the atom input connected to `sequence`, the host's bytes as they are (for
    // sequences no well-behaved host writes); the port has the host's own buffer again after.
    void runWithControl(const void* sequence, int frames);
    // A mono input fed to both inputs, in blocks, events at absolute frames; interleaved stereo out.
    std::vector<float> render(const std::vector<float>& mono, const std::vector<Lv2Midi>& midi, int block);
    // The atoms the plug-in wrote to its notify output in the last run.
    const std::vector<Lv2Atom>& notified() const { return notified_; }
    // The atoms it wrote to its other atom outputs (the MIDI output) in the last run; whether the output
    // held a sequence at all.
    const std::vector<Lv2Atom>& sent() const { return sent_; }
    bool sentSequence() const { return sentSequence_; }
    // The room the host offers on those outputs (at most 64 KiB; 0 for all of it).
    void setSentRoom(std::uint32_t bytes) { sentRoom_ = bytes; }

    // A session's way: the state with the port values through lilv, as Turtle text; and back.
    std::string saveSession();
    bool restoreSession(const std::string& turtle);
    // The plug-in's state interface directly: the properties it stores, and a restore from given ones.
    struct Property {
        LV2_URID key = 0;
        LV2_URID type = 0;
        std::uint32_t flags = 0;
        std::vector<std::uint8_t> value;
    };
    std::vector<Property> saveProperties();
    // The plug-in's answer (LV2_STATE_SUCCESS = 0).
    int restoreProperties(const std::vector<Property>& properties);

private:
    struct Port {
        std::string symbol;
        bool audio = false;
        bool atom = false;
        bool isControl = false;
        bool input = false;
        float control = 0.0f;
        std::vector<float> audioBuffer;
        std::vector<std::uint64_t> atomBuffer; // 8-byte aligned
    };
    Port* portOf(const std::string& symbol);
    void connectAll();

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    UridMap urids_;
    std::vector<Port> ports_;
    std::vector<Lv2Atom> notified_;
    std::vector<Lv2Atom> sent_;
    bool sentSequence_ = false;
    std::uint32_t sentRoom_ = 0;
    int maxBlock_ = 0;
    double rate_ = 44100.0;
};

} // namespace tolvane::test
