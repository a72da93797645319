/*
 * Turns a bank or a single program into a byte chunk and back. Encoding writes a fixed header,
 * then the presets one after another, with integers and float bits in little-endian order.
 * Decoding runs the same order through a bounds-checked Reader: header, comparison with the shape
 * the caller expects, presets, and finally a test that no bytes are left. The result is built in a
 * local object and moved to the caller after the last check, so a refused chunk leaves the
 * caller's state as it was and gives a reason.
 */
#include "BankState.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace tolvane {

namespace {

// Shifting makes the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void putFloat(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, bits);
}

// The name is stored as a byte count and its bytes, without a terminator. The values carry no
// count of their own; the reader relies on numParams from the header.
void putPreset(std::vector<std::uint8_t>& out, const PresetState& preset) {
    putU32(out, static_cast<std::uint32_t>(preset.name.size()));
    out.insert(out.end(), preset.name.begin(), preset.name.end());
    for (float v : preset.values) {
        putFloat(out, v);
    }
}

// The result is 24 bytes long: the 4-byte tag and five 32-bit fields. readHeader reads them in
// this order, so the two must change together.
std::vector<std::uint8_t> header(ChunkKind kind, std::size_t numParams, std::size_t numPresets,
                                 std::int32_t current) {
    std::vector<std::uint8_t> out(kStateMagic, kStateMagic + 4);
    putU32(out, kStateVersion);
    putU32(out, static_cast<std::uint32_t>(kind));
    putU32(out, static_cast<std::uint32_t>(numParams));
    putU32(out, static_cast<std::uint32_t>(numPresets));
    putU32(out, static_cast<std::uint32_t>(current));
    return out;
}

// Reads little-endian fields and never past the end; a failed read leaves the reader failed for good.
class Reader {
public:
    // A null pointer counts as an empty buffer, whatever size says.
    Reader(const void* data, std::size_t size)
        : p(static_cast<const std::uint8_t*>(data)), left(data ? size : 0) {}

    bool u32(std::uint32_t& v) {
        if (left < 4) {
            return false;
        }
        v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        skip(4);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t bits = 0;
        if (!u32(bits)) {
            return false;
        }
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    // Returns a pointer into the caller's buffer, not a copy, so it is valid only as long as that
    // buffer. Too few bytes give null and move nothing.
    const std::uint8_t* bytes(std::size_t n) {
        if (left < n) {
            return nullptr;
        }
        const std::uint8_t* at = p;
        skip(n);
        return at;
    }
    std::size_t remaining() const { return left; }

private:
    // Callers compare n with left first; the unsigned subtraction would otherwise wrap to a huge
    // remainder.
    void skip(std::size_t n) {
        p += n;
        left -= n;
    }
    const std::uint8_t* p;
    std::size_t left;
};

struct Header {
    std::uint32_t kind = 0;
    std::uint32_t numParams = 0;
    std::uint32_t numPresets = 0;
    std::uint32_t current = 0;
};

bool readHeader(Reader& in, Header& h, std::string& reason) {
    const std::uint8_t* magic = in.bytes(4);
    if (magic == nullptr || std::memcmp(magic, kStateMagic, 4) != 0) {
        reason = "not a Tolvane state chunk (wrong tag)";
        return false;
    }
    std::uint32_t version = 0;
    if (!in.u32(version) || !in.u32(h.kind) || !in.u32(h.numParams) || !in.u32(h.numPresets) ||
        !in.u32(h.current)) {
        reason = "the chunk ends inside its header";
        return false;
    }
    // Accepts versions 1 up to kStateVersion, so raising that constant means this reader must
    // still understand the older layouts.
    if (version == 0 || version > kStateVersion) {
        reason = "state format version " + std::to_string(version) + " is not one this version reads";
        return false;
    }
    return true;
}

bool readPreset(Reader& in, std::uint32_t numParams, PresetState& preset, std::string& reason) {
    std::uint32_t length = 0;
    if (!in.u32(length)) {
        reason = "the chunk ends before a preset name";
        return false;
    }
    const std::uint8_t* name = in.bytes(length);
    if (name == nullptr) {
        reason = "a preset name runs past the end of the chunk";
        return false;
    }
    // An embedded NUL would cut the name short wherever it is used as a C string. An empty name
    // passes, since a search over zero bytes finds nothing.
    if (std::memchr(name, 0, length) != nullptr) {
        reason = "a preset name holds a NUL character";
        return false;
    }
    // Sized from the bytes actually present, never from a declared count alone.
    if (in.remaining() / 4 < numParams) {
        reason = "the chunk ends inside a preset's values";
        return false;
    }
    preset.name.assign(reinterpret_cast<const char*>(name), length);
    preset.values.resize(numParams);
    for (float& v : preset.values) {
        // The result needs no check, because the test above has shown that all numParams values
        // are present.
        in.f32(v);
        // Must come before the clamp: a NaN fails both comparisons there and would pass through
        // unchanged. Finite values out of range are corrected, not refused, so 1.5 becomes 1.
        if (!std::isfinite(v)) {
            reason = "a preset value is not a finite number";
            return false;
        }
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    }
    return true;
}

bool checkShape(const Header& h, ChunkKind kind, std::int32_t numPresets, std::int32_t numParams,
                std::string& reason) {
    if (h.kind != static_cast<std::uint32_t>(kind)) {
        reason = kind == ChunkKind::bank ? "the chunk holds a program, not a bank"
                                         : "the chunk holds a bank, not a program";
        return false;
    }
    // The sign test comes first because -1 cast to unsigned becomes 4294967295, which a header
    // field could equal.
    if (numParams < 0 || h.numParams != static_cast<std::uint32_t>(numParams)) {
        reason = "the chunk holds " + std::to_string(h.numParams) + " parameters, not " +
                 std::to_string(numParams);
        return false;
    }
    if (numPresets < 1 || h.numPresets != static_cast<std::uint32_t>(numPresets)) {
        reason =
            "the chunk holds " + std::to_string(h.numPresets) + " presets, not " + std::to_string(numPresets);
        return false;
    }
    // The comparison is unsigned, so a negative index stored by encodeBank arrives as a very large
    // number and is refused here too.
    if (h.current >= h.numPresets) {
        reason = "the current preset " + std::to_string(h.current) + " is not one of the chunk's presets";
        return false;
    }
    return true;
}

} // namespace

