/*
 * Loads a VST3 module into the process, creates a component with its controller and drives both as
 * a host would. Vst3Module owns the library and its factory; Vst3Instance holds the plug-in's
 * interfaces and a HostSide with the objects the plug-in calls back into. process() sorts a
 * block's points and events into HostSide's lists, and processAgain() hands these to the processor
 * and flattens the parameter changes that come out. setup() must succeed before blocks are run,
 * and an instance must be destroyed before its module. Vst3Frame plays the window and run loop for
 * the plug-in's editor.
 */
#include "Vst3TestHost.h"

#include "HostPlatform.h"
#include "Vst3Text.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace tolvane::test {

using namespace vst3;

namespace {

// Host objects live as long as the instance; their reference counts are not what the tests look at.
template <class I> class HostObject : public I {
public:
    virtual ~HostObject() = default; // a slot after the interface's own
    uint32 TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32 TOLVANE_VST3_CALL release() override { return 1; }
    // Answers for FUnknown and the one interface I; for others the pointer is nulled, so the
    // plug-in does not go on with a stale one. No reference is added, as the count is a constant.
    tresult TOLVANE_VST3_CALL queryInterface(const TUID interfaceId, void** obj) override {
        if (obj == nullptr) {
            return kInvalidArgument;
        }
        if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, I::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
};

class HostApplication final : public HostObject<IHostApplication> {
public:
    tresult TOLVANE_VST3_CALL getName(String128 name) override {
        toUtf16("Tolvane VST3 test host", name, 128);
        return kResultOk;
    }
    // The host makes no objects for the plug-in, such as messages; it nulls the result and says
    // so, and the plug-in has to manage without.
    tresult TOLVANE_VST3_CALL createInstance(TUID, TUID, void** obj) override {
        if (obj != nullptr) {
            *obj = nullptr;
        }
        return kNotImplemented;
    }
};

class ComponentHandler final : public HostObject<IComponentHandler> {
public:
    // Every call in the order it came: b, p and e for begin, perform and end of an edit, r for a
    // restart. A restart has no parameter, so its id is 0 and its flags are stored as the value.
    std::vector<EditRecord> edits;
    tresult TOLVANE_VST3_CALL beginEdit(ParamID id) override { return add('b', id, 0); }
    tresult TOLVANE_VST3_CALL performEdit(ParamID id, ParamValue v) override { return add('p', id, v); }
    tresult TOLVANE_VST3_CALL endEdit(ParamID id) override { return add('e', id, 0); }
    tresult TOLVANE_VST3_CALL restartComponent(int32 flags) override { return add('r', 0, flags); }

private:
    tresult add(char kind, ParamID id, ParamValue v) {
        edits.push_back({kind, id, v});
        return kResultOk;
    }
};

// What the input lists tell the plug-in they hold, when a test makes them lie (0: the truth), and the
// calls it made for an item.
struct ListClaims {
    // reads counts calls to getParameterData, getPoint and getEvent together, refused ones
    // included, so a test can see how far a plug-in follows a false count.
    int32 queues = 0, points = 0, events = 0;
    std::uint64_t reads = 0;
};

// The points of one parameter in one block, kept in rising order of offset with at most one point
// per offset.
class ValueQueue final : public HostObject<IParamValueQueue> {
public:
    ParamID id = 0;
    std::vector<std::pair<int32, ParamValue>> points;
    ListClaims* claims = nullptr;
    ParamID TOLVANE_VST3_CALL getParameterId() override { return id; }
    int32 TOLVANE_VST3_CALL getPointCount() override {
        return claims != nullptr && claims->points != 0 ? claims->points : static_cast<int32>(points.size());
    }
    // A lying queue answers its last point for every index past its true ones.
    tresult TOLVANE_VST3_CALL getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (claims != nullptr) {
            ++claims->reads;
        }
        // The range is the claimed count, not the true one; an empty queue has no last point to
        // repeat and refuses every index.
        if (index < 0 || index >= getPointCount() || points.empty()) {
            return kInvalidArgument;
        }
        // With 2 points and a claim of 5, index 4 becomes min(4, 1) = 1, the last real point.
        const std::size_t i = std::min(static_cast<std::size_t>(index), points.size() - 1);
        offset = points[i].first;
        value = points[i].second;
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL addPoint(int32 offset, ParamValue value, int32& index) override {
        if (points.empty() || points.back().first < offset) {
            points.push_back({offset, value}); // the usual case, and dense queues stay cheap
            index = static_cast<int32>(points.size()) - 1;
            return kResultOk;
        }
        // Reached when the offset is not past the last one. With points at 0 and 64, adding 32
        // inserts at index 1, while adding 64 again only replaces that point's value.
        auto at =
            std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.first >= offset; });
        if (at != points.end() && at->first == offset) {
            at->second = value;
        } else {
            at = points.insert(at, {offset, value});
        }
        index = static_cast<int32>(at - points.begin());
        return kResultOk;
    }
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    // Queues are kept across blocks so that the plug-in's pointers of one block stay valid within it.
    std::vector<std::unique_ptr<ValueQueue>> queues;
    // Queues in use this block; those from used onwards are left from earlier blocks and wait to
    // be reused.
    int32 used = 0;
    // Empties the points but keeps the queues and their storage, so later blocks of the same shape
    // need no new memory.
    void clear() {
        for (auto& q : queues) {
            q->points.clear();
        }
        used = 0;
    }
    ListClaims* claims = nullptr;
    int32 TOLVANE_VST3_CALL getParameterCount() override {
        return claims != nullptr && claims->queues != 0 ? claims->queues : used;
    }
    // A lying list answers its true queues over and over.
    IParamValueQueue* TOLVANE_VST3_CALL getParameterData(int32 index) override {
        if (claims != nullptr) {
            ++claims->reads;
        }
        // With 2 queues in use and a claim of 5, index 3 gives queue 3 % 2 = 1. The test on used
        // also keeps the remainder from dividing by zero.
        return index >= 0 && index < getParameterCount() && used > 0 ? queues[index % used].get() : nullptr;
    }
    // Gives the parameter's queue if it has one in this block, otherwise takes the next spare one,
    // and grows the vector only when none is left. The queues are held by pointer, so growth does
    // not move those already handed out.
    IParamValueQueue* TOLVANE_VST3_CALL addParameterData(const ParamID& id, int32& index) override {
        for (int32 i = 0; i < used; ++i) {
            if (queues[i]->id == id) {
                index = i;
                return queues[i].get();
            }
        }
        if (used == static_cast<int32>(queues.size())) {
            queues.push_back(std::make_unique<ValueQueue>());
            // A new queue takes over the list's claims, so false point counts reach queues made
            // later as well; for the output list this stays null.
            queues.back()->claims = claims;
        }
        queues[used]->id = id;
        queues[used]->points.clear();
        index = used++;
        return queues[index].get();
    }
};

