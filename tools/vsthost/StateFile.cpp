/*
 * Moves an effect's opaque state between the plug-in and bank or program files. Saving asks the
 * effect for its chunk, wraps it in a big-endian header and replaces the target through a
 * temporary neighbour; loading reads the file, checks the header against the length and the
 * effect's id, and only then hands the chunk over. Building and parsing share the header sizes
 * below, so a change to the layout has to be made in both. Failures return false with a text in
 * error.
 */
#include "StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvane::host {

namespace {

// The first letter lands in the top byte, so putBig writes the four letters in reading order. The
// unsigned char casts keep a negative char from spreading its sign over the other bytes.
constexpr std::uint32_t tag(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}

constexpr std::uint32_t kChunkMagic = tag('C', 'c', 'n', 'K');
constexpr std::uint32_t kBankChunk = tag('F', 'B', 'C', 'h');
constexpr std::uint32_t kProgramChunk = tag('F', 'P', 'C', 'h');
constexpr std::uint32_t kBankParams = tag('F', 'x', 'B', 'k');
constexpr std::uint32_t kProgramParams = tag('F', 'x', 'C', 'k');
constexpr std::size_t kProgramNameField = 28;
constexpr std::size_t kBankReserved = 124;
// Everything before the chunk's size field: 7 fields and the name, or 8 fields and the reserved bytes.
constexpr std::size_t kProgramHeader = 7 * 4 + kProgramNameField;
// The header sizes are also the offsets of the chunk's size field: 28 + 28 = 56 for a program and
// 32 + 124 = 156 for a bank. The chunk itself starts four bytes later, at 60 or 160.
constexpr std::size_t kBankHeader = 8 * 4 + kBankReserved;

void putBig(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// There is no bounds check: the caller must know that at + 3 lies inside the vector.
std::uint32_t big(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) << 24 | static_cast<std::uint32_t>(in[at + 1]) << 16 |
           static_cast<std::uint32_t>(in[at + 2]) << 8 | in[at + 3];
}

// Only a regular file is read, and only up to a bound far above any state: a link to a device or a FIFO
// would otherwise block or fill the memory without a word.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
#if defined(_WIN32)
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        error = path + " is not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
#else
    // Without O_NONBLOCK opening a FIFO waits for a writer; the check below refuses it before any read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // fstat asks about the descriptor already open, so the file checked is the file read even if
    // the path changes meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return false;
    }
    // On success the stream owns the descriptor and fclose closes both; only when fdopen fails
    // must it be closed by hand.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
#endif
    if (file == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char block[65536];
    std::size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // Checked before the block is appended, so the vector never grows past the bound. Counting
        // the bytes as they arrive also covers a file that grows while it is read.
        if (bytes.size() + got > kMaxStateFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge) {
        error = path + " is larger than " + std::to_string(kMaxStateFileBytes >> 20) +
                " MB, far more than any state";
        bytes.clear();
        return false;
    }
    if (failed) {
        error = "cannot read " + path;
    }
    return !failed;
}

// Writes a neighbour and moves it over the target only when it is complete.
bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    // In the same folder as the target, so the final move is a rename within one file system and
    // needs no copying.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts as much as fwrite's.
    // It is a statement of its own so that the file is closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
#if defined(_WIN32)
    // MOVEFILE_REPLACE_EXISTING is needed because the plain move fails on Windows when the target
    // exists.
    const bool moved = MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    const bool moved = std::rename(part.c_str(), path.c_str()) == 0;
