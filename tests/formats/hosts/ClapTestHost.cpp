/*
 * Plays the CLAP host in tests: ClapModule opens a library and gets its factory, and ClapInstance
 * creates one plug-in from it, gives it a host record and drives it. Audio blocks run on a worker
 * thread; creation, activation, state and idle run on the caller's thread, which the instance
 * takes as the main thread when constructed. Events go in through a list that reads a vector and
 * come back through one that appends to outEvents_. Extension calls are counted, and several are
 * recorded as violations when made off the main thread. Activate before processing, and destroy
 * instances before their module.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>

namespace tolvane::test {

using namespace clap;

namespace {

// The size is that of the whole event struct, not of this header alone, because a receiver checks
// it before casting to the full type.
clap_event_header_t header(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return clap_event_header_t{size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

// What a plug-in reads its events from. CLAP hands the callbacks only the list, so list.ctx must
// point back to this struct, which therefore has to stay where it is during the call. The events
// are borrowed, not copied.
struct InputList {
    clap_input_events_t list;
    const std::vector<ClapEvent>* events;
    std::uint32_t claimed; // the size told, 0: the true one
    std::uint64_t* reads;
};

std::uint32_t TOLVANE_CLAP_CALL inputSize(const clap_input_events_t* list) {
    const auto* in = static_cast<const InputList*>(list->ctx);
    return in->claimed != 0 ? in->claimed : static_cast<std::uint32_t>(in->events->size());
}

// Past the true events (for a size that lies), no event.
const clap_event_header_t* TOLVANE_CLAP_CALL inputGet(const clap_input_events_t* list, std::uint32_t index) {
    const auto* in = static_cast<const InputList*>(list->ctx);
    // Counted even past the true end, so a test can see how far a plug-in walks when the size it
    // was told is false.
    ++*in->reads;
    return index < in->events->size() ? &(*in->events)[index].header : nullptr;
}

// Collects what the plug-in sends; list.ctx points back to this struct as in InputList.
struct OutputList {
    clap_output_events_t list;
    std::vector<ClapOutEvent>* events;
};

bool TOLVANE_CLAP_CALL outputPush(const clap_output_events_t* list, const clap_event_header_t* e) {
    auto* out = static_cast<const OutputList*>(list->ctx)->events;
    // The vector's reserved capacity is the queue's bound, so a push never reallocates on the
    // audio thread. Null events and those of other event spaces are refused as well.
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || out->size() == out->capacity()) {
        return false; // a full queue, as hosts' queues fill
    }
    // The size is checked before each cast, so a header that claims less than its type needs is
    // never read beyond its end.
    if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        out->push_back({e->type, e->time, v->param_id, v->value});
    } else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               e->size >= sizeof(clap_event_param_gesture_t)) {
        out->push_back(
            {e->type, e->time, reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id, 0});
    } else if (e->type == CLAP_EVENT_MIDI && e->size >= sizeof(clap_event_midi_t)) {
        const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
        // For MIDI the port index takes the place that holds the parameter id in the other events.
        out->push_back({e->type, e->time, m->port_index, 0, {m->data[0], m->data[1], m->data[2]}});
    }
    // Other core event types, and events too short for their type, are accepted but not recorded.
    return true;
}

} // namespace

ClapEvent clapNoteOn(std::uint32_t time, int channel, int key, double velocity, int port) {
    ClapEvent e{};
    // The -1 is the note id, which in CLAP means that none is given; notes are matched by port,
    // channel and key.
    e.note = clap_event_note_t{header(sizeof(clap_event_note_t), time, CLAP_EVENT_NOTE_ON),
                               -1,
                               static_cast<std::int16_t>(port),
                               static_cast<std::int16_t>(channel),
                               static_cast<std::int16_t>(key),
                               velocity};
    return e;
}

ClapEvent clapNoteOff(std::uint32_t time, int channel, int key, int port) {
    ClapEvent e = clapNoteOn(time, channel, key, 0.0, port);
    // Note-on and note-off share one struct, so changing the type in the header is enough.
    e.header.type = CLAP_EVENT_NOTE_OFF;
    return e;
}

ClapEvent clapMidi(std::uint32_t time, unsigned char status, unsigned char data1, unsigned char data2,
                   int port) {
    ClapEvent e{};
    e.midi.header = header(sizeof(clap_event_midi_t), time, CLAP_EVENT_MIDI);
    e.midi.port_index = static_cast<std::uint16_t>(port);
    e.midi.data[0] = status;
    e.midi.data[1] = data1;
    e.midi.data[2] = data2;
    return e;
}

// The value is in the parameter's own range, not normalized to 0..1. The null is the cookie, and
// the four -1 stand for note id, port, channel and key, so the event addresses the parameter as a
// whole and not a single voice.
ClapEvent clapParam(std::uint32_t time, clap_id id, double plainValue) {
    ClapEvent e{};
    e.param = clap_event_param_value_t{header(sizeof(clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE),
                                       id,
                                       nullptr,
                                       -1,
                                       -1,
                                       -1,
                                       -1,
                                       plainValue};
    return e;
}

// --- ClapModule

std::unique_ptr<ClapModule> ClapModule::load(const std::string& path, std::string& error) {
    std::unique_ptr<ClapModule> m(new ClapModule);
    m->handle_ = openLibrary(path, error);
    if (m->handle_ == nullptr) {
        return nullptr;
    }
    m->entry_ = static_cast<const clap_plugin_entry_t*>(librarySymbol(m->handle_, "clap_entry"));
    if (m->entry_ == nullptr || !clapVersionIsCompatible(m->entry_->clap_version)) {
        error = path + " has no compatible clap_entry";
        return nullptr;
    }
    if (!m->entry_->init(path.c_str())) {
        // Cleared so that the destructor does not call deinit after a refused init; it still
        // closes the library.
        m->entry_ = nullptr;
        error = "clap_entry.init refused";
        return nullptr;
    }
    m->factory_ = static_cast<const clap_plugin_factory_t*>(m->entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // init has succeeded by now, so leaving here makes the destructor call deinit and then close
    // the library.
    if (m->factory_ == nullptr) {
        error = "no plug-in factory";
        return nullptr;
    }
    return m;
}

ClapModule::~ClapModule() {
    if (entry_ != nullptr) {
        // deinit is code inside the library, so it must run before the library is closed.
        entry_->deinit();
    }
    if (handle_ != nullptr) {
        closeLibrary(handle_);
    }
}

// The descriptors belong to the library, so the pointers must not be used once this module is
// destroyed.
std::vector<const clap_plugin_descriptor_t*> ClapModule::descriptors() const {
    std::vector<const clap_plugin_descriptor_t*> out;
    for (std::uint32_t i = 0; i < factory_->get_plugin_count(factory_); ++i) {
        out.push_back(factory_->get_plugin_descriptor(factory_, i));
    }
    return out;
}

void* ClapModule::symbol(const char* name) const {
    return librarySymbol(handle_, name);
}

// --- ClapInstance: the host record and its extensions

ClapInstance& ClapInstance::self(const clap_host_t* host) {
    // The callbacks are plain function pointers without captures; host_data, set to this in the
    // constructor, is their only way back to the instance.
    return *static_cast<ClapInstance*>(host->host_data);
}

// Tells whether the caller is on the main thread and, if not, notes the call by name. The lock is
// needed because a wrong call can come from whichever thread the plug-in uses. Callers with an
// effect leave it out on false.
bool ClapInstance::onMainThread(const char* call) {
    if (currentThread() == mainThread_) {
        return true;
    }
    HostLock::Held held(lock_);
    violations_.push_back(std::string(call) + " called off the main thread");
    return false;
}

const void* ClapInstance::hostExtension(const clap_host_t* host, const char* id) {
    // The tables are static and shared by all instances, so their functions find the instance
    // through the host pointer on each call.
    static const clap_host_params_t params{
        [](const clap_host_t* h, std::uint32_t flags) {
            // The thread is tested first, so a call from the wrong thread is recorded whatever its
            // flags are; only rescans of values are counted.
            if (self(h).onMainThread("params.rescan") && (flags & CLAP_PARAM_RESCAN_VALUES) != 0) {
                ++self(h).valueRescans_;
            }
        },
        [](const clap_host_t* h, clap_id, std::uint32_t) { self(h).onMainThread("params.clear"); },
        [](const clap_host_t* h) { ++self(h).flushRequests_; }, // any thread
    };
    static const clap_host_state_t state{[](const clap_host_t* h) {
        if (self(h).onMainThread("state.mark_dirty")) {
            ++self(h).dirtyMarks_;
        }
    }};
    static const clap_host_latency_t latency{
        [](const clap_host_t* h) { self(h).onMainThread("latency.changed"); }};
    // Resize, show and hide requests are granted and counted, but no window changes. They are not
    // checked for their thread, as CLAP lets them come from any.
    static const clap_host_gui_t gui{
        [](const clap_host_t* h) { self(h).onMainThread("gui.resize_hints_changed"); },
        [](const clap_host_t* h, std::uint32_t, std::uint32_t) {
            ++self(h).gui_.resize;
            return true;
        },
        [](const clap_host_t* h) {
            ++self(h).gui_.show;
            return true;
        },
        [](const clap_host_t* h) {
            ++self(h).gui_.hide;
            return true;
        },
        [](const clap_host_t* h, bool) { ++self(h).gui_.closed; },
    };
    static const clap_host_timer_support_t timers{
        [](const clap_host_t* h, std::uint32_t period, clap_id* timer) {
            ClapInstance& in = self(h);
            if (!in.onMainThread("timer_support.register_timer") || timer == nullptr) {
                return false;
            }
            *timer = in.nextTimer_++;
            // The period is only stored: idle() fires the timers, not a clock.
            in.timers_.emplace_back(*timer, period);
            return true;
        },
        [](const clap_host_t* h, clap_id timer) {
            ClapInstance& in = self(h);
            if (!in.onMainThread("timer_support.unregister_timer")) {
                return false;
            }
            auto at = std::find_if(in.timers_.begin(), in.timers_.end(),
                                   [&](const auto& t) { return t.first == timer; });
            // An id that was never registered, or is already unregistered, is answered with false.
            if (at == in.timers_.end()) {
                return false;
            }
            in.timers_.erase(at);
            return true;
        },
    };
    static const clap_host_thread_check_t threads{
        [](const clap_host_t* h) { return currentThread() == self(h).mainThread_; },
        [](const clap_host_t* h) { return currentThread() == self(h).audio_->id(); },
    };
    if (id == nullptr) {
        return nullptr;
    }
    // Compared by content, since the plug-in's copy of an id string lies at another address than
    // the host's.
    const std::string name(id);
    if (name == CLAP_EXT_PARAMS) return &params;
    if (name == CLAP_EXT_STATE) return &state;
    if (name == CLAP_EXT_LATENCY) return &latency;
    if (name == CLAP_EXT_GUI) return &gui;
    // Without offerTimers_ the plug-in meets a host that lacks timers and must manage without
    // them.
    if (name == CLAP_EXT_TIMER_SUPPORT) return self(host).offerTimers_ ? &timers : nullptr;
    if (name == CLAP_EXT_THREAD_CHECK) return &threads;
    return nullptr;
}

// The constructing thread becomes the main thread, so create and later main-thread calls must come
// from the same one.
ClapInstance::ClapInstance() : mainThread_(currentThread()), audio_(new WorkerThread) {
    // Sets the bound at which outputPush starts to refuse events.
    outEvents_.reserve(4096);
    host_.clap_version = kClapVersion;
    host_.host_data = this;
    host_.name = "Tolvane CLAP test host";
    host_.vendor = "Tolvane tests";
    host_.url = "";
    host_.version = "1.0.0";
    host_.get_extension = hostExtension;
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    // May be called from any thread, so it only sets a flag under the lock; idle() makes the
    // actual call on the main thread.
    host_.request_callback = [](const clap_host_t* h) {
        HostLock::Held held(self(h).lock_);
        self(h).callbackRequested_ = true;
    };
}

// The work passed in captures its caller's locals by reference, so run must not return before the
// work is done.
void ClapInstance::onAudioThread(const std::function<void()>& work) {
    audio_->run(work);
}

std::unique_ptr<ClapInstance> ClapInstance::create(ClapModule& module, const std::string& id,
                                                   std::string& error, bool offerTimers) {
    std::unique_ptr<ClapInstance> in(new ClapInstance);
    // Set before the plug-in exists, because it may ask for host extensions as early as its init.
    in->offerTimers_ = offerTimers;
    in->plugin_ = module.factory()->create_plugin(module.factory(), &in->host_, id.c_str());
    if (in->plugin_ == nullptr) {
        error = "create_plugin gave nothing for " + id;
        return nullptr;
    }
    if (!in->plugin_->init(in->plugin_)) {
        error = "init failed";
        in->plugin_->destroy(in->plugin_);
        // Already destroyed, so the destructor must not destroy it again.
        in->plugin_ = nullptr;
        return nullptr;
    }
    // CLAP allows a plug-in's extensions to be queried only once init has succeeded. The result
    // may be null, so each use of params_ tests it.
    in->params_ = in->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    return in;
}

ClapInstance::~ClapInstance() {
    if (plugin_ != nullptr) {
        // CLAP wants a plug-in stopped and deactivated before it is destroyed.
        deactivate();
        plugin_->destroy(plugin_);
    }
}

bool ClapInstance::activate(double rate, std::uint32_t maxBlock) {
    // The smallest block is 1 because render's last block can be of any length; process must not
    // be given more than maxBlock frames.
    if (!plugin_->activate(plugin_, rate, 1, maxBlock)) {
        return false;
    }
    active_ = true;
    return true;
}

void ClapInstance::deactivate() {
    // Makes a second call harmless, such as the destructor's after a test has deactivated the
    // plug-in itself.
    if (!active_) {
        return;
    }
    if (processing_) {
        // stop_processing belongs to the audio thread, while the deactivate that follows belongs
        // to the main thread.
        onAudioThread([this] { plugin_->stop_processing(plugin_); });
        processing_ = false;
    }
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::process(const float* const in[2], float* const out[2], std::uint32_t frames,
                           const std::vector<ClapEvent>& events) {
    if (!active_) {
        return false;
    }
    bool ok = true;
    onAudioThread([&] {
        // start_processing also belongs to the audio thread, so it waits for the first block; once
        // it succeeds, processing_ keeps it from being repeated until deactivate.
        if (!processing_) {
            processing_ = plugin_->start_processing(plugin_);
        }
        ok = processHere(in, out, frames, events);
    });
    return ok;
}

bool ClapInstance::processHere(const float* const in[2], float* const out[2], std::uint32_t frames,
                               const std::vector<ClapEvent>& events) {
    bool ok = false;
    {
        // CLAP's buffer struct has no const form, so the cast is needed for inputs; the plug-in is
        // expected only to read them.
        float* inChannels[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
        float* outChannels[2] = {out[0], out[1]};
        clap_audio_buffer_t inBuffer{inChannels, nullptr, 2, 0, 0};
        clap_audio_buffer_t outBuffer{outChannels, nullptr, 2, 0, 0};
        InputList inList{{nullptr, inputSize, inputGet}, &events, claimedEvents_, &eventsRead_};
        // Set after construction, because the context is the struct's own address.
        inList.list.ctx = &inList;
        OutputList outList{{nullptr, outputPush}, &outEvents_};
        outList.list.ctx = &outList;
        clap_process_t p{};
        // -1 tells the plug-in that no steady time is available.
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &inBuffer;
        p.audio_outputs = &outBuffer;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = &inList.list;
        p.out_events = &outList.list;
        // Statuses such as sleep or tail count as success; only an error fails the block.
        ok = plugin_->process(plugin_, &p) != CLAP_PROCESS_ERROR;
    }
    return ok;
}

// Renders the whole input in blocks, with event times counted from its start. The block size must
// be above 0 and within the activated maximum. After a failed block the rest of the output stays
// silent.
bool ClapInstance::render(const std::vector<float> in[2], std::vector<float> out[2], std::uint32_t block,
                          const std::vector<ClapEvent>& events) {
    const std::size_t total = in[0].size();
    out[0].assign(total, 0.0f);
    out[1].assign(total, 0.0f);
    std::vector<ClapEvent> sorted = events;
    // Stable, so events at the same frame keep the order given, such as a note-off before a new
    // note-on.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ClapEvent& a, const ClapEvent& b) { return a.header.time < b.header.time; });
    std::size_t next = 0;
    for (std::size_t start = 0; start < total; start += block) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(block, total - start));
        std::vector<ClapEvent> now;
        // Takes the events that fall in this block and makes their times relative to it: with
        // blocks of 128, an event at 300 goes to the block starting at 256, with time 44. Events
        // at or after the input's end are never sent.
        while (next < sorted.size() && sorted[next].header.time < start + n) {
            now.push_back(sorted[next++]);
            now.back().header.time -=
                static_cast<std::uint32_t>(std::min<std::size_t>(start, now.back().header.time));
        }
        const float* i[2] = {in[0].data() + start, in[1].data() + start};
        float* o[2] = {out[0].data() + start, out[1].data() + start};
        if (!process(i, o, n, now)) {
            return false;
        }
    }
    return true;
}

// Passes parameter events without audio, on the caller's thread. CLAP puts flush on the main
// thread only while the plug-in is inactive, so call it outside activation.
void ClapInstance::flush(const std::vector<ClapEvent>& events) {
    if (params_ == nullptr) {
        return;
    }
    InputList inList{{nullptr, inputSize, inputGet}, &events, claimedEvents_, &eventsRead_};
    inList.list.ctx = &inList;
    OutputList outList{{nullptr, outputPush}, &outEvents_};
    outList.list.ctx = &outList;
    params_->flush(plugin_, &inList.list, &outList.list);
}

void ClapInstance::idle() {
    bool call = false;
    {
        HostLock::Held held(lock_);
        // The flag is cleared before the call and the lock released, so a plug-in that requests
        // another callback from on_main_thread can take the lock, and its request waits for the
        // next idle.
        std::swap(call, callbackRequested_);
    }
    if (call) {
        plugin_->on_main_thread(plugin_);
    }
    if (const auto* t = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)) {
        // A copy, because on_timer may register or unregister timers and so change timers_ during
        // the loop. Each idle fires every timer once, whatever its period.
        const auto due = timers_;
        for (const auto& timer : due) {
            t->on_timer(plugin_, timer.first);
        }
    }
}

std::string ClapInstance::paramName(std::uint32_t index) {
    clap_param_info_t info{};
    if (params_ == nullptr || !params_->get_info(plugin_, index, &info)) {
        return std::string();
    }
    // Bounded by the array's size, in case the plug-in filled it without a terminating zero.
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

bool ClapInstance::paramValue(clap_id id, double& value) {
    return params_ != nullptr && params_->get_value(plugin_, id, &value);
}

std::string ClapInstance::valueText(clap_id id, double value) {
    char text[CLAP_NAME_SIZE];
    if (params_ == nullptr || !params_->value_to_text(plugin_, id, value, text, sizeof text)) {
        return std::string();
    }
    return std::string(text, strnlen(text, sizeof text));
}

bool ClapInstance::saveState(std::vector<unsigned char>& bytes) {
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr) {
        return false;
    }
    bytes.clear();
    clap_ostream_t stream{
        &bytes, [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
            auto* out = static_cast<std::vector<unsigned char>*>(s->ctx);
            const auto* b = static_cast<const unsigned char*>(buffer);
            // Each write is appended and accepted whole, so a plug-in may save in as many pieces
            // as it likes.
            out->insert(out->end(), b, b + size);
            return static_cast<std::int64_t>(size);
        }};
    return state->save(plugin_, &stream);
}

bool ClapInstance::loadState(const std::vector<unsigned char>& bytes, std::size_t chunk) {
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr) {
        return false;
    }
    struct Reader {
        const std::vector<unsigned char>* bytes;
        // The most bytes a single read returns. It is at least 1, since a read of 0 means the end
        // of the stream. With 10 bytes and a chunk of 4, reads return 4, 4, 2 and then 0, so the
        // plug-in has to keep reading after a short read.
        std::size_t at, chunk;
    } reader{&bytes, 0, std::max<std::size_t>(chunk, 1)};
    clap_istream_t stream{
        &reader, [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
            auto* r = static_cast<Reader*>(s->ctx);
            const std::size_t n =
                std::min<std::size_t>({static_cast<std::size_t>(size), r->chunk, r->bytes->size() - r->at});
            // At the end nothing is copied, as an empty vector's data() may be null.
            if (n > 0) {
                std::memcpy(buffer, r->bytes->data() + r->at, n);
            }
            r->at += n;
            return static_cast<std::int64_t>(n);
        }};
    return state->load(plugin_, &stream);
}

} // namespace tolvane::test