class EventList final : public HostObject<IEventList> {
public:
    std::vector<Event> events;
    ListClaims* claims = nullptr;
    int32 TOLVANE_VST3_CALL getEventCount() override {
        return claims != nullptr && claims->events != 0 ? claims->events : static_cast<int32>(events.size());
    }
    tresult TOLVANE_VST3_CALL getEvent(int32 index, Event& e) override {
        if (claims != nullptr) {
            ++claims->reads;
        }
        // Unlike the parameter lists, an event past the true ones is refused even when a larger
        // count was claimed.
        if (index < 0 || index >= static_cast<int32>(events.size())) {
            return kInvalidArgument;
        }
        e = events[index];
        return kResultOk;
    }
    tresult TOLVANE_VST3_CALL addEvent(Event& e) override {
        events.push_back(e);
        return kResultOk;
    }
};

std::string platformFolder() {
#if defined(_WIN32)
    // The pointer size tells a 64-bit build from a 32-bit one; a module has to match the process
    // that loads it.
    return sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
#else
    return "x86_64-linux";
#endif
}

// A path that cannot be examined counts as no folder; load() then tries it as a plain file and the
// loader gives the reason.
bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

// The module's own entry and exit: ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on Windows.
#if defined(_WIN32)
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";
// On Windows the binary inside the bundle has the bundle's own suffix.
constexpr const char* kBinarySuffix = ".vst3";
#else
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";
constexpr const char* kBinarySuffix = ".so";
#endif

} // namespace