// The first preset's value count goes into the header for all of them, so the presets must have
// equally many values or the chunk cannot be read back. An empty bank encodes to a bare header,
// which decodeBank refuses.
std::vector<std::uint8_t> encodeBank(const BankState& bank) {
    const std::size_t numParams = bank.presets.empty() ? 0 : bank.presets.front().values.size();
    std::vector<std::uint8_t> out =
        header(ChunkKind::bank, numParams, bank.presets.size(), bank.currentPreset);
    for (const PresetState& preset : bank.presets) {
        putPreset(out, preset);
    }
    return out;
}

std::vector<std::uint8_t> encodeProgram(const PresetState& program) {
    std::vector<std::uint8_t> out = header(ChunkKind::program, program.values.size(), 1, 0);
    putPreset(out, program);
    return out;
}

bool decodeBank(const void* data, std::size_t size, std::int32_t numPresets, std::int32_t numParams,
                BankState& out, std::string& reason) {
    Reader in(data, size);
    Header h;
    if (!readHeader(in, h, reason) || !checkShape(h, ChunkKind::bank, numPresets, numParams, reason)) {
        return false;
    }
    BankState bank;
    // checkShape has already matched this count to the caller's numPresets, so a corrupt header
    // cannot force a huge allocation.
    bank.presets.resize(h.numPresets);
    for (PresetState& preset : bank.presets) {
        if (!readPreset(in, h.numParams, preset, reason)) {
            return false;
        }
    }
    // Two presets with 4-byte names and 3 values take 24 + 2 * (4 + 4 + 12) = 64 bytes; a 65-byte
    // chunk is refused with 1 byte left over.
    if (in.remaining() != 0) {
        reason = "the chunk holds " + std::to_string(in.remaining()) + " bytes after its last preset";
        return false;
    }
    bank.currentPreset = static_cast<std::int32_t>(h.current);
    out = std::move(bank);
    return true;
}

bool decodeProgram(const void* data, std::size_t size, std::int32_t numParams, PresetState& out,
                   std::string& reason) {
    Reader in(data, size);
    Header h;
    // A program must declare exactly one preset, which also forces its current index to be 0, as
    // encodeProgram writes it.
    if (!readHeader(in, h, reason) || !checkShape(h, ChunkKind::program, 1, numParams, reason)) {
        return false;
    }
    PresetState preset;
    if (!readPreset(in, h.numParams, preset, reason)) {
        return false;
    }
    if (in.remaining() != 0) {
        reason = "the chunk holds " + std::to_string(in.remaining()) + " bytes after its preset";
        return false;
    }
    out = std::move(preset);
    return true;
}

} // namespace tolvane
