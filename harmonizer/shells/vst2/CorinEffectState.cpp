// The VST 2.x chunk requests over the core's saved state (framework/BankState.h): what hosts save with a
// session and give back.
#include "BankState.h"
#include "CorinEffect.h"

namespace tolvane {

VstInt32 CorinEffect::getChunk(void** data, bool isPreset) {
    if (data == nullptr) {
        return 0;
    }
    chunkData = isPreset ? programChunk() : bankChunk();
    *data = chunkData.data();
    return static_cast<VstInt32>(chunkData.size());
}

VstInt32 CorinEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (data == nullptr || byteSize <= 0) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(byteSize);
    if (!(isPreset ? restoreProgramChunk(data, size) : restoreBankChunk(data, size))) {
        return 0;
    }
    // Hosts that cache the values re-read them now, so that the cache they save is the chunk's.
    updateDisplay();
    hostValuesStale.store(false, std::memory_order_relaxed);
    tellAutomateOnlyHost();
    return 1;
}

} // namespace tolvane
