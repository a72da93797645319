// A host of two threads, as real hosts are: one plug-in instance loaded through the module's entry
// point, an audio thread running blocks (with MIDI and automation) and the calling thread acting as
// the user-interface thread. Both threads can be pinned to one core or to two.
#pragma once

#include "PluginLoader.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::threads {

// The module under test: TOLVANE_THREADS_PLUGIN when set (another build of the plug-in), else the one
// built with these tests.
std::string pluginPath();
// That module, loaded once for the whole run and kept (the sanitizer names its code only while loaded).
const hardening::PluginModule& sharedModule();

enum class Cores { one, two };
const char* coresName(Cores cores);

// Short MIDI messages with their sample offsets.
struct Midi {
    int offset;
    unsigned char status, d1, d2;
};

class ThreadHost {
public:
    explicit ThreadHost(const hardening::PluginModule& module, int blockSize = 64);
    ~ThreadHost();
    ThreadHost(const ThreadHost&) = delete;
    ThreadHost& operator=(const ThreadHost&) = delete;

    bool loaded() const { return effect != nullptr; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    float getParameter(VstInt32 index) { return effect->getParameter(effect, index); }

    // One audio block of the host: an event list made for this block only (and poisoned and freed right
    // after it, as a host reusing its memory would), then processReplacing on a mono input given to both
    // channels. Output stays in left() and right().
    void block(const std::vector<float>& input, const std::vector<Midi>& midi = {});
    const std::vector<float>& left() const { return outLeft; }
    const std::vector<float>& right() const { return outRight; }
    int blockSize() const { return size; }
    bool outputFinite() const;

    AEffect* effect = nullptr;

private:
    int size;
    std::vector<float> outLeft, outRight;
};

// Runs audio() over and over on a second thread while ui() runs over and over on this one, for the given
// time; then stops the audio thread and waits for it. Answers the number of audio rounds.
long runTogether(Cores cores, std::chrono::milliseconds duration, const std::function<void()>& ui,
                 const std::function<void()>& audio);

// The same, with the user-interface side a single run of ui() (a trial) and the audio side running until
// ui() has returned and `afterRounds` more audio rounds have passed.
void runTrial(Cores cores, const std::function<void()>& ui, const std::function<void()>& audio,
              int afterRounds);

// The window the editor opens in: with TOLVANE_THREADS_REAL_WINDOW=1 a real top-level X window on $DISPLAY
// (under the window manager the test command started), else none (the editor's headless frame).
class ParentWindow {
public:
    ParentWindow();
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    void* handle() const { return window; }
    bool wanted() const { return real; }

private:
    bool real = false;
    void* display = nullptr;
    void* window = nullptr;
};

// False when the machine lets this process use fewer than two cores.
bool twoCoresAvailable();

// A sung-like tone: harmonics falling off as 1/k, at `hz`, `count` samples long starting at `phase`.
std::vector<float> tone(double hz, int count, double sampleRate, double level, long phase = 0);

} // namespace tolvane::threads
