/*
 * Converts banks, single programs and instance settings to byte chunks and back. The encoders
 * share one header writer and then add either the version 1 body, bare values in row order, or the
 * version 2 body, where values are tied to symbols so that a differing parameter table can still
 * place them. Decoding runs in a fixed order over one Reader: header, shape check, then body,
 * since the body's layout and counts depend on the header fields. The first failure stops it with
 * a reason, and the caller's output is assigned only after the last byte has been accounted for.
 */
#include "BankState.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace tolvane {

namespace {

// Least significant byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01, which Reader::u32 reassembles.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Stores the bit pattern rather than a converted number, so the value comes back exactly; 1.0f is
// 0x3F800000 and is written as 00 00 80 3F. The memcpy avoids reading a float through an integer
// pointer, which is undefined behaviour.
void putFloat(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, bits);
}

// The length prefix counts bytes, not characters, and no terminator is written.
void putBytes(std::vector<std::uint8_t>& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Lays out the 24 bytes that readHeader expects: the four-byte tag and five 32-bit fields, in this
// order. A negative current preset wraps, so -1 becomes 0xFFFFFFFF, which checkShape then refuses
// as out of range.
std::vector<std::uint8_t> header(std::uint32_t version, ChunkKind kind, std::size_t count,
                                 std::size_t numPresets, std::int32_t current) {
    std::vector<std::uint8_t> out(kStateMagic, kStateMagic + 4);
    putU32(out, version);
    putU32(out, static_cast<std::uint32_t>(kind));
    putU32(out, static_cast<std::uint32_t>(count));
    putU32(out, static_cast<std::uint32_t>(numPresets));
    putU32(out, static_cast<std::uint32_t>(current));
    return out;
}

// Version 1: name, then the values in row order.
void putPresetVersion1(std::vector<std::uint8_t>& out, const PresetState& preset) {
    putBytes(out, preset.name);
    for (float v : preset.values) {
        putFloat(out, v);
    }
}

// Version 2: the symbols once (the table's rows, then unknown ones in order of first appearance), each
// preset as (symbol number, value) pairs, then the settings.
std::vector<std::uint8_t> encodeVersion2(ChunkKind kind, const std::vector<const PresetState*>& presets,
                                         std::int32_t current, const InstanceSettings* settings,
                                         const StateRows& rows) {
    std::vector<std::string> symbols;
    std::unordered_map<std::string, std::uint32_t> numbers;
    // Table rows must be numbered first: the preset loop below writes a value's index as its
    // symbol number, which is right only while symbol i is row i.
    for (std::int32_t i = 0; i < rows.count; ++i) {
        numbers.emplace(rows.rows[i].symbol, static_cast<std::uint32_t>(symbols.size()));
        symbols.emplace_back(rows.rows[i].symbol);
    }
    for (const PresetState* preset : presets) {
        for (const auto& kept : preset->unknown) {
            // The number offered is the slot the symbol would take in the list, and it is used
            // only if the insertion succeeds. With 10 rows, the first unknown symbol gets 10; when
            // a later preset holds the same one, the insertion fails and 10 stays.
            if (numbers.emplace(kept.first, static_cast<std::uint32_t>(symbols.size())).second) {
                symbols.push_back(kept.first);
            }
        }
    }
    std::vector<std::uint8_t> out = header(kStateVersion, kind, symbols.size(), presets.size(), current);
    for (const std::string& symbol : symbols) {
        putBytes(out, symbol);
    }
    for (const PresetState* preset : presets) {
        putBytes(out, preset->name);
        putU32(out, static_cast<std::uint32_t>(preset->values.size() + preset->unknown.size()));
        for (std::size_t i = 0; i < preset->values.size(); ++i) {
            putU32(out, static_cast<std::uint32_t>(i));
            putFloat(out, preset->values[i]);
        }
        for (const auto& kept : preset->unknown) {
            // The lookup finds an existing number, because the pass over the presets above has
            // registered each kept symbol.
            putU32(out, numbers[kept.first]);
            putFloat(out, kept.second);
        }
    }
    // The settings count is written even without settings, as zero, because readSettings expects
    // it in a version 2 chunk of either kind.
    const std::size_t count = settings != nullptr ? settings->entries().size() : 0;
    putU32(out, static_cast<std::uint32_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        const InstanceSettings::Entry& e = settings->entries()[k];
        putBytes(out, e.key);
        putU32(out, e.type);
        putU32(out, static_cast<std::uint32_t>(e.bytes.size()));
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
}

// Reads little-endian fields and never past the end; a failed read leaves the reader failed for good.
class Reader {
public:
    // Null data counts as empty whatever size is given, so the first non-empty read fails instead
    // of dereferencing the pointer.
    Reader(const void* data, std::size_t size)
        : p(static_cast<const std::uint8_t*>(data)), left(data ? size : 0) {}

    // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 as a signed
    // int would not fit. A field that does not fit consumes nothing.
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
    // buffer. Null means fewer than n bytes are left, and the position is then unchanged.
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
    // Needs n to be at most left, which both callers check first; otherwise the unsigned count
    // would wrap and later bounds checks would pass.
    void skip(std::size_t n) {
        p += n;
        left -= n;
    }
    const std::uint8_t* p;
    std::size_t left;
};

struct Header {
    std::uint32_t version = 0;
    std::uint32_t kind = 0;
    std::uint32_t count = 0; // version 1: values per preset; version 2: symbols
    std::uint32_t numPresets = 0;
    std::uint32_t current = 0;
};

// Checks the tag before the other fields, so foreign data is reported as such rather than as a bad
// version. The version must lie between 1 and kStateVersion, as readBody treats anything other
// than 1 as the version 2 layout.
bool readHeader(Reader& in, Header& h, std::string& reason) {
    const std::uint8_t* magic = in.bytes(4);
    if (magic == nullptr || std::memcmp(magic, kStateMagic, 4) != 0) {
        reason = "not a Tolvane state chunk (wrong tag)";
        return false;
    }
    if (!in.u32(h.version) || !in.u32(h.kind) || !in.u32(h.count) || !in.u32(h.numPresets) ||
        !in.u32(h.current)) {
        reason = "the chunk ends inside its header";
        return false;
    }
    if (h.version == 0 || h.version > kStateVersion) {
        reason = "state format version " + std::to_string(h.version) + " is not one this version reads";
        return false;
    }
    return true;
}

// Compares the header with what the caller expects before any preset storage is allocated. The
// count is checked only for version 1, where it must match the table's version1Count; in version 2
// it is a symbol count, which readSymbols bounds by the bytes left.
bool checkShape(const Header& h, ChunkKind kind, std::int32_t numPresets, const StateRows& rows,
                std::string& reason) {
    if (h.kind != static_cast<std::uint32_t>(kind)) {
        reason = kind == ChunkKind::bank ? "the chunk holds a program, not a bank"
                                         : "the chunk holds a bank, not a program";
        return false;
    }
    if (h.version == 1 &&
        (rows.version1Count < 0 || h.count != static_cast<std::uint32_t>(rows.version1Count))) {
        reason = "the chunk holds " + std::to_string(h.count) + " parameters, not " +
                 std::to_string(rows.version1Count);
        return false;
    }
    // The sign is tested before the cast, as a negative expectation would otherwise turn into a
    // huge unsigned count.
    if (numPresets < 1 || h.numPresets != static_cast<std::uint32_t>(numPresets)) {
        reason =
            "the chunk holds " + std::to_string(h.numPresets) + " presets, not " + std::to_string(numPresets);
        return false;
    }
    if (h.current >= h.numPresets) {
        reason = "the current preset " + std::to_string(h.current) + " is not one of the chunk's presets";
        return false;
    }
    return true;
}

// Reads a length-prefixed string, with what naming the field in the error text. The text is left
// alone on failure.
bool readText(Reader& in, std::string& text, const char* what, std::string& reason) {
    std::uint32_t length = 0;
    if (!in.u32(length)) {
        reason = std::string("the chunk ends before ") + what;
        return false;
    }
    const std::uint8_t* bytes = in.bytes(length);
    if (bytes == nullptr) {
        reason = std::string(what) + " runs past the end of the chunk";
        return false;
    }
    // Symbols and setting keys are later validated through c_str(), which stops at a NUL; an
    // embedded one would let the rest of the string go unchecked.
    if (std::memchr(bytes, 0, length) != nullptr) {
        reason = std::string(what) + " holds a NUL character";
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

bool readValue(Reader& in, float& v, std::string& reason) {
    if (!in.f32(v)) {
        reason = "the chunk ends inside a preset's values";
        return false;
    }
    // Must come before the clamp: comparisons with NaN are false, so NaN would pass through it
    // unchanged. Finite values outside the range are accepted and pulled in, so 1.5 becomes 1 and
    // -0.25 becomes 0.
    if (!std::isfinite(v)) {
        reason = "a preset value is not a finite number";
        return false;
    }
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return true;
}

// One value per table row, the starting point for both preset readers, so a row that the chunk
// does not mention ends up at its default.
std::vector<float> defaults(const StateRows& rows) {
    std::vector<float> values(static_cast<std::size_t>(rows.count));
    for (std::int32_t i = 0; i < rows.count; ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<float>(rows.rows[i].defaultValue());
    }
    return values;
}

bool readPresetVersion1(Reader& in, std::uint32_t numValues, const StateRows& rows, PresetState& preset,
                        std::string& reason) {
    if (!readText(in, preset.name, "a preset name", reason)) {
        return false;
    }
    // Sized from the bytes actually present, never from a declared count alone.
    if (in.remaining() / 4 < numValues) {
        reason = "the chunk ends inside a preset's values";
        return false;
    }
    // The table may have a different length from the chunk. With 3 stored values and 5 rows, rows
    // 3 and 4 keep their defaults; with more values than rows, the surplus is still read, to keep
    // the reader in step, and dropped.
    preset.values = defaults(rows);
    for (std::uint32_t i = 0; i < numValues; ++i) {
        float v = 0.0f;
        if (!readValue(in, v, reason)) {
            return false;
        }
        if (i < preset.values.size()) {
            preset.values[i] = v;
        }
    }
    return true;
}

// What a version 2 chunk's symbol numbers stand for: a row of the reader's table, or a kept symbol.
struct SymbolMap {
    // The two vectors run in parallel: entry n of each belongs to symbol number n.
    std::vector<std::string> symbols;
    std::vector<std::int32_t> rowOf; // -1: unknown to this table
};

bool readSymbols(Reader& in, std::uint32_t count, const StateRows& rows, SymbolMap& map,
                 std::string& reason) {
    // Every symbol takes at least five bytes.
    if (in.remaining() / 5 < count) {
        reason = "the chunk ends inside its symbols";
        return false;
    }
    std::unordered_map<std::string, std::int32_t> known;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        known.emplace(rows.rows[i].symbol, i);
    }
    std::unordered_map<std::string, bool> seen;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::string symbol;
        if (!readText(in, symbol, "a symbol", reason)) {
            return false;
        }
        if (!isValidSymbol(symbol.c_str())) {
            reason = "\"" + symbol + "\" is not a symbol";
            return false;
        }
        // Distinct symbols mean that no two numbers share a row, so the per-number check in
        // readPresetVersion2 is enough to stop a row from being set twice.
        if (!seen.emplace(symbol, true).second) {
            reason = "the symbol \"" + symbol + "\" is named twice";
            return false;
        }
        const auto row = known.find(symbol);
        map.rowOf.push_back(row == known.end() ? -1 : row->second);
        map.symbols.push_back(std::move(symbol));
    }
    return true;
}

// Places each stored value by its symbol number, so the pairs may come in any order and leave
// symbols out. Values of symbols outside the table go to the preset's unknown list in chunk order,
// from which encodeVersion2 writes them out again.
bool readPresetVersion2(Reader& in, const SymbolMap& map, const StateRows& rows, PresetState& preset,
                        std::string& reason) {
    if (!readText(in, preset.name, "a preset name", reason)) {
        return false;
    }
    std::uint32_t count = 0;
    if (!in.u32(count)) {
        reason = "the chunk ends before a preset's value count";
        return false;
    }
    // A pair takes eight bytes, a number and a float. As a symbol may occur once per preset, a
    // count above the symbol total is refused before any pair is read.
    if (count > map.symbols.size() || in.remaining() / 8 < count) {
        reason = "a preset holds more values than the chunk has symbols or bytes";
        return false;
    }
    preset.values = defaults(rows);
    std::vector<bool> given(map.symbols.size(), false);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t number = 0;
        float v = 0.0f;
        // The result needs no test, because the size check above has already ensured eight bytes
        // for each pair.
        in.u32(number);
        // Has to precede the uses of number as an index into given, symbols and rowOf.
        if (number >= map.symbols.size()) {
            reason = "a preset value names symbol " + std::to_string(number) + " of " +
                     std::to_string(map.symbols.size());
            return false;
        }
        if (given[number]) {
            reason = "a preset holds two values for \"" + map.symbols[number] + "\"";
            return false;
        }
        given[number] = true;
        if (!readValue(in, v, reason)) {
            return false;
        }
        if (map.rowOf[number] >= 0) {
            preset.values[static_cast<std::size_t>(map.rowOf[number])] = v;
        } else {
            preset.unknown.emplace_back(map.symbols[number], v);
        }
    }
    return true;
}

bool readSettings(Reader& in, InstanceSettings& settings, std::string& reason) {
    std::uint32_t count = 0;
    if (!in.u32(count)) {
        reason = "the chunk ends before its settings";
        return false;
    }
    // Every entry takes at least thirteen bytes.
    if (in.remaining() / 13 < count) {
        reason = "the chunk ends inside its settings";
        return false;
    }
    // Entries are gathered here and handed over only once all have been read, so a failure in the
    // middle leaves settings as it was.
    std::vector<InstanceSettings::Entry> entries;
    std::unordered_map<std::string, bool> seen;
    for (std::uint32_t k = 0; k < count; ++k) {
        InstanceSettings::Entry e;
        std::uint32_t length = 0;
        if (!readText(in, e.key, "a setting's key", reason)) {
            return false;
        }
        if (!isValidSymbol(e.key.c_str()) || !seen.emplace(e.key, true).second) {
            reason = "the setting key \"" + e.key + "\" is no symbol or named twice";
            return false;
        }
        // The type is kept without being checked, so an entry of an unfamiliar type survives;
        // InstanceSettings::find compares type and size when a value is asked for.
        if (!in.u32(e.type) || !in.u32(length)) {
            reason = "the chunk ends inside a setting";
            return false;
        }
        const std::uint8_t* bytes = in.bytes(length);
        if (bytes == nullptr) {
            reason = "a setting's value runs past the end of the chunk";
            return false;
        }
        e.bytes.assign(bytes, bytes + length);
        entries.push_back(std::move(e));
    }
    settings.adopt(std::move(entries));
    return true;
}

// The presets (and a bank's settings) of a chunk whose header has been read and checked.
bool readBody(Reader& in, const Header& h, const StateRows& rows, std::vector<PresetState>& presets,
              InstanceSettings& settings, std::string& reason) {
    // The preset count is the one the caller expects, as checkShape has compared them, so a chunk
    // cannot choose how much is allocated here.
    presets.resize(h.numPresets);
    if (h.version == 1) {
        for (PresetState& preset : presets) {
            if (!readPresetVersion1(in, h.count, rows, preset, reason)) {
                return false;
            }
        }
    } else {
        SymbolMap map;
        if (!readSymbols(in, h.count, rows, map, reason)) {
            return false;
        }
        for (PresetState& preset : presets) {
            if (!readPresetVersion2(in, map, rows, preset, reason)) {
                return false;
            }
        }
        if (!readSettings(in, settings, reason)) {
            return false;
        }
    }
    // Leftover bytes mean that the chunk was not laid out as its counts claim, so it is refused
    // even though everything before them was readable.
    if (in.remaining() != 0) {
        reason = "the chunk holds " + std::to_string(in.remaining()) + " bytes after its end";
        return false;
    }
    return true;
}

// Writes the low bytes of v, lowest first; callers pass 4 for an integer and 8 for a number.
void putInteger(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
}

// Runs from the last byte to the first, shifting the earlier ones up: 2A 01 gives 0x01, then
// 0x012A, or 298. It takes its width from the vector, and more than eight bytes would push the
// highest ones out.
std::uint64_t littleEndian(const std::vector<std::uint8_t>& in) {
    std::uint64_t v = 0;
    for (std::size_t k = in.size(); k-- > 0;) {
        v = v << 8 | in[k];
    }
    return v;
}

} // namespace

