// A small VST3 host of our own for the tests: loads a bundle through its exports, creates the processor
// and its controller as hosts do (one object or two), and runs blocks with parameter queues and events.
// Everything the plug-in calls back into (host application, component handler, parameter and event
// lists, streams, the view's frame and run loop) is implemented here and checks its arguments.
#pragma once

#include "Vst3Controller.h"
#include "Vst3View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {

// A memory stream; reads past the end deliver what is there.
class MemoryStream final : public vst3::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    vst3::tresult TOLVANE_VST3_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 TOLVANE_VST3_CALL addRef() override { return 1; } // owned by the test
    vst3::uint32 TOLVANE_VST3_CALL release() override { return 1; }
    vst3::tresult TOLVANE_VST3_CALL read(void* buffer, vst3::int32 numBytes,
                                         vst3::int32* numBytesRead) override;
    vst3::tresult TOLVANE_VST3_CALL write(void* buffer, vst3::int32 numBytes,
                                          vst3::int32* numBytesWritten) override;
    vst3::tresult TOLVANE_VST3_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult TOLVANE_VST3_CALL tell(vst3::int64* pos) override;
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void rewind() { at_ = 0; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t at_ = 0;
};

struct ParamPoint {
    vst3::ParamID id;
    vst3::int32 offset;
    vst3::ParamValue value;
};

struct EditRecord {
    char kind; // 'b'egin, 'p'erform, 'e'nd, 'r'estart
    vst3::ParamID id;
    vst3::ParamValue value;
};

class Vst3Module {
public:
    // A .vst3 bundle folder (the binary for this platform inside) or the binary itself.
    static std::unique_ptr<Vst3Module> load(const std::string& path, std::string& error);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    vst3::IPluginFactory* factory() const { return factory_; }
    vst3::PFactoryInfo factoryInfo() const;
    struct ClassEntry {
        vst3::Uid cid;
        std::string category, name, subCategories, vendor, version;
    };
    std::vector<ClassEntry> classes() const;
    // The first "Audio Module Class" of that name, or of any name when empty.
    bool findProcessor(const std::string& name, vst3::Uid& cid) const;
    // A function the module exports, for test-only probes.
    void* symbol(const char* name) const;

private:
    Vst3Module() = default;
    void* handle_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
};

// One plug-in instance: component, processor and controller, set up for stereo float blocks.
class Vst3Instance {
public:
    static std::unique_ptr<Vst3Instance> create(Vst3Module& module, const vst3::Uid& cid, std::string& error);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    bool singleObject() const { return single_; }
    // Any further interface of the component or the controller (added reference released with the instance).
    template <class I> I* query() { return static_cast<I*>(queryRaw(I::iid)); }

    bool setup(double rate, int maxBlock, std::string& error);
    // One block: stereo in and out, the parameter points (any order; queued per parameter, sorted) and
    // events on bus 0.
    bool process(const float* const in[2], float* const out[2], int frames,
                 const std::vector<ParamPoint>& points = {}, const std::vector<vst3::Event>& events = {});
    // The same block's queues and events again, with nothing of the host's allocated: for counting what
    // the plug-in's process() alone allocates.
    bool processAgain(const float* const in[2], float* const out[2], int frames);
    // The events the plug-in added to the output event list in the last block.
    const std::vector<vst3::Event>& outputEvents() const;
    // The whole input in blocks of `block` frames; points and events carry absolute frames.
    bool render(const std::vector<float> in[2], std::vector<float> out[2], int block,
                const std::vector<ParamPoint>& points = {}, const std::vector<vst3::Event>& events = {});
    void stop();

    bool saveComponentState(std::vector<unsigned char>& bytes);
    bool saveControllerState(std::vector<unsigned char>& bytes);
    // As Ardour restores: the component state to the component and to the controller, then the controller's.
    vst3::tresult loadComponentState(const std::vector<unsigned char>& bytes);
    vst3::tresult loadControllerState(const std::vector<unsigned char>& bytes);

    std::string parameterTitle(int index);
    std::string parameterText(vst3::ParamID id, vst3::ParamValue normalized);
    const std::vector<EditRecord>& edits() const;
    void clearEdits();
    // Output parameter changes the processor reported in the last block.
    const std::vector<ParamPoint>& outputChanges() const;
    // From now on the input lists tell the plug-in they hold so many queues, points in each queue and
    // events (0: the truth), answering their true items over again past the end; and the calls the
    // plug-in made for an item (a queue, a point, an event) since the instance was made.
    void claimCounts(vst3::int32 queues, vst3::int32 points, vst3::int32 events);
    std::uint64_t itemsRead() const;

private:
    Vst3Instance();
    void* queryRaw(const vst3::Uid& iid);
    struct HostSide;
    std::unique_ptr<HostSide> host_;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    std::vector<vst3::FUnknown*> extra_;
    bool single_ = false;
    bool active_ = false;
    int maxBlock_ = 0;
};

// The host's frame around a plug-in view, with the Linux run loop: timers registered by the view fire
// when the test pumps them; resize requests are recorded.
class Vst3Frame final : public vst3::IPlugFrame, public vst3::IRunLoop {
public:
    vst3::tresult TOLVANE_VST3_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 TOLVANE_VST3_CALL addRef() override { return ++refs_; }
    vst3::uint32 TOLVANE_VST3_CALL release() override { return --refs_; } // owned by the test
    vst3::tresult TOLVANE_VST3_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    vst3::tresult TOLVANE_VST3_CALL registerEventHandler(vst3::IEventHandler* handler,
                                                         vst3::FileDescriptor fd) override;
    vst3::tresult TOLVANE_VST3_CALL unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult TOLVANE_VST3_CALL registerTimer(vst3::ITimerHandler* handler,
                                                  vst3::TimerInterval ms) override;
    vst3::tresult TOLVANE_VST3_CALL unregisterTimer(vst3::ITimerHandler* handler) override;

    void fireTimers();
    std::size_t timerCount() const { return timers_.size(); }
    int resizeRequests() const { return resizes_; }
    // References the plug-in still holds on the frame (run loop included).
    vst3::uint32 references() const { return refs_; }

private:
    std::vector<vst3::ITimerHandler*> timers_;
    std::vector<std::pair<vst3::IEventHandler*, vst3::FileDescriptor>> handlers_;
    vst3::uint32 refs_ = 0;
    int resizes_ = 0;
};

// A note event for bus 0.
vst3::Event noteOn(int frame, int channel, int pitch, float velocity);
vst3::Event noteOff(int frame, int channel, int pitch);

} // namespace tolvane::test