// The host's objects for one instance, kept out of the header. The plug-in holds raw pointers to
// them, so they must last until its interfaces are released.
struct Vst3Instance::HostSide {
    HostSide() {
        // Only the input lists share the claims; the output lists keep a null pointer and tell the
        // truth.
        inChanges.claims = &claims;
        inEvents.claims = &claims;
    }
    HostApplication application;
    ComponentHandler handler;
    ListClaims claims;
    ParameterChanges inChanges, outChanges;
    EventList inEvents, outEvents;
    std::vector<ParamPoint> outputPoints;
};

// The claims hold for all later blocks until set again; a 0 puts that list back to its true count.
// The count of reads is not reset.
void Vst3Instance::claimCounts(int32 queues, int32 points, int32 events) {
    host_->claims.queues = queues;
    host_->claims.points = points;
    host_->claims.events = events;
}

std::uint64_t Vst3Instance::itemsRead() const {
    return host_->claims.reads;
}

// --- MemoryStream

tresult MemoryStream::queryInterface(const TUID interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IBStream::iid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (buffer == nullptr || numBytes < 0) {
        return kInvalidArgument;
    }
    // Reading past the end is no error: with 10 bytes and the position at 8, a request for 4 gives
    // 2, and the next gives 0. The subtraction cannot wrap, as seek() and write() keep the
    // position within the data.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(numBytes), bytes_.size() - at_);
    if (n > 0) {
        std::memcpy(buffer, bytes_.data() + at_, n);
    }
    at_ += n;
    if (numBytesRead != nullptr) {
        *numBytesRead = static_cast<int32>(n);
    }
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (buffer == nullptr || numBytes < 0) {
        return kInvalidArgument;
    }
    // A zero-length write ends here, before any copying. When the caller wants no count, the 0
    // goes into the local parameter instead.
    if (numBytes == 0) {
        *(numBytesWritten != nullptr ? numBytesWritten : &numBytes) = 0;
        return kResultOk;
    }
    // Writing overwrites from the position and grows the data only by what does not fit: 4 bytes
    // written at 8 of 10 make it 12 long.
    if (at_ + numBytes > bytes_.size()) {
        bytes_.resize(at_ + numBytes);
    }
    std::memcpy(bytes_.data() + at_, buffer, static_cast<std::size_t>(numBytes));
    at_ += numBytes;
    if (numBytesWritten != nullptr) {
        *numBytesWritten = numBytes;
    }
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    const int64 base = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(at_)
                                            : static_cast<int64>(bytes_.size());
    const int64 to = base + pos;
    // An unknown mode has been given the end as its base above and is turned away here. A refused
    // seek leaves the position as it was.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || to < 0) {
        return kInvalidArgument;
    }
    // A target past the end is cut to the end, so seeking to 15 in 10 bytes lands on 10 and leaves
    // no gap for a later write.
    at_ = static_cast<std::size_t>(std::min<int64>(to, static_cast<int64>(bytes_.size())));
    if (result != nullptr) {
        *result = static_cast<int64>(at_);
    }
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) {
        return kInvalidArgument;
    }
    *pos = static_cast<int64>(at_);
    return kResultOk;
}

// --- Vst3Module