// A key occurs once in the list, so a match of the wrong type ends the search with null. Integers
// must hold exactly 4 bytes and numbers 8, which lets the getters convert without checking sizes,
// even for entries that came from a chunk. The pointer is into the list, so changing the list can
// invalidate it.
const InstanceSettings::Entry* InstanceSettings::find(const std::string& key, std::uint32_t type) const {
    for (const Entry& e : all) {
        if (e.key == key) {
            const std::size_t size = type == integer ? 4 : type == number ? 8 : e.bytes.size();
            return e.type == type && e.bytes.size() == size ? &e : nullptr;
        }
    }
    return nullptr;
}

// Replaces an existing key's type and bytes in place, so its position is kept, and appends a new
// key at the end. Returns false, with nothing stored, if the key is not a valid symbol.
bool InstanceSettings::put(const std::string& key, std::uint32_t type, std::vector<std::uint8_t> bytes) {
    if (!isValidSymbol(key.c_str())) {
        return false;
    }
    for (Entry& e : all) {
        if (e.key == key) {
            e.type = type;
            e.bytes = std::move(bytes);
            return true;
        }
    }
    all.push_back(Entry{key, type, std::move(bytes)});
    return true;
}

// Leaves value untouched when the key is absent or holds another type, so a caller can preset its
// fallback. The other getters behave alike.
bool InstanceSettings::getInteger(const std::string& key, std::int32_t& value) const {
    const Entry* e = find(key, integer);
    if (e != nullptr) {
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(e->bytes)));
    }
    return e != nullptr;
}

