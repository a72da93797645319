// What our format hosts need of the platform: loading a module, and the few thread tools they use. The
// Windows cross builds' C++ library has no std::thread or std::mutex, so these stand on the system's own
// threads there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvane::test {

// A loaded shared object or DLL; null with the reason in `error`.
void* openLibrary(const std::string& path, std::string& error);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);

// The calling thread; equal values, the same thread.
using ThreadToken = std::uintptr_t;
ThreadToken currentThread();

class HostLock {
public:
    HostLock();
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    // Held while it lives.
    class Held {
    public:
        explicit Held(HostLock& lock) : lock_(lock) { lock_.lock(); }
        ~Held() { lock_.unlock(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        HostLock& lock_;
    };
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A thread of its own that runs the jobs handed to it, one at a time; run() returns when the job is done.
class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    void run(const std::function<void()>& job);
    ThreadToken id() const { return id_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ThreadToken id_ = 0;
};

} // namespace tolvane::test
