/*
 * Runs one plug-in instance from two threads at once, with control over whether they share a core.
 * ThreadHost opens the instance and feeds it blocks; runTogether and runTrial start an audio
 * thread around the caller's functions, place both threads through Pinning, and join before they
 * return. The two sides meet through atomics alone and nothing here locks the effect, so its calls
 * really do overlap. ParentWindow can supply an X window for the editor and tone supplies input
 * samples.
 */
#include "ThreadHost.h"

#include <pthread.h>
#include <sched.h>

#if TOLVANE_THREADS_X11
#include <X11/Xlib.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace tolvane::threads {

namespace {

// Answers from any thread at once: a version, nothing else.
VstIntPtr TOLVANE_VSTCALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Pid 0 means the calling thread's own mask, so a call made while that thread is pinned lists a
// single core. A failed query gives an empty list.
std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) {
                cpus.push_back(c);
            }
        }
    }
    return cpus;
}

void pin(pthread_t thread, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(thread, sizeof set, &set);
}

// Pins the calling thread and the audio thread for one run and gives the calling thread its cores back.
class Pinning {
public:
    // The order matters: the allowed cores are read and the old mask saved before pin() narrows
    // this thread. A thread started afterwards inherits the narrowed mask, which is why pinAudio()
    // must move it for two cores.
    explicit Pinning(Cores cores) : cpus(allowedCpus()) {
        CPU_ZERO(&saved);
        pthread_getaffinity_np(pthread_self(), sizeof saved, &saved);
        if (!cpus.empty()) {
            pin(pthread_self(), cpus[0]);
        }
        // With cores {2, 3}, `one` gives 2 and `two` gives 3. With {2} alone, `two` falls back to
        // 2, so callers that need real parallelism ask twoCoresAvailable() first. -1 makes
        // pinAudio() do nothing.
        audioCpu = cores == Cores::two && cpus.size() > 1 ? cpus[1] : (cpus.empty() ? -1 : cpus[0]);
    }
    ~Pinning() { pthread_setaffinity_np(pthread_self(), sizeof saved, &saved); }
    void pinAudio(std::thread& audio) const {
        if (audioCpu >= 0) {
            pin(audio.native_handle(), audioCpu);
        }
    }

private:
    std::vector<int> cpus;
    cpu_set_t saved;
    int audioCpu = -1;
};

} // namespace

std::string pluginPath() {
    // A variable that is set but empty counts as unset.
    const char* path = std::getenv("TOLVANE_THREADS_PLUGIN");
    return path != nullptr && *path ? path : TOLVANE_PLUGIN_PATH;
}

const hardening::PluginModule& sharedModule() {
    // Built on the first call, so the environment is read once and later changes to it have no
    // effect.
    static const hardening::PluginModule module(pluginPath());
    return module;
}

const char* coresName(Cores cores) {
    return cores == Cores::one ? "OneCore" : "TwoCores";
}

bool twoCoresAvailable() {
    return allowedCpus().size() > 1;
}