bool InstanceSettings::getNumber(const std::string& key, double& value) const {
    const Entry* e = find(key, number);
    if (e != nullptr) {
        const std::uint64_t bits = littleEndian(e->bytes);
        std::memcpy(&value, &bits, sizeof value);
    }
    return e != nullptr;
}

bool InstanceSettings::getText(const std::string& key, std::string& value) const {
    const Entry* e = find(key, text);
    if (e != nullptr) {
        value.assign(e->bytes.begin(), e->bytes.end());
    }
    return e != nullptr;
}

bool InstanceSettings::setInteger(const std::string& key, std::int32_t value) {
    std::vector<std::uint8_t> bytes;
    // Going through the unsigned type keeps a negative value's 32-bit pattern: -2 is stored as FE
    // FF FF FF and getInteger turns it back.
    putInteger(bytes, static_cast<std::uint32_t>(value), 4);
    return put(key, integer, std::move(bytes));
}

bool InstanceSettings::setNumber(const std::string& key, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes;
    putInteger(bytes, bits, 8);
    return put(key, number, std::move(bytes));
}

bool InstanceSettings::setText(const std::string& key, const std::string& value) {
    return put(key, text, std::vector<std::uint8_t>(value.begin(), value.end()));
}

// Later entries move up and keep their order; an absent key is ignored.
void InstanceSettings::erase(const std::string& key) {
    for (auto e = all.begin(); e != all.end(); ++e) {
        if (e->key == key) {
            all.erase(e);
            return;
        }
    }
}