std::unique_ptr<Vst3Module> Vst3Module::load(const std::string& path, std::string& error) {
    std::string binary = path;
    // A bundle is a folder with the binary inside, named after the bundle: Foo.vst3 leads to
    // Contents/x86_64-linux/Foo.so on Linux. Any other path is taken as the binary itself.
    if (isFolder(path)) {
        std::string stem = path;
        // Slashes at the end must go first, or the part after the last slash would be empty.
        while (!stem.empty() && stem.back() == '/') {
            stem.pop_back();
        }
        stem = stem.substr(stem.find_last_of('/') + 1);
        stem = stem.substr(0, stem.rfind(".vst3"));
        binary = path + "/Contents/" + platformFolder() + "/" + stem + kBinarySuffix;
    }
    std::unique_ptr<Vst3Module> m(new Vst3Module);
    m->handle_ = openLibrary(binary, error);
    if (m->handle_ == nullptr) {
        return nullptr;
    }
    auto getFactory = reinterpret_cast<GetFactoryProc>(librarySymbol(m->handle_, "GetPluginFactory"));
    void* entry = librarySymbol(m->handle_, kEntryName);
    // All three exports are checked before any is called, so a module that lacks one is turned
    // away before its code is entered.
    if (entry == nullptr || librarySymbol(m->handle_, kExitName) == nullptr || getFactory == nullptr) {
        error = binary + " lacks " + kEntryName + ", " + kExitName + " or GetPluginFactory";
        return nullptr;
    }
#if defined(_WIN32)
    const bool entered = reinterpret_cast<bool (*)()>(entry)();
#else
    // On Linux the entry function is given the library's handle; the Windows one takes no
    // argument.
    const bool entered = reinterpret_cast<bool (*)(void*)>(entry)(m->handle_);
#endif
    if (!entered) {
        error = std::string(kEntryName) + " refused";
        return nullptr;
    }
    // The factory is asked for only once the entry has succeeded, as the module may set itself up
    // there.
    m->factory_ = getFactory();
    if (m->factory_ == nullptr) {
        error = "GetPluginFactory gave no factory";
        return nullptr;
    }
    return m;
}

// The order matters: the factory's code lives in the library, so it is released first, then the
// module's exit runs, and the library is unloaded last.
Vst3Module::~Vst3Module() {
    if (factory_ != nullptr) {
        factory_->release();
    }
    if (handle_ != nullptr) {
        if (auto exit = reinterpret_cast<bool (*)()>(librarySymbol(handle_, kExitName))) {
            exit();
        }
        closeLibrary(handle_);
    }
}

void* Vst3Module::symbol(const char* name) const {
    return librarySymbol(handle_, name);
}

PFactoryInfo Vst3Module::factoryInfo() const {
    PFactoryInfo info{};
    factory_->getFactoryInfo(&info);
    return info;
}

// Lists the factory's classes, from the fuller IPluginFactory2 record where there is one. From the
// plain record the subcategories, vendor and version stay empty; a class that neither call
// describes is left out.
std::vector<Vst3Module::ClassEntry> Vst3Module::classes() const {
    std::vector<ClassEntry> out;
    IPluginFactory2* f2 = nullptr;
    factory_->queryInterface(IPluginFactory2::iid.tuid(), reinterpret_cast<void**>(&f2));
    for (int32 i = 0; i < factory_->countClasses(); ++i) {
        ClassEntry e{};
        PClassInfo2 info2{};
        PClassInfo info{};
        if (f2 != nullptr && f2->getClassInfo2(i, &info2) == kResultOk) {
            std::memcpy(e.cid.bytes, info2.cid, 16);
            // The texts are fixed arrays that may be full to the last character with no
            // terminator, so strnlen limits the length to the array.
            e.category.assign(info2.category, strnlen(info2.category, sizeof info2.category));
            e.name.assign(info2.name, strnlen(info2.name, sizeof info2.name));
            e.subCategories.assign(info2.subCategories,
                                   strnlen(info2.subCategories, sizeof info2.subCategories));
            e.vendor.assign(info2.vendor, strnlen(info2.vendor, sizeof info2.vendor));
            e.version.assign(info2.version, strnlen(info2.version, sizeof info2.version));
        } else if (factory_->getClassInfo(i, &info) == kResultOk) {
            std::memcpy(e.cid.bytes, info.cid, 16);
            e.category.assign(info.category, strnlen(info.category, sizeof info.category));
            e.name.assign(info.name, strnlen(info.name, sizeof info.name));
        } else {
            continue;
        }
        out.push_back(e);
    }
    if (f2 != nullptr) {
        // queryInterface added a reference, which is given back here; factory_ keeps its own.
        f2->release();
    }
    return out;
}