// A missing entry point or a null effect leaves `effect` null. The other members use it unchecked,
// so callers test loaded() first. Sample rate and block size are sent before the plug-in is
// switched on.
ThreadHost::ThreadHost(const hardening::PluginModule& module, int blockSize)
    : size(blockSize), outLeft(static_cast<std::size_t>(blockSize)),
      outRight(static_cast<std::size_t>(blockSize)) {
    if (module.entry() == nullptr) {
        return;
    }
    effect = module.entry()(hostCallback);
    if (effect == nullptr) {
        return;
    }
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

ThreadHost::~ThreadHost() {
    if (effect != nullptr) {
        // Sent whether or not an editor was opened, and before processing is switched off and the
        // instance closed.
        dispatch(effEditClose);
        dispatch(effMainsChanged, 0, 0);
        dispatch(effClose);
    }
}

VstIntPtr ThreadHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void ThreadHost::block(const std::vector<float>& input, const std::vector<Midi>& midi) {
    // Input longer than the block is cut; shorter input renders fewer samples. With size 64 and 40
    // samples in, the last 24 output samples keep what an earlier block left there.
    const int n = static_cast<int>(input.size()) < size ? static_cast<int>(input.size()) : size;
    if (!midi.empty()) {
        // The list as hosts lay it out: a count, a reserved word, then numEvents pointers.
        const std::size_t bytes = sizeof(VstEvents) + sizeof(VstEvent*) * midi.size();
        // Both arrays must live until processReplacing returns, as the plug-in may keep the
        // pointers that long. The bytes start zeroed, so the reserved word needs no assignment.
        auto list = std::make_unique<unsigned char[]>(bytes);
        auto events = std::make_unique<VstMidiEvent[]>(midi.size());
        auto* header = reinterpret_cast<VstEvents*>(list.get());
        header->numEvents = static_cast<VstInt32>(midi.size());
        VstEvent** slots = header->events;
        for (std::size_t i = 0; i < midi.size(); ++i) {
            VstMidiEvent& e = events[i];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = midi[i].offset;
            e.midiData[0] = static_cast<char>(midi[i].status);
            e.midiData[1] = static_cast<char>(midi[i].d1);
            e.midiData[2] = static_cast<char>(midi[i].d2);
            slots[i] = reinterpret_cast<VstEvent*>(&e);
        }
        dispatch(effProcessEvents, 0, 0, header);
        float* in[2] = {const_cast<float*>(input.data()), const_cast<float*>(input.data())};
        float* out[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, in, out, n);
        // The host's block is over: its list is no longer the plug-in's to read.
        std::memset(events.get(), 0xdd, sizeof(VstMidiEvent) * midi.size());
        std::memset(list.get(), 0xdd, bytes);
        return;
    }
    float* in[2] = {const_cast<float*>(input.data()), const_cast<float*>(input.data())};
    float* out[2] = {outLeft.data(), outRight.data()};
    effect->processReplacing(effect, in, out, n);
}

// Checks the whole buffer, including the tail a short block did not write, so a NaN left there
// earlier still counts.
bool ThreadHost::outputFinite() const {
    for (std::size_t i = 0; i < outLeft.size(); ++i) {
        if (!std::isfinite(outLeft[i]) || !std::isfinite(outRight[i])) {
            return false;
        }
    }
    return true;
}

long runTogether(Cores cores, std::chrono::milliseconds duration, const std::function<void()>& ui,
                 const std::function<void()>& audio) {
    Pinning pinning(cores);
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    // The lambda holds references to locals of this call, so the join must come before the return.
    // It also makes the count final, with the last round included.
    std::thread audioThread([&] {
        while (!stop.load()) {
            audio();
            rounds.fetch_add(1);
        }
    });
    pinning.pinAudio(audioThread);
    const auto end = std::chrono::steady_clock::now() + duration;
    // The deadline is checked between calls, so a slow ui() overruns it and a zero duration may
    // never call it.
    while (std::chrono::steady_clock::now() < end) {
        ui();
    }
    stop.store(true);
    audioThread.join();
    return rounds.load();
}

void runTrial(Cores cores, const std::function<void()>& ui, const std::function<void()>& audio,
              int afterRounds) {
    Pinning pinning(cores);
    std::atomic<bool> uiDone{false};
    std::atomic<bool> started{false};
    std::thread audioThread([&] {
        int after = 0;
        for (;;) {
            audio();
            started.store(true);
            // Counting starts once uiDone is seen, and the round then in progress counts as the
            // first. Values of 0 and 1 both stop there; 3 takes two more rounds.
            if (uiDone.load() && ++after >= afterRounds) {
                break;
            }
        }
    });
    pinning.pinAudio(audioThread);
    // Waits for one full audio round, so ui() meets a running audio side and not a starting
    // thread. On a shared core the yield lets that round happen.
    while (!started.load()) {
        std::this_thread::yield();
    }
    ui();
    uiDone.store(true);
    audioThread.join();
}

ParentWindow::ParentWindow() {
    const char* wanted = std::getenv("TOLVANE_THREADS_REAL_WINDOW");
    // Records the wish even if no window follows: wanted() true with a null handle() means the
    // display could not be opened or X11 is not built in.
    real = wanted != nullptr && std::strcmp(wanted, "1") == 0;
#if TOLVANE_THREADS_X11
    if (!real) {
        return;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return;
    }
    const int screen = DefaultScreen(d);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 564, 556, 0, BlackPixel(d, screen),
                                         BlackPixel(d, screen));
    XMapWindow(d, w);
    // Waits until the server has handled the create and map requests, so the id is valid for
    // another connection too.
    XSync(d, False);
    display = d;
    window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(w));
#endif
}

ParentWindow::~ParentWindow() {
#if TOLVANE_THREADS_X11
    if (display != nullptr) {
        auto* d = static_cast<Display*>(display);
        XDestroyWindow(d, static_cast<Window>(reinterpret_cast<std::uintptr_t>(window)));
        XCloseDisplay(d);
    }
#endif
}

// `phase` counts samples, so blocks of 64 made at 0, 64 and 128 join without a jump. The weights 1
// to 1/6 sum to 2.45, which bounds the output at 1.225 times `level`. At 44100 Hz the sixth
// harmonic folds back once `hz` passes 3675.
std::vector<float> tone(double hz, int count, double sampleRate, double level, long phase) {
    std::vector<float> x(static_cast<std::size_t>(count));
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(phase + i);
        double s = 0.0;
        for (int k = 1; k <= 6; ++k) {
            s += std::sin(w * k * t) / k;
        }
        x[static_cast<std::size_t>(i)] = static_cast<float>(level * 0.5 * s);
    }
    return x;
}

} // namespace tolvane::threads
