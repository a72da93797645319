// The effect's saved state as a byte chunk of our own layout (docs/state-format.md): either a whole bank
// (every preset's values and name, which preset is current, the instance's settings) or one program. Knows
// no plug-in format, so that every shell stores and restores the same bytes. Decoding checks the whole
// chunk before it fills anything; the caller's state is untouched by a chunk that is refused.
//
// Version 2, which the encoders write, keys every value by its row's symbol: a reader fills the rows a
// chunk lacks with their defaults and keeps values under symbols it does not know, to save them again.
// Version 1 (values in row order, as the first builds wrote) is still read.
#pragma once

#include "ParamInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

struct PresetState {
    std::string name;
    std::vector<float> values; // normalised 0..1, one per row of the reader's table
    // Values under symbols the reader's table does not hold (a chunk of a newer build), in the chunk's
    // order; written again unchanged.
    std::vector<std::pair<std::string, float>> unknown;
};

// Settings of one instance that are not host parameters (the editor's scale, say), by key. Entries of a
// type or key this build does not use are kept and saved again unchanged.
class InstanceSettings {
public:
    enum Type : std::uint32_t { integer = 1, number = 2, text = 3 };
    struct Entry {
        std::string key; // a symbol
        std::uint32_t type = 0;
        std::vector<std::uint8_t> bytes; // integer: 4 bytes LE; number: 8 bytes LE IEEE; text: UTF-8
    };

    // False, leaving value alone, when the key is absent or holds another type.
    bool getInteger(const std::string& key, std::int32_t& value) const;
    bool getNumber(const std::string& key, double& value) const;
    bool getText(const std::string& key, std::string& value) const;
    // False, changing nothing, for a key that is not a symbol.
    bool setInteger(const std::string& key, std::int32_t value);
    bool setNumber(const std::string& key, double value);
    bool setText(const std::string& key, const std::string& value);
    void erase(const std::string& key);

    const std::vector<Entry>& entries() const { return all; }
    // For the decoder: keys are symbols and distinct (checked there).
    void adopt(std::vector<Entry> entries) { all = std::move(entries); }
    bool operator==(const InstanceSettings& other) const;

private:
    const Entry* find(const std::string& key, std::uint32_t type) const;
    bool put(const std::string& key, std::uint32_t type, std::vector<std::uint8_t> bytes);
    std::vector<Entry> all;
};

struct BankState {
    std::vector<PresetState> presets;
    std::int32_t currentPreset = 0;
    InstanceSettings settings;
};

// The rows a reader and writer know: their symbols and defaults, and how many of the first rows a
// version 1 chunk holds (the count every version 1 writer used).
struct StateRows {
    const ParamInfo* rows;
    std::int32_t count;
    std::int32_t version1Count;
};

// Tag and version the encoders write; a chunk of a newer version is refused.
constexpr std::uint8_t kStateMagic[4] = {'T', 'l', 'v', 'S'};
constexpr std::uint32_t kStateVersion = 2;
enum class ChunkKind : std::uint32_t { bank = 1, program = 2 };

// Version 2. Every preset holds one value per row; the result is the complete chunk. A program chunk
// carries no instance settings.
std::vector<std::uint8_t> encodeBank(const BankState& bank, const StateRows& rows);
std::vector<std::uint8_t> encodeProgram(const PresetState& program, const StateRows& rows);
// Version 1, as the first builds wrote it (values in row order, no settings): for tests of old chunks.
std::vector<std::uint8_t> encodeBankVersion1(const BankState& bank);
std::vector<std::uint8_t> encodeProgramVersion1(const PresetState& program);

// True when the chunk is a well-formed chunk of this kind for exactly numPresets presets (bank), every
// value finite. Values come back clamped to 0..1, one per row; rows the chunk lacks hold their defaults.
// On false, out is unchanged and reason says what was wrong.
bool decodeBank(const void* data, std::size_t size, std::int32_t numPresets, const StateRows& rows,
                BankState& out, std::string& reason);
bool decodeProgram(const void* data, std::size_t size, const StateRows& rows, PresetState& out,
                   std::string& reason);

} // namespace tolvane
