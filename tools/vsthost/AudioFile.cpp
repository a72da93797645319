/*
 * Turns audio files into interleaved float samples and back. Paths ending in .raw or .f32 are
 * headerless little-endian floats; others go through libsndfile when TOLVANE_HAVE_SNDFILE is set,
 * and through a small WAV reader and writer when it is not. A read leaves its sample format in
 * sourceFormat, which a later write with OutputFormat::Source picks up; its numbering differs
 * between the two builds, and 0 means there is none. A write settles the format, counts clipping,
 * builds the complete file in memory and only then hands the bytes to writeOutputFile. Failures
 * return false with a message in error.
 */
#include "AudioFile.h"

#include "OutputFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if TOLVANE_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace tolvane::host {
namespace {

// A dot before the last slash belongs to a directory, so "a.b/take" has no extension, while
// "dir/Take.WAV" gives "wav". Callers compare with lower-case names only.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads errno, so it has to run before another library call can overwrite the failure's code.
std::string systemError() {
    return std::strerror(errno);
}

// Appends to bytes without clearing them, so callers pass an empty vector.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + systemError();
        return false;
    }
    unsigned char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

// Assembles the value by shifts, so the host's byte order does not matter. Each byte is widened
// first: as a plain int, a top byte of 0x80 or more would shift into the sign bit.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The data chunk of a WAV file, as its header declares it and as far as the file holds it: a file cut
// off (a crashed recorder, a copy that stopped) declares more than it holds. False for other files.
bool wavDataExtent(const std::string& path, uint64_t& declared, uint64_t& held, unsigned& frameBytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    unsigned char head[12];
    bool found = false;
    frameBytes = 0;
    // The seek to the end comes last in this condition, so that ftell below gives the file's size.
    if (std::fread(head, 1, 12, file) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        long at = 12;
        unsigned char chunk[8 + 16];
        // A negative size means ftell failed. The test on at + 8 also keeps the subtraction for
        // held from going below zero.
        while (!found && size >= 0 && at + 8 <= size && std::fseek(file, at, SEEK_SET) == 0 &&
               std::fread(chunk, 1, 8, file) == 8) {
            const uint32_t length = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 &&
                std::fread(chunk + 8, 1, 16, file) == 16) {
                frameBytes = le16(chunk + 8 + 12); // the block align: bytes a frame
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                declared = length;
                // In a file of 544 bytes with the data chunk at 36, 544 - 36 - 8 leaves 500 bytes;
                // a declared 1000 then gives held = 500.
                held = std::min<uint64_t>(length, static_cast<uint64_t>(size - at - 8));
                // The walk ends here, so a format chunk placed after the data is not seen and the
                // function returns false.
                found = true;
            }
            // Chunks start at even offsets: one of length 5 takes 8 + 5 + 1 = 14 bytes.
            at += 8 + static_cast<long>(length) + static_cast<long>(length & 1);
        }
    }
    std::fclose(file);
    // A true result promises a nonzero frameBytes, by which readAudio divides.
    return found && frameBytes > 0;
}

std::string seconds(double frames, double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", frames / rate);
    return text;
}

// There is no header, so channel count and rate come from the caller's layout. The channel check
// comes first because frameBytes is a divisor below.
bool readRaw(const std::string& path, const RawLayout& raw, AudioData& data, std::string& error) {
    if (raw.channels < 1 || raw.channels > 64) {
        error = path + ": raw input needs a channel count of 1..64";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes, error)) {
        return false;
    }
    const size_t frameBytes = 4 * static_cast<size_t>(raw.channels);
    data.channels = raw.channels;
    data.sampleRate = raw.sampleRate;
    // With no source format recorded, a later OutputFormat::Source write falls back to the format
    // it would pick for float output.
    data.sourceFormat = 0;
    // The integer division drops an incomplete last frame: 20 bytes of stereo are 20 / 8 = 2
    // frames, so 4 samples.
    data.samples.resize(bytes.size() / frameBytes * static_cast<size_t>(raw.channels));
    for (size_t i = 0; i < data.samples.size(); ++i) {
        const uint32_t bits =
            static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
            static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
        // Copying the bits keeps the float exactly as stored, NaN and values beyond 1.0 included,
        // and avoids reading an integer through a float pointer.
        std::memcpy(&data.samples[i], &bits, 4);
    }
    return true;
}