// An empty name matches the first audio effect class. When nothing matches, cid is left untouched.
bool Vst3Module::findProcessor(const std::string& name, Uid& cid) const {
    for (const ClassEntry& e : classes()) {
        if (e.category == kVstAudioEffectClass && (name.empty() || e.name == name)) {
            cid = e.cid;
            return true;
        }
    }
    return false;
}

// --- Vst3Instance

Vst3Instance::Vst3Instance() : host_(std::make_unique<HostSide>()) {}

// Builds the pair in the order a host does: component, its initialize, processor, controller, its
// initialize, handler, then the first state. After most failures the destructor of the half-built
// instance releases what was already obtained.
std::unique_ptr<Vst3Instance> Vst3Instance::create(Vst3Module& module, const Uid& cid, std::string& error) {
    std::unique_ptr<Vst3Instance> in(new Vst3Instance);
    const char* classId = cid.tuid();
    if (module.factory()->createInstance(classId, IComponent::iid.tuid(),
                                         reinterpret_cast<void**>(&in->component_)) != kResultOk ||
        in->component_ == nullptr) {
        error = "createInstance gave no IComponent";
        return nullptr;
    }
    if (in->component_->initialize(&in->host_->application) != kResultOk) {
        error = "the component's initialize failed";
        // Released and nulled here because the destructor would call terminate(), which belongs
        // only to a component whose initialize succeeded.
        in->component_->release();
        in->component_ = nullptr;
        return nullptr;
    }
    if (in->component_->queryInterface(IAudioProcessor::iid.tuid(),
                                       reinterpret_cast<void**>(&in->processor_)) != kResultOk) {
        error = "the component has no IAudioProcessor";
        return nullptr;
    }
    // A controller class of its own, or the component itself (initialised a second time, as hosts do).
    TUID controllerId{};
    if (in->component_->getControllerClassId(controllerId) == kResultOk &&
        module.factory()->createInstance(controllerId, IEditController::iid.tuid(),
                                         reinterpret_cast<void**>(&in->controller_)) == kResultOk &&
        in->controller_ != nullptr) {
        in->single_ = false;
    } else if (in->component_->queryInterface(IEditController::iid.tuid(),
                                              reinterpret_cast<void**>(&in->controller_)) == kResultOk) {
        // The controller is then the component seen through another interface, with a reference of
        // its own.
        in->single_ = true;
    } else {
        error = "no controller";
        return nullptr;
    }
    if (in->controller_->initialize(&in->host_->application) != kResultOk) {
        error = "the controller's initialize failed";
        return nullptr;
    }
    if (in->controller_->setComponentHandler(&in->host_->handler) != kResultOk) {
        error = "setComponentHandler did not answer OK";
        return nullptr;
    }
    // The controller starts from the component's state, as at every host's load.
    std::vector<unsigned char> state;
    // A component that cannot save its state does not fail the creation; the controller then keeps
    // its defaults.
    if (in->saveComponentState(state)) {
        MemoryStream s(state);
        in->controller_->setComponentState(&s);
    }
    return in;
}

