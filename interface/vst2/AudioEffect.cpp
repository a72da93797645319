/*
 * Gives a VST2 host a C record of function pointers and turns calls through it into virtual calls
 * on the C++ object that holds the record. Audio and parameter values have entries of their own;
 * other requests arrive at the dispatcher, which sorts them by opcode and checks sizes before
 * narrowing them. Calls the other way go through the host callback given at construction. The
 * effect also owns its editor and mirrors its presence in the record's flags. effClose deletes the
 * object, so nothing may use the record after it.
 */
#include "AudioEffect.h"

#include "AEffEditor.h"

#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

// The record's C entries. A C++ exception must never unwind into the host, so each entry catches all.
VstIntPtr TOLVANE_VSTCALL dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt) {
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    if (effect == nullptr) {
        return 0;
    }
    try {
        if (opcode == effClose) {
            // The host never touches the record again; it lives inside the object.
            effect->dispatcher(opcode, index, value, ptr, opt);
            // The dispatcher has run close() by now, while the derived object was still whole;
            // from the base destructor a virtual call would no longer reach the derived class. The
            // delete also means that effects must be created with new.
            delete effect;
            return 1;
        }
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        // A throwing handler looks to the host like an opcode that was not handled.
        return 0;
    }
}

// In VST2 this call adds to what the output buffers already hold, while processReplacing
// overwrites them.
void TOLVANE_VSTCALL processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->process(inputs, outputs, sampleFrames);
        } catch (...) {
        }
    }
}

void TOLVANE_VSTCALL processReplacingEntry(AEffect* e, float** inputs, float** outputs,
                                           VstInt32 sampleFrames) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->processReplacing(inputs, outputs, sampleFrames);
        } catch (...) {
        }
    }
}

void TOLVANE_VSTCALL setParameterEntry(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->setParameter(index, value);
        } catch (...) {
        }
    }
}

float TOLVANE_VSTCALL getParameterEntry(AEffect* e, VstInt32 index) {
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            return effect->getParameter(index);
        } catch (...) {
        }
    }
    // Reached both for a record that is not ours and after getParameter has thrown.
    return 0.0f;
}

bool validRate(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

// Narrows and widens again: with a 64-bit VstIntPtr, 4294967297 comes back as 1, differs and is
// refused instead of passing as a size of 1.
bool fitsInt32(VstIntPtr v) {
    return v == static_cast<VstIntPtr>(static_cast<VstInt32>(v));
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : numPrograms(programs > 0 ? programs : 0), numParams(params > 0 ? params : 0), hostCallback(master) {
    // Must come before the assignments below. Fields not set here stay zero, so the editor flag is
    // off until setEditor is given an editor.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the exact type fromAeffect casts back to, so the round
    // trip through void* also holds for a derived class with several bases. The address must not
    // change while the host has the record.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
}

AudioEffect::~AudioEffect() {
    // Cleared first: an editor that unregisters itself while being deleted finds nothing to delete.
    AEffEditor* old = editor;
    editor = nullptr;
    delete old;
}

// Null means that the record is missing or does not carry the magic number; the entries then do
// nothing or return zero.
AudioEffect* AudioEffect::fromAeffect(AEffect* effect) {
    if (effect == nullptr || effect->magic != kEffectMagic) {
        return nullptr;
    }
    return static_cast<AudioEffect*>(effect->object);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

// Takes ownership of newEditor and deletes the previous one. Replacing A with B stores B first,
// then deletes A; if A's destructor calls setEditor(nullptr), the guard returns and B stays.
// Passing the current editor again deletes nothing.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    // An editor unregistering itself from its destructor must not take its successor along.
    if (newEditor == nullptr && deletingEditor) {
        return;
    }
    AEffEditor* old = editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
    if (old != newEditor) {
        deletingEditor = true;
        delete old;
        deletingEditor = false;
    }
}

// Without a callback the result is 0, which callers cannot tell from a host that answered 0.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return hostCallback != nullptr ? hostCallback(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32) {
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // Set before the host is told, so a host that reads the parameter back during the callback
    // meets the new value.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) {
    copyBoundedText(name, "", kVstMaxProgNameLen);
}

void AudioEffect::getParameterLabel(VstInt32, char* label) {
    copyBoundedText(label, "", kParamTextLen);
}

void AudioEffect::getParameterDisplay(VstInt32, char* text) {
    copyBoundedText(text, "", kParamTextLen);
}

void AudioEffect::getParameterName(VstInt32, char* text) {
    copyBoundedText(text, "", kParamTextLen);
}

VstInt32 AudioEffect::getChunk(void**, bool) {
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) {
    return 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        // Some hosts open twice.
        if (!opened) {
            // Set before open() runs, so an effOpen arriving from inside it does not open a second
            // time.
            opened = true;
            open();
        }
        return 0;
    case effClose:
        if (opened) {
            opened = false;
            close();
        }
        return 0;
    case effSetProgram:
        // Compared at full width before the cast. With 4 programs, 0 to 3 pass; with none, nothing
        // does.
        if (value >= 0 && value < numPrograms) {
            setProgram(static_cast<VstInt32>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text != nullptr) {
            setProgramName(text);
        }
        return 0;
    case effGetProgramName:
        if (text != nullptr) {
            // Terminated first, so an override that writes nothing leaves an empty string, not the
            // buffer's old contents.
            text[0] = '\0';
            getProgramName(text);
        }
        return 0;
    case effGetParamLabel:
        if (text != nullptr) {
            text[0] = '\0';
            // The index is passed on as the host gave it; range checks belong to the override.
            getParameterLabel(index, text);
        }
        return 0;
    case effGetParamDisplay:
        if (text != nullptr) {
            text[0] = '\0';
            getParameterDisplay(index, text);
        }
        return 0;
    case effGetParamName:
        if (text != nullptr) {
            text[0] = '\0';
            getParameterName(index, text);
        }
        return 0;
    case effSetSampleRate:
        // A rate of 0 (or nonsense) keeps the previous one.
        if (validRate(opt)) {
            setSampleRate(opt);
        }
        return 0;
    case effSetBlockSize:
        if (value > 0 && fitsInt32(value)) {
            setBlockSize(static_cast<VstInt32>(value));
        }
        return 0;
    case effMainsChanged:
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case effEditGetRect:
        if (editor != nullptr && ptr != nullptr) {
            ERect** rect = static_cast<ERect**>(ptr);
            *rect = nullptr;
            // Success needs both a true result and a rectangle; the pointer was cleared above, so
            // an old value cannot pass for one.
            return editor->getRect(rect) && *rect != nullptr ? 1 : 0;
        }
        return 0;
    case effEditOpen:
        if (editor != nullptr) {
            // Some hosts open again without closing.
            if (editor->isOpen()) {
                editor->close();
            }
            return editor->open(ptr) ? 1 : 0;
        }
        return 0;
    case effEditClose:
        if (editor != nullptr && editor->isOpen()) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor != nullptr && editor->isOpen()) {
            editor->idle();
        }
        return 0;
    case effIdentify:
        return kEffectIdentify;
    case effGetChunk:
        if (ptr != nullptr) {
            *static_cast<void**>(ptr) = nullptr;
            // A non-zero index asks for the current program alone, zero for the whole bank.
            return getChunk(static_cast<void**>(ptr), index != 0);
        }
        return 0;
    case effSetChunk:
        // Null data, empty or negative sizes and sizes beyond 32 bits never reach setChunk.
        if (ptr != nullptr && value > 0 && fitsInt32(value)) {
            return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace tolvane