// Order counts: the same entries added in a different sequence compare unequal. Values are
// compared as bytes, so 0.0 and -0.0 differ.
bool InstanceSettings::operator==(const InstanceSettings& other) const {
    if (all.size() != other.all.size()) {
        return false;
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k].key != other.all[k].key || all[k].type != other.all[k].type ||
            all[k].bytes != other.all[k].bytes) {
            return false;
        }
    }
    return true;
}

// Passes pointers so that the presets are not copied; they stay valid because bank outlives the
// call.
std::vector<std::uint8_t> encodeBank(const BankState& bank, const StateRows& rows) {
    std::vector<const PresetState*> presets;
    for (const PresetState& preset : bank.presets) {
        presets.push_back(&preset);
    }
    return encodeVersion2(ChunkKind::bank, presets, bank.currentPreset, &bank.settings, rows);
}

std::vector<std::uint8_t> encodeProgram(const PresetState& program, const StateRows& rows) {
    return encodeVersion2(ChunkKind::program, {&program}, 0, nullptr, rows);
}

// Takes the header's value count from the first preset, so the others must hold equally many.
// Unknown symbols and settings have no place in this layout and are left out.
std::vector<std::uint8_t> encodeBankVersion1(const BankState& bank) {
    const std::size_t numParams = bank.presets.empty() ? 0 : bank.presets.front().values.size();
    std::vector<std::uint8_t> out =
        header(1, ChunkKind::bank, numParams, bank.presets.size(), bank.currentPreset);
    for (const PresetState& preset : bank.presets) {
        putPresetVersion1(out, preset);
    }
    return out;
}