// The inverse of readRaw: bits go out low byte first, with no scaling or clipping, so samples
// survive a round trip unchanged.
bool writeRaw(const std::string& path, const AudioData& data, std::string& error) {
    std::vector<unsigned char> bytes(data.samples.size() * 4);
    for (size_t i = 0; i < data.samples.size(); ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &data.samples[i], 4);
        for (int b = 0; b < 4; ++b) {
            bytes[4 * i + static_cast<size_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    return writeOutputFile(path, bytes, error);
}

#if TOLVANE_HAVE_SNDFILE

// libsndfile writes into memory, so that the finished file goes to its path in one piece.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    // The position shared by all callbacks. A seek may put it past the end of bytes; a write there
    // grows the vector and zero-fills the gap.
    sf_count_t at = 0;

    // The user pointer is the MemoryFile given to sf_open_virtual, which libsndfile passes back to
    // each callback.
    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        MemoryFile& m = of(user);
        const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? length(user) : 0;
        // A target before the start is held at 0; one past the end is allowed.
        m.at = std::max<sf_count_t>(0, base + offset);
        return m.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* user) {
        MemoryFile& m = of(user);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, length(user) - m.at));
        std::memcpy(to, m.bytes.data() + m.at, static_cast<size_t>(n));
        m.at += n;
        return n;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* user) {
        MemoryFile& m = of(user);
        // Grows only when the write passes the end, since libsndfile also goes back to rewrite
        // header fields. With 100 bytes held, 4 bytes at position 4 overwrite in place, while 4 at
        // position 98 extend the file to 102.
        if (m.at + count > length(user)) {
            m.bytes.resize(static_cast<size_t>(m.at + count));
        }
        std::memcpy(m.bytes.data() + m.at, from, static_cast<size_t>(count));
        m.at += count;
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).at; }
};

void setLe32(unsigned char* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) {
        p[b] = static_cast<unsigned char>(v >> (8 * b));
    }
}

// libsndfile gives a float WAV a 16-byte format chunk; every format but plain PCM needs the size field
// that follows (readers such as sox warn without it). Inserted as zero: no extra format bytes.
void completeFormatChunk(std::vector<unsigned char>& wav) {
    // 36 bytes are the RIFF header, one chunk header and the shortest format chunk; anything
    // smaller is left as it is.
    if (wav.size() < 12 + 8 + 16 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        return;
    }
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t length = le32(&wav[at + 4]);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0) {
            // Tag 1 is plain PCM, complete at 16 bytes. A longer chunk already has the field, so a
            // second call changes nothing.
            if (length == 16 && le16(&wav[at + 8]) != 1) {
                // The insertion moves all that follows by two bytes, so both enclosing sizes must
                // grow with it: the format chunk's from 16 to 18 and the RIFF size by 2. Both size
                // fields lie before the insertion point and keep their offsets. Two bytes also
                // keep later chunks on even offsets.
                wav.insert(wav.begin() + static_cast<long>(at + 8 + 16), {0, 0});
                setLe32(&wav[at + 4], 18);
                setLe32(&wav[4], le32(&wav[4]) + 2);
            }
            return;
        }
        at += 8 + length + (length & 1);
    }
}

// Tells whether samples beyond full scale count as clipped. Whatever is not listed here as float
// or lossy counts as integer.
bool integerSubformat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return false;
    default:
        return true;
    }
}

// Searches the types this libsndfile build offers, so the result depends on how the library was
// built. Returns 0 when nothing matches.
int majorFormatFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    SF_FORMAT_INFO info;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        // The format field is the index going in and the type's code coming out, so it has to be
        // set again on each pass.
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension && ext == info.extension) {
            return info.format;
        }
    }
    // Each library entry carries a single extension, so further common spellings are mapped by
    // hand.
    if (ext == "aif") {
        return SF_FORMAT_AIFF;
    }
    if (ext == "ogg" || ext == "opus") {
        return SF_FORMAT_OGG;
    }
    return 0;
}

