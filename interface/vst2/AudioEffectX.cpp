/*
 * Turns the host's 2.x opcodes into calls on virtual methods and hands every opcode it does not
 * list to AudioEffect::dispatcher. The dispatcher checks text pointers and narrows pointer-sized
 * values first, so overrides of the text methods get a non-null buffer. The optional features
 * decline by default with false or 0, which the host sees as 0, until a subclass overrides them.
 * Requests in the other direction go through callHost and therefore read as refused when there is
 * no host callback.
 */
#include "AudioEffectX.h"

#include "AEffEditor.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace tolvane {

namespace {

// Narrows to 32 bits and back; a value that changes on the way does not fit. On 64-bit targets
// 0x100000001 comes back as 1 and is rejected instead of passing for 1.
bool fitsInt32(VstIntPtr v) {
    return v == static_cast<VstIntPtr>(static_cast<VstInt32>(v));
}

// Hosts pass the modifier bits as a plain number in the float.
unsigned char modifierBits(float opt) {
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. NaN fails both comparisons and gives 0; 5.0 gives 5, shift plus command.
    return opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(static_cast<int>(opt)) : 0;
}

} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstInt32 AudioEffectX::processEvents(VstEvents*) {
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32 index) {
    return index >= 0 && index < numParams;
}

bool AudioEffectX::string2parameter(VstInt32, char*) {
    return false;
}

bool AudioEffectX::getParameterProperties(VstInt32, VstParameterProperties*) {
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) {
    return false;
}

bool AudioEffectX::copyProgram(VstInt32) {
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) {
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) {
    return false;
}

// Writes both fields directly, without calling setBlockSize or setSampleRate. A subclass that
// reacts to changes in those two must override this method as well.
void AudioEffectX::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newRate) {
    blockSize = newBlockSize;
    sampleRate = newRate;
}

bool AudioEffectX::getEffectName(char*) {
    return false;
}

bool AudioEffectX::getVendorString(char*) {
    return false;
}

bool AudioEffectX::getProductString(char*) {
    return false;
}

VstInt32 AudioEffectX::canDo(char*) {
    return 0;
}

// The filter travels in the value argument, with index 0; the host's answer is dropped.
void AudioEffectX::wantEvents(VstInt32 filter) {
    callHost(audioMasterWantMidi, 0, filter);
}

// False means the host answered 0 or there is no callback. Each beginEdit needs its endEdit with
// the same index, since the pair brackets one gesture.
bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

// Width travels as the index and height as the value.
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        // The pointer is passed on unchecked, so an override must handle null itself.
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text != nullptr && string2parameter(index, text) ? 1 : 0;
    case effGetParameterProperties:
        if (ptr == nullptr) {
            return 0;
        }
        // Filled in a copy of our own, and never the reserved tail: some hosts' records end before it.
        {
            // Zeroed first, so fields the override leaves alone reach the host as 0. When it
            // answers false, the host's record stays untouched.
            VstParameterProperties properties{};
            if (!getParameterProperties(index, &properties)) {
                return 0;
            }
            std::memcpy(ptr, &properties, offsetof(VstParameterProperties, future));
        }
        return 1;
    case effGetProgramNameIndexed:
        if (text == nullptr) {
            return 0;
        }
        // Emptied before the call, so a host that ignores a 0 answer still reads a terminated
        // text.
        text[0] = '\0';
        // The opcode's value is the category and its index is the program, the reverse of the
        // method's argument order.
        return fitsInt32(value) && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // With value 512 and opt 48000 both are set; with value 0 and opt 48000 the current block
        // size is passed along; with value 512 and opt 0 or NaN only setBlockSize(512) runs; with
        // neither usable nothing changes.
        if (std::isfinite(opt) && opt > 0.0f) {
            setBlockSizeAndSampleRate(
                value > 0 && fitsInt32(value) ? static_cast<VstInt32>(value) : blockSize, opt);
        } else if (value > 0 && fitsInt32(value)) {
            // No usable rate: keep the previous one, take the block size alone.
            setBlockSize(static_cast<VstInt32>(value));
        }
        return 0;
    case effGetEffectName:
        if (text == nullptr) {
            return 0;
        }
        text[0] = '\0';
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        if (text == nullptr) {
            return 0;
        }
        text[0] = '\0';
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        if (text == nullptr) {
            return 0;
        }
        text[0] = '\0';
        return getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return text != nullptr ? canDo(text) : 0;
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor != nullptr && editor->isOpen()) {
            VstKeyCode key{};
            key.character = index;
            // Values outside a byte become 0, no virtual key; a plain cast would wrap 300 to 44,
            // which is VKEY_F5.
            key.virt = value >= 0 && value < 256 ? static_cast<unsigned char>(value) : 0;
            key.modifier = modifierBits(opt);
            const int used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return used > 0 ? 1 : 0;
        }
        return 0;
    case effSetEditKnobMode:
        // Unlike the key opcodes, this reaches the editor even while it is closed.
        return editor != nullptr && fitsInt32(value) && editor->setKnobMode(static_cast<int>(value)) ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace tolvane
