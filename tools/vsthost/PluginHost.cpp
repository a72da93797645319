/*
 * Loads a plug-in library, drives the effect record that its entry point returns, and answers the
 * calls the plug-in makes back. load stores the host's address in the record so that the static
 * hostCallback can find the object and pass the call to answer. start has to come before
 * processBlock, because it sets the sample rate and block size and switches the effect on.
 * processBlock notes where the block lies, and answer uses that to place the events the plug-in
 * sends out. unload takes everything down in reverse order.
 */
#include "PluginHost.h"

#include "MidiScript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tolvane::host {
namespace {

using EntryProc = AEffect*(TOLVANE_VSTCALL*)(audioMasterCallback);

// The effect has no record yet while its entry point runs: its callbacks go to the host being loaded.
PluginHost* loadingHost = nullptr;

void copyBounded(void* ptr, const char* text, size_t capacity) {
    if (!ptr || capacity == 0) {
        return;
    }
    // The capacity includes the final zero: a longer text is cut and still terminated.
    std::snprintf(static_cast<char*>(ptr), capacity, "%s", text);
}

} // namespace

PluginHost::~PluginHost() {
    unload();
}

bool PluginHost::load(const std::string& path, const std::string& entryName, std::string& error) {
    // Whatever was loaded before is closed first, and a later failure in load ends with nothing
    // loaded.
    unload();
    const size_t slash = path.find_last_of("/\\");
    folder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto lookup = [module](const char* name) {
        return reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
#else
    // dlopen searches the system's library folders for a name without a slash, so "./" points it
    // at the current folder. RTLD_NOW makes missing symbols fail here instead of in the middle of
    // processing.
    void* module = dlopen(path.find('/') == std::string::npos ? ("./" + path).c_str() : path.c_str(),
                          RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto lookup = [module](const char* name) { return reinterpret_cast<EntryProc>(dlsym(module, name)); };
#endif
    // Stored before the next step that can fail, so that unload can release the library from there
    // on.
    module_ = module;
    EntryProc entry = nullptr;
    if (entryName.empty()) {
        // Without a given name, "VSTPluginMain" is preferred to "main"; a given name is the only
        // one tried.
        for (const char* name : {"VSTPluginMain", "main"}) {
            if ((entry = lookup(name)) != nullptr) {
                entryUsed_ = name;
                break;
            }
        }
    } else if ((entry = lookup(entryName.c_str())) != nullptr) {
        entryUsed_ = entryName;
    }
    if (!entry) {
        error = path + " exports no entry point " + (entryName.empty() ? "VSTPluginMain or main" : entryName);
        unload();
        return false;
    }
    // This pointer is shared by all hosts, so only one entry point may run at a time. It is
    // cleared straight after the call, and later callbacks find their host through the record.
    loadingHost = this;
    AEffect* effect = entry(&PluginHost::hostCallback);
    loadingHost = nullptr;
    if (!effect) {
        error = path + ": the entry point " + entryUsed_ + " returned no effect";
        unload();
        return false;
    }
    // effect_ is still null here, so the unload below frees the library without sending effClose
    // to a record that was not recognised.
    if (effect->magic != kEffectMagic) {
        error = path + ": the record returned by " + entryUsed_ + " lacks the effect magic";
        unload();
        return false;
    }
    // Must come before effOpen: the plug-in may call back while opening, and loadingHost is
    // already null by then.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    effect_ = effect;
    dispatch(effOpen);
    return true;
}

void PluginHost::unload() {
    if (effect_) {
        if (running_) {
            stop();
        }
        // The effect's code lives in the library, so it must be stopped and closed before the
        // library is released. Clearing effect_ then turns later dispatches into calls that return
        // 0.
        dispatch(effClose);
        effect_ = nullptr;
    }
    if (module_) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(module_));
#else
        dlclose(module_);
#endif
        module_ = nullptr;
    }
    entryUsed_.clear();
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

std::string PluginHost::textRequest(VstInt32 opcode, VstInt32 index) {
    // The zeroed buffer gives an empty string when the plug-in does not answer, and the last byte
    // is forced to zero in case it fills everything.
    char text[512] = {};
    dispatch(opcode, index, 0, text);
    text[sizeof text - 1] = '\0';
    return text;
}

bool PluginHost::programNameIndexed(int index, std::string& name) {
    char text[512] = {};
    const bool ok = dispatch(effGetProgramNameIndexed, index, -1, text) == 1;
    text[sizeof text - 1] = '\0';
    // name is overwritten even when the result is false.
    name = text;
    return ok;
}

bool PluginHost::pinProperties(bool input, int index, VstPinProperties& pin) {
    std::memset(&pin, 0, sizeof pin);
    const bool ok = dispatch(input ? effGetInputProperties : effGetOutputProperties, index, 0, &pin) != 0;
    // The labels come from the plug-in and may lack a final zero, so one is set before anyone
    // reads them as strings.
    pin.label[sizeof pin.label - 1] = '\0';
    pin.shortLabel[sizeof pin.shortLabel - 1] = '\0';
    return ok;
}

void PluginHost::setProgram(int program) {
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, program);
    dispatch(effEndSetProgram);
}