// Returns the type and sample format combined, or 0 with error set. The same arguments give the
// same answer, so writeAudio can call it again after formatWritable has accepted the path.
int chooseFormat(const std::string& path, const AudioData& like, OutputFormat format, std::string& error) {
    int major = majorFormatFor(path);
    if (major == 0) {
        // An unknown extension is refused, but a path without one becomes a WAV: "take.xyz" fails,
        // "take" does not.
        if (!lowerExtension(path).empty()) {
            error = path + ": no sound file type is known for the extension ." + lowerExtension(path);
            return 0;
        }
        major = SF_FORMAT_WAV;
    }
    SF_INFO info{};
    // Adding 0.5 before the cut to int rounds to the nearest rate: 44099.7 becomes 44100.
    info.samplerate = static_cast<int>(like.sampleRate + 0.5);
    info.channels = like.channels;
    if (format == OutputFormat::Source && like.sourceFormat != 0) {
        // Only the sample format is taken from the input; the container follows the new path. A
        // 24-bit AIFF written to a .wav path stays 24-bit.
        info.format = major | (like.sourceFormat & SF_FORMAT_SUBMASK);
    } else {
        // Float where the type holds it; else the type's best: Vorbis or Opus in Ogg, 24 bits (FLAC), 16.
        const int ogg = lowerExtension(path) == "opus" ? int{SF_FORMAT_OPUS} : int{SF_FORMAT_VORBIS};
        for (const int sub : {int{SF_FORMAT_FLOAT}, major == SF_FORMAT_OGG ? ogg : int{SF_FORMAT_PCM_24},
                              int{SF_FORMAT_PCM_16}}) {
            // The check also looks at rate and channels, set above. For FLAC, float fails and
            // 24-bit passes, which ends the loop. If nothing passes, the last candidate stays in
            // info and the check below reports it.
            info.format = major | sub;
            if (sf_format_check(&info)) {
                break;
            }
        }
    }
    const int full = info.format;
    if (!sf_format_check(&info)) {
        error =
            path + (format == OutputFormat::Source ? ": this file type cannot hold the input's sample format"
                                                   : ": this file type cannot hold these samples");
        return 0;
    }
    return full;
}

#else

// Our WAV subset: PCM 16, 24 and 32 bit and IEEE float 32, plain or extensible headers.
constexpr int kWavPcm16 = 1, kWavPcm24 = 2, kWavPcm32 = 3, kWavFloat = 4;

