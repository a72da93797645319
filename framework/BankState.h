// The effect's saved state as a byte chunk of our own layout (docs/state-format.md): either a whole bank
// (every preset's values and name, and which preset is current) or one program. Knows no plug-in format,
// so that every shell stores and restores the same bytes. Decoding checks the whole chunk before it fills
// anything; the caller's state is untouched by a chunk that is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

struct PresetState {
    std::string name;
    std::vector<float> values; // normalised 0..1, one per parameter
};

struct BankState {
    std::vector<PresetState> presets;
    std::int32_t currentPreset = 0;
};

// Tag and version the encoders write; a chunk of a newer version is refused.
constexpr std::uint8_t kStateMagic[4] = {'T', 'l', 'v', 'S'};
constexpr std::uint32_t kStateVersion = 1;
enum class ChunkKind : std::uint32_t { bank = 1, program = 2 };

// Every preset must hold the same number of values; the result is the complete chunk.
std::vector<std::uint8_t> encodeBank(const BankState& bank);
std::vector<std::uint8_t> encodeProgram(const PresetState& program);

// True when the chunk is a well-formed chunk of this kind for exactly numPresets presets (bank) and
// numParams values each, every value finite. Values come back clamped to 0..1. On false, out is unchanged
// and reason says what was wrong.
bool decodeBank(const void* data, std::size_t size, std::int32_t numPresets, std::int32_t numParams,
                BankState& out, std::string& reason);
bool decodeProgram(const void* data, std::size_t size, std::int32_t numParams, PresetState& out,
                   std::string& reason);

} // namespace tolvane