// Takes things down in reverse: processing stops, the extra interfaces go, then the controller,
// the processor and the component. Each side is terminated before its release. In the single case
// the object is terminated twice, matching its two calls of initialize.
Vst3Instance::~Vst3Instance() {
    stop();
    for (FUnknown* u : extra_) {
        u->release();
    }
    if (controller_ != nullptr) {
        // Takes the handler away first, so the controller has no host object to call while it
        // shuts down.
        controller_->setComponentHandler(nullptr);
        controller_->terminate();
        controller_->release();
    }
    if (processor_ != nullptr) {
        processor_->release();
    }
    if (component_ != nullptr) {
        component_->terminate();
        component_->release();
    }
}

// Asks the controller first, then the component. The reference is kept in extra_ until the
// destructor, so the caller must not release the pointer, nor use it after the instance is gone.
void* Vst3Instance::queryRaw(const Uid& iid) {
    void* obj = nullptr;
    for (FUnknown* side : {static_cast<FUnknown*>(controller_), static_cast<FUnknown*>(component_)}) {
        if (side != nullptr && side->queryInterface(iid.tuid(), &obj) == kResultOk && obj != nullptr) {
            extra_.push_back(static_cast<FUnknown*>(obj));
            return obj;
        }
    }
    return nullptr;
}

// Readies the plug-in for stereo 32-bit blocks of up to maxBlock frames. VST3 wants buses and
// format settled while the component is inactive, so activation comes last; call stop() before
// setting up again with another rate or block size.
bool Vst3Instance::setup(double rate, int maxBlock, std::string& error) {
    if (processor_->canProcessSampleSize(kSample32) != kResultTrue) {
        error = "canProcessSampleSize(kSample32) is not true";
        return false;
    }
    // Activates every audio and event bus, in both directions, since a bus is inactive until the
    // host says otherwise.
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            for (int32 i = 0; i < component_->getBusCount(type, dir); ++i) {
                component_->activateBus(type, dir, i, 1);
            }
        }
    }
    SpeakerArrangement in = kStereo, out = kStereo;
    if (processor_->setBusArrangements(&in, 1, &out, 1) != kResultTrue) {
        error = "stereo in and out refused";
        return false;
    }
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    if (processor_->setupProcessing(setup) != kResultOk) {
        error = "setupProcessing failed";
        return false;
    }
    maxBlock_ = maxBlock;
    if (component_->setActive(1) != kResultOk) {
        error = "setActive(true) failed";
        return false;
    }
    // Set only after setActive succeeded, so stop() does not undo an activation that never took
    // place.
    active_ = true;
    processor_->setProcessing(1);
    return true;
}

// The reverse of the end of setup(): processing off, then inactive. A second call does nothing, so
// the destructor can call it at any time.
void Vst3Instance::stop() {
    if (active_) {
        processor_->setProcessing(0);
        component_->setActive(0);
        active_ = false;
    }
}

bool Vst3Instance::process(const float* const in[2], float* const out[2], int frames,
                           const std::vector<ParamPoint>& points, const std::vector<Event>& events) {
    HostSide& h = *host_;
    h.inChanges.clear();
    h.outChanges.clear();
    for (const ParamPoint& p : points) {
        int32 qi = 0, pi = 0;
        // Points of the same id gather in one queue, which addPoint keeps in order, so they may
        // come unsorted. The two indices are required by the interface and not used here.
        h.inChanges.addParameterData(p.id, qi)->addPoint(p.offset, p.value, pi);
    }
    h.inEvents.events = events;
    // A stable sort keeps events at the same offset in the order given: a note-off followed by a
    // note-on for the same key at frame 64 must not change places.
    std::stable_sort(h.inEvents.events.begin(), h.inEvents.events.end(),
                     [](const Event& a, const Event& b) { return a.sampleOffset < b.sampleOffset; });
    // The room for collected output is made here, before the processor is called; processAgain()
    // adds no more points than fit in it.
    h.outputPoints.reserve(256);
    return processAgain(in, out, frames);
}

const std::vector<Event>& Vst3Instance::outputEvents() const {
    return host_->outEvents.events;
}

