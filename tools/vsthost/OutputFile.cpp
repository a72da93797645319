/*
 * Delivers a finished byte buffer to a path, or to the standard output when the path is "-". On
 * both platforms a regular file takes the same route: a part file is created beside the target,
 * filled, flushed to disk and closed, and only then renamed over the target. Pipes and devices
 * skip the part file and are written straight. The check before a run goes through the same
 * part-file creation as the real write, so it meets the same folder errors. Helpers hand back a
 * raw system code, which the platform functions turn into one message naming the path.
 */
#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::host {
namespace {

constexpr int kPartAttempts = 100; // OUT.part, OUT.part1, ...: a stale or foreign part file is never reused

// Attempt 0 of "take.wav" gives "take.wav.part" and attempt 3 gives "take.wav.part3". The part
// lies in the target's own folder, which keeps the final rename within one file system.
std::string partName(const std::string& path, int attempt) {
    return path + ".part" + (attempt ? std::to_string(attempt) : std::string());
}

#if defined(_WIN32)

std::string systemReason(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text, nullptr);
    // When the system has no text for the code, n is 0 and the string stays empty, so the numeric
    // form at the end is used. System texts usually end in a full stop and a line break, which
    // would split the one-line message.
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) {
        s.pop_back();
    }
    return s.empty() ? "error " + std::to_string(code) : s;
}

bool writeAll(HANDLE h, const std::vector<unsigned char>& bytes, DWORD& code) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 16 MiB: 40 MiB
        // is sent as 16, 16 and 8. An empty buffer succeeds without a call.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            code = GetLastError();
            return false;
        }
        done += wrote;
    }
    return true;
}