std::vector<std::uint8_t> encodeProgramVersion1(const PresetState& program) {
    std::vector<std::uint8_t> out = header(1, ChunkKind::program, program.values.size(), 1, 0);
    putPresetVersion1(out, program);
    return out;
}

// Builds the result in a local bank and moves it over at the end, so on failure out is unchanged
// and reason says why. On success reason is not written.
bool decodeBank(const void* data, std::size_t size, std::int32_t numPresets, const StateRows& rows,
                BankState& out, std::string& reason) {
    Reader in(data, size);
    Header h;
    if (!readHeader(in, h, reason) || !checkShape(h, ChunkKind::bank, numPresets, rows, reason)) {
        return false;
    }
    BankState bank;
    if (!readBody(in, h, rows, bank.presets, bank.settings, reason)) {
        return false;
    }
    bank.currentPreset = static_cast<std::int32_t>(h.current);
    out = std::move(bank);
    return true;
}

bool decodeProgram(const void* data, std::size_t size, const StateRows& rows, PresetState& out,
                   std::string& reason) {
    Reader in(data, size);
    Header h;
    if (!readHeader(in, h, reason) || !checkShape(h, ChunkKind::program, 1, rows, reason)) {
        return false;
    }
    std::vector<PresetState> presets;
    InstanceSettings ignored; // a program carries no instance's settings; a newer one's are checked, not kept
    if (!readBody(in, h, rows, presets, ignored, reason)) {
        return false;
    }
    // There is exactly one preset to take, because checkShape was told to expect 1.
    out = std::move(presets.front());
    return true;
}

} // namespace tolvane