// Runs a block with the input lists as the last process() left them, so the same points and events
// are sent again. Only the outputs are cleared.
bool Vst3Instance::processAgain(const float* const in[2], float* const out[2], int frames) {
    HostSide& h = *host_;
    h.outChanges.clear();
    h.outEvents.events.clear();
    // The interface takes pointers to writable samples for inputs too, hence the cast; a plug-in
    // is not meant to write to them unless the buffers are shared.
    float* inChannels[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
    float* outChannels[2] = {out[0], out[1]};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inChannels;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outChannels;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &h.inChanges;
    data.outputParameterChanges = &h.outChanges;
    data.inputEvents = &h.inEvents;
    data.outputEvents = &h.outEvents;
    const bool ok = processor_->process(data) == kResultOk;
    h.outputPoints.clear();
    // Flattens the queues into one list, parameter by parameter in the order the plug-in first
    // used them, so offsets rise within a parameter but not over the whole list. Points beyond the
    // reserved room are dropped rather than allocated for.
    for (int32 q = 0; q < h.outChanges.used; ++q) {
        for (const auto& p : h.outChanges.queues[q]->points) {
            if (h.outputPoints.size() < h.outputPoints.capacity()) {
                h.outputPoints.push_back({h.outChanges.queues[q]->id, p.first, p.second});
            }
        }
    }
    return ok;
}

// Cuts the input into blocks and gives each its own share of points and events, with absolute
// times made relative to the block. The length comes from the left channel, and the right one must
// be at least as long.
bool Vst3Instance::render(const std::vector<float> in[2], std::vector<float> out[2], int block,
                          const std::vector<ParamPoint>& points, const std::vector<Event>& events) {
    const long total = static_cast<long>(in[0].size());
    // Silence is filled in first, so after a failed block the rest of the output is zeros.
    out[0].assign(total, 0.0f);
    out[1].assign(total, 0.0f);
    for (long start = 0; start < total; start += block) {
        // The last block may be short: 1200 frames in blocks of 512 end with one of 176.
        const int n = static_cast<int>(std::min<long>(block, total - start));
        std::vector<ParamPoint> p;
        for (const ParamPoint& q : points) {
            // The range is half open, so a point falls into one block only: with blocks of 512,
            // one at 1000 goes to the second block at 1000 - 512 = 488. Points at or past the end
            // of the input are not sent.
            if (q.offset >= start && q.offset < start + n) {
                p.push_back({q.id, static_cast<int32>(q.offset - start), q.value});
            }
        }
        std::vector<Event> e;
        for (const Event& q : events) {
            if (q.sampleOffset >= start && q.sampleOffset < start + n) {
                e.push_back(q);
                e.back().sampleOffset = static_cast<int32>(q.sampleOffset - start);
            }
        }
        const float* i[2] = {in[0].data() + start, in[1].data() + start};
        float* o[2] = {out[0].data() + start, out[1].data() + start};
        if (!process(i, o, n, p, e)) {
            return false;
        }
    }
    return true;
}

bool Vst3Instance::saveComponentState(std::vector<unsigned char>& bytes) {
    MemoryStream s;
    // On failure the caller's bytes are left as they were.
    if (component_->getState(&s) != kResultOk) {
        return false;
    }
    bytes = s.bytes();
    return true;
}

bool Vst3Instance::saveControllerState(std::vector<unsigned char>& bytes) {
    MemoryStream s;
    if (controller_->getState(&s) != kResultOk) {
        return false;
    }
    bytes = s.bytes();
    return true;
}

tresult Vst3Instance::loadComponentState(const std::vector<unsigned char>& bytes) {
    MemoryStream s(bytes);
    const tresult r = component_->setState(&s);
    // The controller follows only if the component took the state; otherwise the two would show
    // different settings.
    if (r == kResultOk) {
        // A new stream, because the component has moved the position of the first one by reading.
        MemoryStream again(bytes);
        controller_->setComponentState(&again);
    }
    return r;
}

// This is the controller's own state, such as settings of the editor, and not the component's,
// which reaches it through setComponentState.
tresult Vst3Instance::loadControllerState(const std::vector<unsigned char>& bytes) {
    MemoryStream s(bytes);
    return controller_->setState(&s);
}

// Takes the position in the controller's list, not the ParamID; a position it refuses gives an
// empty string.
std::string Vst3Instance::parameterTitle(int index) {
    ParameterInfo info{};
    if (controller_->getParameterInfo(index, info) != kResultOk) {
        return std::string();
    }
    return toUtf8(info.title, 128);
}

// Goes by ParamID and a normalised value, and asks only for the text, so the parameter itself is
// not set.
std::string Vst3Instance::parameterText(ParamID id, ParamValue normalized) {
    String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) {
        return std::string();
    }
    return toUtf8(text, 128);
}