HANDLE createPart(const std::string& path, std::string& part, DWORD& code) {
    for (int attempt = 0; attempt < kPartAttempts; ++attempt) {
        part = partName(path, attempt);
        // CREATE_NEW tests for the name and creates the file in one step, so another program's
        // file cannot be opened by mistake. Share mode 0 keeps others out until the handle is
        // closed.
        HANDLE h =
            CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            return h;
        }
        code = GetLastError();
        // Only a taken name is worth another attempt; a missing folder or denied access would fail
        // the same way each time. If every name is taken, code still holds the last "exists" error
        // for the message.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, so without the first test a missing path would pass as a
    // folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

#else

std::string systemReason(int code) {
    return std::strerror(code);
}

// "takes/a.wav" gives "takes", "a.wav" gives ".", and "/a.wav" gives "/" rather than an empty
// string, which could not be opened.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Missing and Regular lead to a part file and a rename, Stream to a direct write. With Refused the
// error text is already filled in, so callers just return.
enum class Target { Missing, Regular, Stream, Refused };

// What the path names, through links; `real` is the file a replacement goes to, so that a link to a take
// stays a link.
Target classify(const std::string& path, std::string& real, struct stat& st, std::string& error) {
    // lstat looks at the link itself, so a link to nothing is told apart from a path that does not
    // exist. A missing parent folder also gives ENOENT and counts as Missing here; creating the
    // part file then reports it.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            real = path;
            return Target::Missing;
        }
        error = "cannot write " + path + ": " + systemReason(errno);
        return Target::Refused;
    }
    const bool link = S_ISLNK(st.st_mode);
    // For a link, stat overwrites st with the target's data, which is why the link flag is saved
    // first. The type tests below and the caller's permission copy then work on the target.
    if (link && stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? path + " is a link to a missing file: give the file itself"
                                : "cannot write " + path + ": " + systemReason(errno);
        return Target::Refused;
    }
    if (S_ISREG(st.st_mode)) {
        real = path;
        if (link) {
            // The resolved name decides where the part file goes and what the rename replaces;
            // using the link's own path would replace the link. realpath allocates the buffer, so
            // it has to be freed here.
            char* resolved = realpath(path.c_str(), nullptr);
            if (!resolved) {
                error = "cannot write " + path + ": " + systemReason(errno);
                return Target::Refused;
            }
            real = resolved;
            std::free(resolved);
        }
        return Target::Regular;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        real = path;
        return Target::Stream;
    }
    error = S_ISDIR(st.st_mode)   ? path + " is a folder: give a file name"
            : S_ISBLK(st.st_mode) ? path + " is a block device: writing audio to it would overwrite the disk"
                                  : path + " is neither a file, a pipe nor a character device";
    return Target::Refused;
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes, int& code) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept only part of the data, so the loop goes on from done. A signal that
        // interrupts it before any byte is taken just repeats the call.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in for it; going on instead could loop
            // for ever.
            code = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int createPart(const std::string& path, std::string& part, int& code) {
    for (int attempt = 0; attempt < kPartAttempts; ++attempt) {
        part = partName(path, attempt);
        // O_EXCL makes creation fail if the name exists, even as a link, so callers may unlink the
        // part knowing that they made it. The umask narrows 0666 for a new file.
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        code = errno;
        if (code != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// A reader that goes away makes the write fail with EPIPE instead of ending the program.
class IgnoreBrokenPipe {
public:
    // The signal setting belongs to the whole process, so the old handler is kept and put back at
    // the end of the scope. A copy would restore it a second time, hence the deleted copy
    // operations.
    IgnoreBrokenPipe() { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    ~IgnoreBrokenPipe() { std::signal(SIGPIPE, previous_); }
    IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
    IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

private:
    void (*previous_)(int);
};

#endif

} // namespace

#if defined(_WIN32)

static bool checkPlatformPath(const std::string& path, std::string& error) {
    if (isFolder(path)) {
        error = path + " is a folder: give a file name";
        return false;
    }
    std::string part;
    DWORD code = 0;
    HANDLE h = createPart(path, part, code);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot write " + path + ": " + systemReason(code);
        return false;
    }
    // The handle was opened without sharing, so the file can be deleted only after it is closed.
    CloseHandle(h);
    DeleteFileA(part.c_str());
    return true;
}

static bool writePlatformFile(const std::string& path, const std::vector<unsigned char>& bytes,
                              std::string& error) {
    if (isFolder(path)) {
        error = path + " is a folder: give a file name";
        return false;
    }
    DWORD code = 0;
    // A device or a pipe ("NUL", "\\.\pipe\NAME") is written as it is.
    HANDLE existing = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            const bool ok = writeAll(existing, bytes, code);
            CloseHandle(existing);
            if (!ok) {
                error = "cannot write " + path + ": " + systemReason(code);
            }
            return ok;
        }
        // An ordinary file is only probed here, and nothing has been written to it. The handle
        // does not share deletion, so leaving it open would block the replacement below.
        CloseHandle(existing);
    }
    std::string part;
    HANDLE h = createPart(path, part, code);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot write " + path + ": " + systemReason(code);
        return false;
    }
    bool ok = writeAll(h, bytes, code);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (ok && !FlushFileBuffers(h)) {
        ok = false;
        code = GetLastError();
    }
    // Closed on success and failure alike: the part file can be neither moved nor deleted while
    // this unshared handle is open.
    CloseHandle(h);
    // The earlier file stays until the new one has replaced it in one step.
    if (ok && !MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        DeleteFileA(part.c_str());
        error = "cannot write " + path + ": " + systemReason(code);
    }
    return ok;
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Access 0 asks only for the file's attributes, and the backup flag lets folders be opened
        // as well. A path that cannot be opened gives false, so two spellings of a file not yet
        // created do not count as the same.
        HANDLE h = CreateFileA(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool ok = GetFileInformationByHandle(h, &info[i]) != 0;
        CloseHandle(h);
        if (!ok) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

#else

static bool checkPlatformPath(const std::string& path, std::string& error) {
    std::string real;
    struct stat st;
    switch (classify(path, real, st, error)) {
    case Target::Refused:
        return false;
    case Target::Stream:
        // access tests the permission without opening the pipe or device.
        if (::access(path.c_str(), W_OK) != 0) {
            error = "cannot write " + path + ": " + systemReason(errno);
            return false;
        }
        return true;
    case Target::Regular:
        // A write-protected take stays protected, although a rename could replace it.
        if (::access(real.c_str(), W_OK) != 0) {
            error = "cannot write " + path + ": " + systemReason(errno);
            return false;
        }
        break;
    case Target::Missing:
        break;
    }
    std::string part;
    int code = 0;
    // The trial part is made beside the resolved file, where the real write will need it, and
    // removed at once.
    const int fd = createPart(real, part, code);
    if (fd < 0) {
        error = "cannot write " + path + ": " + systemReason(code);
        return false;
    }
    ::close(fd);
    ::unlink(part.c_str());
    return true;
}

static bool writePlatformFile(const std::string& path, const std::vector<unsigned char>& bytes,
                              std::string& error) {
    std::string real;
    struct stat st;
    const Target target = classify(path, real, st, error);
    if (target == Target::Refused) {
        return false;
    }
    int code = 0;
    if (target == Target::Stream) {
        const IgnoreBrokenPipe guard;
        // Opening a pipe for writing waits until a reader has opened it. The guard above is
        // declared first, so it covers the writes and the close.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = fd >= 0;
        if (!ok) {
            code = errno;
        }
        ok = ok && writeAll(fd, bytes, code);
        // The close runs whenever the open succeeded, but its error counts only if nothing failed
        // earlier, so the message gives the first cause.
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
        if (!ok) {
            error = "cannot write " + path + ": " + systemReason(code);
        }
        return ok;
    }
    std::string part;
    const int fd = createPart(real, part, code);
    if (fd < 0) {
        error = "cannot write " + path + ": " + systemReason(code);
        return false;
    }
    // st describes a file only for Regular; after Missing it was never filled in. A mode of
    // 0100640 masked with 07777 gives 0640, and fchmod applies it without the umask.
    if (target == Target::Regular) {
        (void)::fchmod(fd, st.st_mode & 07777); // the new take keeps the old one's permissions
    }
    bool ok = writeAll(fd, bytes, code);
    // A full disk may show only here, after the writes were accepted.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // rename replaces the earlier file in one step: it is never removed first.
    if (ok && std::rename(part.c_str(), real.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(part.c_str());
        error = "cannot write " + path + ": " + systemReason(code);
        return false;
    }
    // The new file is already in place, so failing to open or sync the folder does not turn the
    // result into an error.
    const int folder = ::open(folderOf(real).c_str(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder); // the rename itself survives a crash
        ::close(folder);
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Inode numbers repeat across file systems, so the device must match too. stat follows links,
    // and a missing path makes the answer false.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

#endif

// "-" is the standard output, for a pipe into another program.
bool checkOutputPath(const std::string& path, std::string& error) {
    return path == "-" || checkPlatformPath(path, error);
}

bool writeOutputFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    if (path != "-") {
        return writePlatformFile(path, bytes, error);
    }
#if defined(_WIN32)
    // In text mode Windows would put a carriage return before each byte of value 10 and corrupt
    // binary data.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    if (!ok) {
        error = "cannot write to the standard output: " + std::string(std::strerror(errno));
    }
    return ok;
}

} // namespace tolvane::host
