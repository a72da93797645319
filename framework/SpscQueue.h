// A bounded lock-free queue for one producer thread and one consumer thread: an audio thread hands values
// to the rest of the program (or the reverse) through these without locking or allocating.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace tolvane {

template <typename T> class SpscQueue {
    static_assert(std::is_trivially_copyable<T>::value, "items are copied between threads as plain values");

public:
    // Holds at least `capacity` items; the storage is made here, never later.
    explicit SpscQueue(std::size_t capacity) {
        std::size_t size = 2;
        while (size < capacity + 1) {
            size *= 2;
        }
        mask_ = size - 1;
        items_ = std::make_unique<T[]>(size);
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const { return mask_; }

    // Producer side. False (nothing written) when the queue is full: the consumer fell behind.
    bool push(const T& item) noexcept { return pushSome(&item, 1) == 1; }
    // As many of the n items as fit, in order; the count written.
    std::size_t pushSome(const T* items, std::size_t n) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t room = mask_ - (head - tail);
        const std::size_t count = n < room ? n : room;
        for (std::size_t i = 0; i < count; ++i) {
            items_[(head + i) & mask_] = items[i];
        }
        head_.store(head + count, std::memory_order_release);
        return count;
    }

    // Consumer side.
    bool pop(T& item) noexcept { return popSome(&item, 1) == 1; }
    std::size_t popSome(T* items, std::size_t n) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t available = head - tail;
        const std::size_t count = n < available ? n : available;
        for (std::size_t i = 0; i < count; ++i) {
            items[i] = items_[(tail + i) & mask_];
        }
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }

private:
    std::unique_ptr<T[]> items_;
    std::size_t mask_ = 0;
    // Free-running counters on their own cache lines; only their difference is used.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace tolvane
