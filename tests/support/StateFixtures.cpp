/*
 * Loads saved plugin states from the fixture folder, cuts the raw state chunk out of the container
 * it was stored in, and checks decoded banks against the values listed in expected.txt.
 * fixtureChunk picks the container by file extension and returns the bytes, while stateFixture
 * looks up what the same file is expected to hold. fixtureDifference decodes a bank chunk and
 * describes the mismatches as text, one per line, so an empty result means a match.
 */
#include "StateFixtures.h"

#include "BankState.h"
#include "CorinParams.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace tolvane::test {

std::string stateFixturePath(const std::string& file) {
    return std::string(TOLVANE_STATE_FIXTURES) + "/" + file;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> readFixtureFile(const std::string& file) {
    std::ifstream in(stateFixturePath(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (char c : text) {
        // strchr also matches the terminating null, which would pass a zero byte off as digit 64,
        // so it is ruled out first.
        const char* at = c == '\0' ? nullptr : std::strchr(alphabet, c);
        if (at == nullptr) {
            continue; // padding, line breaks
        }
        bits = bits << 6 | static_cast<std::uint32_t>(at - alphabet);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Three leftover digits carry 18 bits, two bytes and two spare bits; two carry 12, one byte
    // and four spare. So "TWE=" gives 77, 97 and "TQ==" gives 77. A single leftover digit is
    // dropped, being short of a byte.
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    }
    return out;
}

namespace {

bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // The size test comes first because the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Takes the text from the first opener to the first closer after it, or an empty string when
// either is absent.
std::string between(const std::string& s, const std::string& open, const std::string& close) {
    const std::size_t from = s.find(open);
    if (from == std::string::npos) {
        return "";
    }
    const std::size_t to = s.find(close, from + open.size());
    return to == std::string::npos ? "" : s.substr(from + open.size(), to - from - open.size());
}

} // namespace

std::vector<std::uint8_t> fixtureChunk(const std::string& file) {
    const std::vector<std::uint8_t> bytes = readFixtureFile(file);
    const std::string text(bytes.begin(), bytes.end());
    if (endsWith(file, ".ttl")) {
        // The search starts at the marker so that an earlier triple-quoted literal in the file is
        // not taken for the bank.
        return decodeBase64(between(text.substr(text.find("tolvane#bank>")), "\"\"\"", "\"\"\""));
    }
    if (endsWith(file, ".xml")) {
        const std::string chunk = between(text, "<chunk", "</chunk>");
        // The opener was matched without its bracket to allow attributes, so the rest of the tag
        // is cut here; its letters would otherwise decode as base64. With no chunk found, npos + 1
        // wraps to 0 and the result stays empty.
        return decodeBase64(chunk.substr(chunk.find('>') + 1));
    }
    if (endsWith(file, ".fxb") || endsWith(file, ".fxp")) {
        // The opaque-chunk forms: the chunk's big-endian size ends the header, 160 bytes (bank) or 60.
        const std::size_t head = endsWith(file, ".fxb") ? 160 : 60;
        if (bytes.size() < head) {
            return {};
        }
        const std::size_t size = static_cast<std::size_t>(bytes[head - 4]) << 24 |
                                 static_cast<std::size_t>(bytes[head - 3]) << 16 |
                                 static_cast<std::size_t>(bytes[head - 2]) << 8 | bytes[head - 1];
        // The size must account for the whole file: size bytes 0, 0, 1, 2 mean 258, so a bank file
        // must be 418 bytes long. Truncated or trailing data gives an empty chunk.
        if (bytes.size() != head + size) {
            return {};
        }
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
    }
    return bytes;
}

// Each "fixture" line opens a record, and the "preset" lines after it add to the latest one, each
// followed by a line of hex values. Lines starting with another word are skipped.
std::vector<FixtureState> stateFixtures() {
    std::vector<FixtureState> all;
    std::istringstream in(std::string([] {
        const std::vector<std::uint8_t> b = readFixtureFile("expected.txt");
        return std::string(b.begin(), b.end());
    }()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "fixture") {
            FixtureState f;
            std::string kind, currentWord;
            words >> f.file >> word >> kind >> currentWord >> f.currentPreset;
            f.bank = kind == "bank";
            all.push_back(f);
        } else if (word == "preset" && !all.empty()) {
            int index = 0;
            words >> index;
            std::string name;
            std::getline(words, name);
            // getline keeps the space after the index, so one character is dropped; spaces inside
            // the name survive.
            all.back().names.push_back(name.empty() ? name : name.substr(1));
            std::string values;
            std::getline(in, values);
            std::istringstream hex(values);
            std::vector<float> row;
            for (std::string h; hex >> h;) {
                // Values are stored as the hex of their float bits, 3f800000 for 1.0, so no
                // decimal rounding gets in.
                const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(h, nullptr, 16));
                float v = 0.0f;
                std::memcpy(&v, &bits, sizeof v);
                row.push_back(v);
            }
            all.back().values.push_back(row);
        }
    }
    return all;
}

std::string fixtureDifference(const std::vector<std::uint8_t>& bankChunk, const FixtureState& want) {
    BankState bank;
    std::string reason;
    if (!decodeBank(bankChunk.data(), bankChunk.size(), kNumCorinPrograms, corinStateRows, bank, reason)) {
        return "the saved bank does not decode: " + reason;
    }
    std::string diff;
    if (want.bank && bank.currentPreset != want.currentPreset) {
        diff += "current preset " + std::to_string(bank.currentPreset) + ", not " +
                std::to_string(want.currentPreset) + "\n";
    }
    for (std::size_t k = 0; k < want.values.size(); ++k) {
        // A fixture of a single preset is compared with the bank's current preset, wherever that
        // is; a bank fixture is compared slot by slot.
        const std::size_t p = want.bank ? k : static_cast<std::size_t>(bank.currentPreset);
        const PresetState& got = bank.presets[p];
        if (got.name != want.names[k]) {
            diff += "preset " + std::to_string(p + 1) + " named \"" + got.name + "\", not \"" +
                    want.names[k] + "\"\n";
        }
        for (std::size_t i = 0; i < want.values[k].size(); ++i) {
            // A row missing from the decoded preset counts as a difference, and the test guards
            // the read after it. memcmp compares bits, so 0.0 and -0.0 differ. Decoded rows beyond
            // the expected ones are not looked at.
            if (i >= got.values.size() ||
                std::memcmp(&got.values[i], &want.values[k][i], sizeof(float)) != 0) {
                diff += "preset " + std::to_string(p + 1) + " row " + std::to_string(i) + " (" +
                        corinParamTable[i].symbol + ") differs\n";
            }
        }
    }
    return diff;
}

// expected.txt is parsed once, on the first call, and the returned reference stays valid because
// both objects are static. An unlisted file gets a shared record with no presets.
const FixtureState& stateFixture(const std::string& file) {
    static const std::vector<FixtureState> all = stateFixtures();
    for (const FixtureState& f : all) {
        if (f.file == file) {
            return f;
        }
    }
    static const FixtureState none;
    return none;
}

} // namespace tolvane::test