bool readWav(const std::string& path, AudioData& data, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes, error)) {
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a WAV file (this build reads WAV, .raw and .f32 only)";
        return false;
    }
    int kind = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* sampleBytes = nullptr;
    size_t sampleSize = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(&bytes[at + 4]);
        const size_t body = at + 8;
        // Limits the chunk to the bytes present, so a file that was cut off still yields the
        // samples it holds.
        const size_t avail = std::min<size_t>(size, bytes.size() - body);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && avail >= 16) {
            uint16_t tag = le16(&bytes[body]);
            channels = le16(&bytes[body + 2]);
            rate = le32(&bytes[body + 4]);
            bits = le16(&bytes[body + 14]);
            // 0xFFFE marks the extensible header, where the real tag is the first two bytes of the
            // subformat at offset 24; reading it takes 26 bytes.
            if (tag == 0xFFFE && avail >= 26) {
                tag = le16(&bytes[body + 24]);
            }
            if (tag == 1 && bits == 16) {
                kind = kWavPcm16;
            } else if (tag == 1 && bits == 24) {
                kind = kWavPcm24;
            } else if (tag == 1 && bits == 32) {
                kind = kWavPcm32;
            } else if (tag == 3 && bits == 32) {
                kind = kWavFloat;
            }
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            sampleBytes = &bytes[body];
            sampleSize = avail;
        }
        at = body + size + (size & 1);
    }
    if (kind == 0 || channels < 1 || rate == 0 || !sampleBytes) {
        error = path + ": unsupported WAV layout (this build reads 16/24/32-bit PCM and 32-bit float)";
        return false;
    }
    const size_t width = static_cast<size_t>(bits / 8);
    // Keeps whole frames only: 10 bytes of 16-bit stereo are 10 / 4 = 2 frames, so 4 samples.
    const size_t count = sampleSize / (width * static_cast<size_t>(channels)) * static_cast<size_t>(channels);
    data.channels = channels;
    data.sampleRate = rate;
    data.sourceFormat = kind;
    data.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = sampleBytes + i * width;
        switch (kind) {
        case kWavPcm16:
            data.samples[i] = static_cast<float>(static_cast<int16_t>(le16(p)) / 32768.0);
            break;
        case kWavPcm24: {
            // Putting the three bytes at the top brings the sign to bit 31, and dividing by 256
            // scales back with the sign kept. FF FF FF becomes 0xFFFFFF00, which is -256, then -1.
            const int32_t v =
                static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                     static_cast<uint32_t>(p[2]) << 24) /
                256;
            data.samples[i] = static_cast<float>(v / 8388608.0);
            break;
        }
        case kWavPcm32:
            data.samples[i] = static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
            break;
        default: {
            const uint32_t v = le32(p);
            std::memcpy(&data.samples[i], &v, 4);
        }
        }
    }
    return true;
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) {
        out.push_back(static_cast<unsigned char>(v >> (8 * b)));
    }
}
// Takes the low 16 bits and ignores the rest, so a negative sample cast to unsigned is written
// correctly: -1 gives FF FF.
void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// As libsndfile does it, so that both builds write the same numbers: the full 32-bit value, rounded and
// clipped, then its top bits.
int32_t toPcm32(float x) {
    const double v = static_cast<double>(x) * 2147483648.0;
    // NaN fails both range tests below and would reach the integer conversion, which is undefined
    // for it; it is written as silence.
    if (!(v == v)) {
        return 0;
    }
    // Clipping has to precede the cast, since converting an out-of-range double is undefined. A
    // sample of exactly 1.0 scales to 2147483648, one too many, and becomes 2147483647; 0.5 gives
    // 1073741824, whose top 16 bits are 16384.
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(std::nearbyint(v));
}

bool writeWav(const std::string& path, const AudioData& data, int kind, std::string& error) {
    const int bits = kind == kWavPcm16 ? 16 : kind == kWavPcm24 ? 24 : 32;
    const uint32_t width = static_cast<uint32_t>(bits / 8);
    const uint32_t dataSize = static_cast<uint32_t>(data.samples.size()) * width;
    // Float needs the format chunk's size field and a fact chunk: 18 + 12 bytes more than PCM.
    const bool isFloat = kind == kWavFloat;
    std::vector<unsigned char> out;
    out.reserve(58 + dataSize);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 4 for WAVE, 24 for the format chunk and
    // 8 for the data header make 36. Float adds 2 + 12 for 50.
    put32(out, (isFloat ? 50 : 36) + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, isFloat ? 18 : 16);
    put16(out, isFloat ? 3 : 1);
    put16(out, static_cast<uint32_t>(data.channels));
    put32(out, static_cast<uint32_t>(data.sampleRate + 0.5));
    put32(out, static_cast<uint32_t>(data.sampleRate + 0.5) * width * static_cast<uint32_t>(data.channels));
    put16(out, width * static_cast<uint32_t>(data.channels));
    put16(out, static_cast<uint32_t>(bits));
    if (isFloat) {
        put16(out, 0);
        out.insert(out.end(), {'f', 'a', 'c', 't'});
        put32(out, 4);
        // The fact chunk counts frames, not samples over all channels.
        put32(out, static_cast<uint32_t>(data.frames()));
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataSize);
    for (float x : data.samples) {
        switch (kind) {
        case kWavPcm16:
            put16(out, static_cast<uint32_t>(toPcm32(x) >> 16));
            break;
        case kWavPcm24: {
            const uint32_t v = static_cast<uint32_t>(toPcm32(x) >> 8);
            out.push_back(static_cast<unsigned char>(v));
            out.push_back(static_cast<unsigned char>(v >> 8));
            out.push_back(static_cast<unsigned char>(v >> 16));
            break;
        }
        case kWavPcm32:
            put32(out, static_cast<uint32_t>(toPcm32(x)));
            break;
        default: {
            uint32_t v = 0;
            // Float samples keep their bits, so peaks beyond 1.0 survive.
            std::memcpy(&v, &x, 4);
            put32(out, v);
        }
        }
    }
    return writeOutputFile(path, out, error);
}

