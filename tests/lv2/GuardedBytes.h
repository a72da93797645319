// Bytes a test hands to the plug-in or its UI, placed so that they end where an unreadable page begins
// (after zeros up to the next multiple of 8: atoms start 8-byte aligned): a read past them faults at once,
// in every build, instead of reading whatever lies there.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvane::test {

class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (bytes.size() + page - 1) / page + 1;
        length_ = (pages + 1) * page;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = map == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(map);
        if (base_ == nullptr) {
            return;
        }
        std::uint8_t* guard = base_ + pages * page;
        mprotect(guard, page, PROT_NONE);
        data_ = guard - ((bytes.size() + 7) & ~std::size_t{7});
        if (!bytes.empty()) {
            std::memcpy(data_, bytes.data(), bytes.size());
        }
        size_ = bytes.size();
    }
    ~GuardedBytes() {
        if (base_ != nullptr) {
            munmap(base_, length_);
        }
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Null when the pages could not be had.
    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t length_ = 0;
};

} // namespace tolvane::test
