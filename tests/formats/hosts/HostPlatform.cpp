/*
 * Implements module loading, a lock and a worker thread twice, once on the Win32 API and once on
 * dlopen and the standard library, with the same behaviour towards the callers. The worker and its
 * caller share one job pointer and a few flags under one lock, with one condition variable for
 * both directions: run() posts a job and sleeps until the worker marks it done. The constructor
 * returns once the worker has published its thread token, and the destructor asks it to quit and
 * waits for it.
 */
#include "HostPlatform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#endif

namespace tolvane::test {

ThreadToken currentThread() {
    // One object per thread: its address names the thread while it lives.
    static thread_local char marker = 0;
    // Thread-local storage gives each live thread its own marker, so the addresses differ without
    // any call to the system's thread ids.
    return reinterpret_cast<ThreadToken>(&marker);
}

#if defined(_WIN32)

void* openLibrary(const std::string& path, std::string& error) {
    void* h = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (h == nullptr) {
        error = "cannot load " + path + ": error " + std::to_string(GetLastError());
    }
    return h;
}

// Gives null for a name the library does not export; callers test for that.
void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

// An SRW lock is not recursive: a thread that takes it again while holding it deadlocks.
struct HostLock::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
};
void HostLock::lock() {
    AcquireSRWLockExclusive(&impl_->lock);
}
void HostLock::unlock() {
    ReleaseSRWLockExclusive(&impl_->lock);
}

// All fields but the thread handle are read and written under lock. job points at the caller's
// function object and is not a copy.
struct WorkerThread::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    const std::function<void()>* job = nullptr;
    bool started = false, done = false, quit = false;
    ThreadToken id = 0;
    HANDLE thread = nullptr;

    static DWORD WINAPI main(void* data) {
        Impl& w = *static_cast<Impl*>(data);
        AcquireSRWLockExclusive(&w.lock);
        w.id = currentThread();
        w.started = true;
        WakeAllConditionVariable(&w.wake);
        for (;;) {
            while (!w.quit && w.job == nullptr) {
                // Sleeping gives up the lock and takes it again on waking. Wake-ups can be
                // spurious, and run() waits on the same variable, so the condition is tested again
                // each time.
                SleepConditionVariableSRW(&w.wake, &w.lock, INFINITE, 0);
            }
            if (w.quit) {
                break;
            }
            const std::function<void()>* job = w.job;
            // The job runs without the lock, so that a caller waking early in run() can test done
            // and go back to sleep.
            ReleaseSRWLockExclusive(&w.lock);
            (*job)();
            AcquireSRWLockExclusive(&w.lock);
            // job must be cleared before the next turn of the loop, or the same job would run
            // again.
            w.job = nullptr;
            w.done = true;
            WakeAllConditionVariable(&w.wake);
        }
        ReleaseSRWLockExclusive(&w.lock);
        return 0;
    }
};

WorkerThread::WorkerThread() : impl_(new Impl) {
    impl_->thread = CreateThread(nullptr, 0, Impl::main, impl_.get(), 0, nullptr);
    AcquireSRWLockExclusive(&impl_->lock);
    // Waits for the worker to publish its token, so id() is valid as soon as the constructor
    // returns; if no thread was created there is nothing to wait for.
    while (impl_->thread != nullptr && !impl_->started) {
        SleepConditionVariableSRW(&impl_->wake, &impl_->lock, INFINITE, 0);
    }
    id_ = impl_->id;
    ReleaseSRWLockExclusive(&impl_->lock);
}

WorkerThread::~WorkerThread() {
    AcquireSRWLockExclusive(&impl_->lock);
    impl_->quit = true;
    WakeAllConditionVariable(&impl_->wake);
    ReleaseSRWLockExclusive(&impl_->lock);
    if (impl_->thread != nullptr) {
        // The lock is already released here; the worker needs it to see quit and leave.
        WaitForSingleObject(impl_->thread, INFINITE);
        CloseHandle(impl_->thread);
    }
}

// The job is not copied: its address stays good because run() returns only after done is set. One
// caller at a time, and never from inside a job, since the worker would then wait for itself.
void WorkerThread::run(const std::function<void()>& job) {
    AcquireSRWLockExclusive(&impl_->lock);
    impl_->job = &job;
    impl_->done = false;
    WakeAllConditionVariable(&impl_->wake);
    while (!impl_->done) {
        SleepConditionVariableSRW(&impl_->wake, &impl_->lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&impl_->lock);
}

#else

void* openLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not at a later call;
    // RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        error = "cannot load " + path + ": " + dlerror();
    }
    return h;
}

void* librarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}

struct HostLock::Impl {
    std::mutex mutex;
};
void HostLock::lock() {
    impl_->mutex.lock();
}
void HostLock::unlock() {
    impl_->mutex.unlock();
}

struct WorkerThread::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* job = nullptr;
    bool started = false, done = false, quit = false;
    ThreadToken id = 0;
    std::thread thread;
};

WorkerThread::WorkerThread() : impl_(new Impl) {
    Impl& w = *impl_;
    w.thread = std::thread([&w] {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.id = currentThread();
        w.started = true;
        w.wake.notify_all();
        for (;;) {
            // The predicate is tested under the lock before sleeping, so a job posted before the
            // worker gets here is not missed.
            w.wake.wait(lock, [&w] { return w.quit || w.job != nullptr; });
            if (w.quit) {
                return;
            }
            const std::function<void()>* job = w.job;
            lock.unlock();
            (*job)();
            lock.lock();
            w.job = nullptr;
            w.done = true;
            w.wake.notify_all();
        }
    });
    std::unique_lock<std::mutex> lock(w.mutex);
    w.wake.wait(lock, [&w] { return w.started; });
    id_ = w.id;
}

WorkerThread::~WorkerThread() {
    {
        // The inner scope frees the mutex before join(); held across it, the worker could never
        // wake to see quit.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->quit = true;
        impl_->wake.notify_all();
    }
    impl_->thread.join();
}

void WorkerThread::run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->job = &job;
    // done is still true from the job before; without the reset the wait below would return at
    // once.
    impl_->done = false;
    impl_->wake.notify_all();
    impl_->wake.wait(lock, [this] { return impl_->done; });
}

#endif

HostLock::HostLock() : impl_(new Impl) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
HostLock::~HostLock() = default;

} // namespace tolvane::test