#endif

bool readSoundFile(const std::string& path, AudioData& data, std::string& error) {
#if TOLVANE_HAVE_SNDFILE
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // There is no handle after a failed open, so the message is asked for with a null one.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        error = path + ": the file names no channels or no sample rate";
        return false;
    }
    data.channels = info.channels;
    data.sampleRate = info.samplerate;
    data.sourceFormat = info.format;
    data.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, data.samples.data(), info.frames);
    // The buffer was sized from the header's frame count. Shrinking it to what was decoded removes
    // the zeros left by a short read: 30000 of 48000 stereo frames leave 60000 samples.
    data.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) *
                        static_cast<size_t>(info.channels));
    sf_close(file);
    return true;
#else
    return readWav(path, data, error);
#endif
}

// The file type and sample format only; the path itself is checked by checkWritable.
bool formatWritable(const std::string& path, const AudioData& like, OutputFormat format, std::string& error) {
    if (isRawPath(path)) {
        return true;
    }
#if TOLVANE_HAVE_SNDFILE
    return chooseFormat(path, like, format, error) != 0;
#else
    (void)like;
    (void)format;
    // Unlike chooseFormat, this build refuses a path without an extension.
    if (lowerExtension(path) != "wav") {
        error = path + ": this build writes .wav, .raw and .f32 files only";
        return false;
    }
    return true;
#endif
}

// Resets the whole report, so writeAudio sets floatRequested and bits after this call, not before.
void countClipping(const AudioData& data, bool integer, WriteReport& report) {
    report = WriteReport{};
    report.integer = integer;
    report.floatRequested = false;
    report.samples = static_cast<long>(data.samples.size());
    for (float x : data.samples) {
        const float magnitude = std::fabs(x);
        report.peak = std::max(report.peak, magnitude);
        // Exactly 1.0 is not counted. NaN compares false, so it affects neither this count nor the
        // peak.
        report.clipped += magnitude > 1.0f ? 1 : 0;
    }
    if (!integer) {
        // Float output clips nothing, but the peak stays in the report.
        report.clipped = 0;
    }
}

} // namespace

// Picks one channel out of the interleaved frames: in stereo, channel 1 from frame 10 starts at
// sample 21. A range past the end gives a shorter or empty result; start must not be negative and
// channel must be below data.channels.
std::vector<float> channelSlice(const AudioData& data, int channel, long start, long count) {
    std::vector<float> x;
    for (long i = start; i < start + count && i < data.frames(); ++i) {
        x.push_back(data.samples[static_cast<size_t>(i) * static_cast<size_t>(data.channels) +
                                 static_cast<size_t>(channel)]);
    }
    return x;
}

bool isRawPath(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "raw" || ext == "f32";
}

bool readAudio(const std::string& path, const RawLayout& raw, AudioData& data, std::string& error,
               std::vector<std::string>* notes) {
    data = AudioData{};
    if (isRawPath(path)) {
        return readRaw(path, raw, data, error);
    }
    if (!readSoundFile(path, data, error)) {
        data = AudioData{};
        return false;
    }
    uint64_t declared = 0, held = 0;
    unsigned frameBytes = 0;
    // The file is opened a second time only when the caller wants notes. A shortfall adds a note
    // but does not fail the read.
    if (notes && wavDataExtent(path, declared, held, frameBytes) && declared > held) {
        // The declared bytes become frames first: 1764000 bytes at 4 a frame are 441000 frames, or
        // 10.00 s at 44100 Hz.
        notes->push_back(path + " is shorter than its header says: the header declares " +
                         seconds(static_cast<double>(declared / frameBytes), data.sampleRate) +
                         " of audio, the file holds " +
                         seconds(static_cast<double>(data.frames()), data.sampleRate) +
                         " (cut off?); only what it holds is used");
    }
    return true;
}