#endif
    if (!moved) {
        error = "cannot replace " + path;
        std::remove(part.c_str());
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> stateFileBytes(StateKind kind, std::int32_t uniqueId, std::int32_t fxVersion,
                                         std::int32_t count, std::int32_t currentProgram,
                                         const std::string& programName, const void* chunk,
                                         std::size_t size) {
    const bool bank = kind == StateKind::bank;
    const std::size_t header = bank ? kBankHeader : kProgramHeader;
    std::vector<std::uint8_t> out;
    out.reserve(header + 4 + size);
    putBig(out, kChunkMagic);
    // The declared size leaves out the magic and this field itself, 8 bytes in all: a program with
    // a 10-byte chunk makes a file of 56 + 4 + 10 = 70 bytes and declares 62.
    putBig(out, static_cast<std::uint32_t>(header + 4 + size - 8));
    putBig(out, bank ? kBankChunk : kProgramChunk);
    putBig(out, bank ? 2 : 1);
    putBig(out, static_cast<std::uint32_t>(uniqueId));
    putBig(out, static_cast<std::uint32_t>(fxVersion));
    putBig(out, static_cast<std::uint32_t>(count));
    if (bank) {
        putBig(out, static_cast<std::uint32_t>(currentProgram));
        out.insert(out.end(), kBankReserved, 0);
    } else {
        char name[kProgramNameField] = {};
        // Copies at most 27 bytes into a zeroed field of 28, so a longer name is cut and the last
        // byte stays NUL.
        std::strncpy(name, programName.c_str(), kProgramNameField - 1);
        out.insert(out.end(), name, name + kProgramNameField);
    }
    putBig(out, static_cast<std::uint32_t>(size));
    const auto* data = static_cast<const std::uint8_t*>(chunk);
    out.insert(out.end(), data, data + size);
    return out;
}

bool parseStateFile(const std::vector<std::uint8_t>& bytes, std::int32_t uniqueId, StateKind& kind,
                    std::vector<std::uint8_t>& chunk, std::string& error) {
    // Twelve bytes cover the magic, the declared size and the form, the fields needed before the
    // header's length is known.
    if (bytes.size() < 12 || big(bytes, 0) != kChunkMagic) {
        error = "not a bank or program file";
        return false;
    }
    const std::uint32_t form = big(bytes, 8);
    // Refused apart from unknown forms, so that the message can say what kind of file this is.
    if (form == kBankParams || form == kProgramParams) {
        error = "a parameter-list file; only the opaque-chunk form is read";
        return false;
    }
    if (form != kBankChunk && form != kProgramChunk) {
        error = "not a bank or program file";
        return false;
    }
    const bool bank = form == kBankChunk;
    const std::size_t header = bank ? kBankHeader : kProgramHeader;
    if (bytes.size() < header + 4) {
        error = "the file ends inside its header";
        return false;
    }
    // The subtraction cannot wrap, since the length is known by now to be at least header + 4.
    if (big(bytes, 4) != bytes.size() - 8) {
        error = "the file's declared size does not match its length";
        return false;
    }
    // Offset 16 holds the id in both forms. The cast back to signed restores negative ids, which
    // were written as their unsigned bit pattern.
    if (static_cast<std::int32_t>(big(bytes, 16)) != uniqueId) {
        error = "the file belongs to another effect";
        return false;
    }
    const std::uint32_t size = big(bytes, header);
    // The chunk must fill the rest of the file exactly; neither missing nor trailing bytes are
    // accepted.
    if (size != bytes.size() - header - 4) {
        error = "the file's chunk size does not match its length";
        return false;
    }
    // The outputs are set only after every check, so a refused file leaves the caller's kind and
    // chunk as they were.
    kind = bank ? StateKind::bank : StateKind::program;
    chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header + 4), bytes.end());
    return true;
}

// The state is collected completely before the file is touched: if the effect gives none, && skips
// the write and an existing file stays.
bool saveStateFile(PluginHost& host, const std::string& path, StateKind kind, std::string& error) {
    std::vector<std::uint8_t> bytes;
    return stateFileBytes(host, kind, bytes, error) && writeFileReplacing(path, bytes, error);
}

// For bytes collected earlier; it needs no host and does not check that they form a state file.
bool writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    return writeFileReplacing(path, bytes, error);
}

bool stateFileBytes(PluginHost& host, StateKind kind, std::vector<std::uint8_t>& bytes, std::string& error) {
    AEffect* effect = host.effect();
    if (effect == nullptr) {
        error = "no effect is loaded";
        return false;
    }
    if ((effect->flags & effFlagsProgramChunks) == 0) {
        error = "the effect keeps no chunk state";
        return false;
    }
    void* data = nullptr;
    // Index 1 asks for the current program and 0 for the whole bank. The effect points data at its
    // own memory and returns the length; the bytes are copied below and the host frees nothing.
    const VstIntPtr size = host.dispatch(effGetChunk, kind == StateKind::program ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        error = "the effect gave no state";
        return false;
    }
    const bool bank = kind == StateKind::bank;
    // The count field depends on the kind: the number of programs for a bank, of parameters for a
    // program.
    bytes = stateFileBytes(kind, effect->uniqueID, effect->version,
                           bank ? effect->numPrograms : effect->numParams, host.program(),
                           bank ? std::string() : host.programName(), data, static_cast<std::size_t>(size));
    return true;
}

bool loadStateFile(PluginHost& host, const std::string& path, std::string& error) {
    AEffect* effect = host.effect();
    if (effect == nullptr) {
        error = "no effect is loaded";
        return false;
    }
    std::vector<std::uint8_t> bytes, chunk;
    if (!readFile(path, bytes, error)) {
        return false;
    }
    StateKind kind = StateKind::bank;
    if (!parseStateFile(bytes, effect->uniqueID, kind, chunk, error)) {
        // The parser knows only bytes, so the path is added to its message here; readFile already
        // names it.
        error = path + ": " + error;
        return false;
    }
    // The kind found in the file, not one chosen by the caller, decides whether the chunk replaces
    // the bank or a program. An empty chunk is refused without asking the effect, and an answer of
    // 0 counts as a refusal.
    if (chunk.empty() || host.dispatch(effSetChunk, kind == StateKind::program ? 1 : 0,
                                       static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
        error = path + ": the effect refused the state";
        return false;
    }
    return true;
}

} // namespace tolvane::host