const std::vector<EditRecord>& Vst3Instance::edits() const {
    return host_->handler.edits;
}
void Vst3Instance::clearEdits() {
    host_->handler.edits.clear();
}
const std::vector<ParamPoint>& Vst3Instance::outputChanges() const {
    return host_->outputPoints;
}

// --- Vst3Frame

tresult Vst3Frame::queryInterface(const TUID interfaceId, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    // The frame has two interface bases at different addresses, so each answer needs its own cast.
    // FUnknown is answered through IPlugFrame each time, which gives the object one identity.
    if (sameUid(interfaceId, FUnknown::iid) || sameUid(interfaceId, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
    } else if (sameUid(interfaceId, IRunLoop::iid)) {
        *obj = static_cast<IRunLoop*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

// Counts the request and agrees; the view is not told of a new size in return.
tresult Vst3Frame::resizeView(IPlugView*, ViewRect*) {
    ++resizes_;
    return kResultOk;
}

tresult Vst3Frame::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    handlers_.emplace_back(handler, fd);
    return kResultOk;
}

// Removes the handler with all its descriptors, as one handler may be registered for several; it
// is an error if there was none.
tresult Vst3Frame::unregisterEventHandler(IEventHandler* handler) {
    auto at =
        std::remove_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handler; });
    const bool found = at != handlers_.end();
    handlers_.erase(at, handlers_.end());
    return found ? kResultOk : kInvalidArgument;
}

// The interval is ignored, since timers here fire only when a test calls fireTimers().
tresult Vst3Frame::registerTimer(ITimerHandler* handler, TimerInterval) {
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    timers_.push_back(handler);
    return kResultOk;
}

// Takes away one registration only, so a handler registered twice still has one left.
tresult Vst3Frame::unregisterTimer(ITimerHandler* handler) {
    auto at = std::find(timers_.begin(), timers_.end(), handler);
    if (at == timers_.end()) {
        return kInvalidArgument;
    }
    timers_.erase(at);
    return kResultOk;
}

void Vst3Frame::fireTimers() {
    // The loop goes over a copy, since a handler may register or unregister timers while it runs,
    // which would invalidate the iterators. A timer added meanwhile waits for the next call.
    const auto due = timers_;
    for (ITimerHandler* t : due) {
        t->onTimer();
    }
    // Copied after the timers have run, so their changes to the handlers count. Every descriptor
    // is reported as ready without being polled, so a handler may find nothing to read.
    const auto fds = handlers_;
    for (const auto& h : fds) {
        h.first->onFDIsSet(h.second);
    }
}

Event noteOn(int frame, int channel, int pitch, float velocity) {
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = frame;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.velocity = velocity;
    // The id -1 says that the note has none, so its note-off is matched by channel and pitch.
    e.noteOn.noteId = -1;
    return e;
}

// The release velocity stays 0 from the zeroed event; channel and pitch must equal those of the
// note-on to be ended.
Event noteOff(int frame, int channel, int pitch) {
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = frame;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.noteId = -1;
    return e;
}

} // namespace tolvane::test