bool checkWritable(const std::string& path, const AudioData& like, OutputFormat format, std::string& error) {
    // The format is checked first; if it is refused, the path is not checked at all.
    return formatWritable(path, like, format, error) && checkOutputPath(path, error);
}

// The report is filled before writeOutputFile runs, so it can hold values even when that last step
// fails and the result is false.
bool writeAudio(const std::string& path, const AudioData& data, OutputFormat format, std::string& error,
                WriteReport* report) {
    if (!formatWritable(path, data, format, error)) {
        return false;
    }
    WriteReport counted;
    if (isRawPath(path)) {
        countClipping(data, false, counted);
        if (report) {
            *report = counted;
        }
        return writeRaw(path, data, error);
    }
#if TOLVANE_HAVE_SNDFILE
    SF_INFO info{};
    info.samplerate = static_cast<int>(data.sampleRate + 0.5);
    info.channels = data.channels;
    info.format = chooseFormat(path, data, format, error);
    countClipping(data, integerSubformat(info.format), counted);
    counted.floatRequested = format == OutputFormat::Float32;
    counted.bits = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24   ? 24
                   : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 16
                                                                           : 0;
    // Must outlive the sound file handle, which writes into it until sf_close returns.
    MemoryFile memory;
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                     &MemoryFile::tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Without this, libsndfile lets values beyond full scale wrap round in integer formats,
    // turning a loud peak into one of the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = data.frames();
    const bool ok = sf_writef_float(file, data.samples.data(), frames) == frames;
    // Fetched before the close, which frees the handle.
    const std::string encoderError = sf_strerror(file);
    // Closing flushes the encoder and completes the header, so memory.bytes is finished only
    // afterwards and a failed close fails the write.
    const bool closed = sf_close(file) == 0;
    if (!ok || !closed) {
        error = "cannot write " + path + ": " + encoderError;
        return false;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        completeFormatChunk(memory.bytes);
    }
    if (report) {
        *report = counted;
    }
    return writeOutputFile(path, memory.bytes, error);
#else
    // sourceFormat holds one of the kWav values here. floatRequested stays false in this build, as
    // WAV can hold the float asked for.
    const int kind = format == OutputFormat::Source && data.sourceFormat != 0 ? data.sourceFormat : kWavFloat;
    countClipping(data, kind != kWavFloat, counted);
    if (report) {
        *report = counted;
    }
    return writeWav(path, data, kind, error);
#endif
}

std::string formatNote(const WriteReport& report, const std::string& path) {
    // Speaks up only when float was asked for and an integer format of known width was written; in
    // the other cases the note is empty.
    if (!report.floatRequested || !report.integer || report.bits == 0) {
        return {};
    }
    return path + ": this file type holds no float samples; written as " + std::to_string(report.bits) +
           "-bit integer, its best (a .wav keeps float)";
}

std::string clippingNote(const WriteReport& report, const std::string& path, const std::string& keepPeaks) {
    if (!report.integer || report.clipped == 0) {
        return {};
    }
    // Asking again for float would only give the same integer type.
    const std::string keep = report.floatRequested ? "write a .wav, which keeps them as float"
                                                   : "write float (" + keepPeaks + "), which keeps the peaks";
    // A nonzero clipped count means the peak is above 1.0, so the logarithm is positive: a peak of
    // 1.5 is 3.5 dB over.
    const double over = 20.0 * std::log10(static_cast<double>(report.peak));
    char text[512];
    // The advised cut is rounded up to whole decibels, with 0.05 added first as a margin: 3.52
    // gives 4, and 2.98 also gives 4 instead of 3. A very long path cuts the message short at the
    // buffer's size.
    std::snprintf(text, sizeof text,
                  "%ld of %ld samples in %s went beyond full scale and were clipped, the loudest by %.1f dB "
                  "(peak %.3f); "
                  "lower the voices' levels by %.0f dB or more, or %s",
                  report.clipped, report.samples, path.c_str(), over, static_cast<double>(report.peak),
                  std::ceil(over + 0.05), keep.c_str());
    return text;
}

} // namespace tolvane::host