float PluginHost::parameter(int index) {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

void PluginHost::setParameter(int index, float value) {
    if (effect_) {
        effect_->setParameter(effect_, index, value);
    }
}

void PluginHost::start(double sampleRate, int maxBlock) {
    if (running_) {
        stop();
    }
    sampleRate_ = sampleRate;
    blockSize_ = maxBlock;
    // Rate and block size are sent while the effect is switched off; a running one is stopped
    // above for that reason. stop undoes the last two steps in reverse order.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlock);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running_ = true;
}

void PluginHost::stop() {
    if (!running_) {
        return;
    }
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

void PluginHost::processBlock(float** inputs, float** outputs, int frames, const ScheduledMidi* events,
                              int eventCount, long blockStart, bool accumulate) {
    if (!effect_) {
        return;
    }
    if (eventCount > 0) {
        // The records are members and not locals, so the pointers handed over stay valid after the
        // dispatch, while the block is processed. The vector gets its full size here, so the
        // addresses taken in the loop do not move.
        midiEvents_.assign(static_cast<size_t>(eventCount), VstMidiEvent{});
        const size_t headerSize = offsetof(VstEvents, events);
        // The event list ends in an array of pointers whose length varies, so room is made by hand
        // for the header plus one pointer per event, and at least two. Three events on a 64-bit
        // system need 3 * 8 = 24 bytes after the header.
        eventList_.assign(headerSize + sizeof(VstEvent*) * static_cast<size_t>(std::max(eventCount, 2)), 0);
        auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
        list->numEvents = eventCount;
        auto** slots = reinterpret_cast<VstEvent**>(eventList_.data() + headerSize);
        for (int i = 0; i < eventCount; ++i) {
            VstMidiEvent& midi = midiEvents_[static_cast<size_t>(i)];
            midi.type = kVstMidiType;
            midi.byteSize = sizeof(VstMidiEvent);
            // The plug-in counts from the start of the block: frame 1100 in a block that starts at
            // 1024 becomes 76. Callers should pass only events that fall inside the block.
            midi.deltaFrames = static_cast<VstInt32>(events[i].frame - blockStart);
            for (int b = 0; b < 3; ++b) {
                midi.midiData[b] = static_cast<char>(events[i].bytes[b]);
            }
            slots[i] = reinterpret_cast<VstEvent*>(&midi);
        }
        dispatch(effProcessEvents, 0, 0, list);
    }
    for (int c = 0; c < effect_->numOutputs; ++c) {
        // process adds to what the buffers hold, so they must start at zero. outputs needs
        // numOutputs channels of at least frames samples.
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
    }
    // Set before the call below, because the plug-in may send events from inside it and answer
    // checks them against these two values.
    blockStart_ = blockStart;
    blockFrames_ = frames;
    processing_ = true;
    // The adding call is used on request, and also when the effect lacks the replacing flag or the
    // function itself.
    if (accumulate || !(effect_->flags & effFlagsCanReplacing) || !effect_->processReplacing) {
        effect_->process(effect_, inputs, outputs, frames);
    } else {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    processing_ = false;
}

// Reserves the sizes that processBlock computes, so that blocks of up to count events need no
// allocation while audio runs.
void PluginHost::reserveEvents(int count) {
    const size_t n = static_cast<size_t>(std::max(count, 2));
    midiEvents_.reserve(n);
    eventList_.reserve(offsetof(VstEvents, events) + sizeof(VstEvent*) * n);
}

VstIntPtr TOLVANE_VSTCALL PluginHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt) {
    // loadingHost covers calls made before load has stored the address, with a null effect or with
    // a record that is still unmarked.
    PluginHost* host = effect && effect->resvd1 ? reinterpret_cast<PluginHost*>(effect->resvd1) : loadingHost;
    if (!host) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr PluginHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    (void)value;
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (recordAutomation_) {
            automation_.push_back({opcode, index, opt});
        }
        // The return value does not depend on whether the event was recorded.
        return opcode == audioMasterAutomate ? 0 : 1;
    case audioMasterVersion:
        return 2400;
    // Events go to the plug-in whether it asked for them or not.
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize:
        return blockSize_;
    case audioMasterGetCurrentProcessLevel:
        // processing_ is true only around the process call, so a question at any other time gets
        // 1.
        return processing_ ? (offline_ ? 4 : 2) : 1;
    case audioMasterGetVendorString:
        copyBounded(ptr, "Tolvane", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyBounded(ptr, "tolvane-host", kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterCanDo: {
        const char* what = static_cast<const char*>(ptr);
        if (!what) {
            return 0;
        }
        for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "startStopProcess", "supplyIdle"}) {
            if (std::strcmp(what, yes) == 0) {
                return 1;
            }
        }
        if (std::strcmp(what, "sizeWindow") == 0) {
            // The answer depends on whether a resize function was set; names not known here get
            // -1, and a null name gets 0.
            return sizeWindow_ ? 1 : -1;
        }
        return -1;
    }
    case audioMasterProcessEvents:
        if (captureOutput_ && ptr) {
            const auto* list = static_cast<const VstEvents*>(ptr);
            // The pointers are read from the array's offset, as processBlock writes them, because
            // the list may be longer than its declared type.
            const auto* slots = reinterpret_cast<const VstEvent* const*>(static_cast<const char*>(ptr) +
                                                                         offsetof(VstEvents, events));
            for (VstInt32 i = 0; i < list->numEvents; ++i) {
                const VstEvent* e = slots[i];
                // In a block of 512 frames, offsets 0 to 511 pass. Events that are null, not MIDI,
                // outside the block or over the capacity are dropped but counted, and a capacity
                // of 0 means no limit.
                if (!e || e->type != kVstMidiType || e->deltaFrames < 0 || e->deltaFrames >= blockFrames_ ||
                    (outputCapacity_ > 0 && outputEvents_.size() >= outputCapacity_)) {
                    ++refusedOutput_;
                    continue;
                }
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
                ScheduledMidi out;
                // Reverses the step in processBlock: offset 76 in the block at 1024 is frame 1100
                // again.
                out.frame = blockStart_ + midi->deltaFrames;
                for (int b = 0; b < 3; ++b) out.bytes[b] = static_cast<uint8_t>(midi->midiData[b]);
                outputEvents_.push_back(out);
            }
        }
        return 1;
    case audioMasterSizeWindow:
        return sizeWindow_ && sizeWindow_(sizeWindowContext_, index, static_cast<int>(value)) ? 1 : 0;
    case 38:
        return 1; // language: English
    case 41:
        // The plug-in gets a pointer into folder_, so the string must not change while it is
        // loaded; load assigns it only after unload.
        return reinterpret_cast<VstIntPtr>(folder_.c_str()); // the plug-in's folder
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

} // namespace tolvane::host
