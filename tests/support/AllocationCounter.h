#pragma once

#include <cstddef>

namespace tolvane {
namespace test {

// Counts heap allocations made through the global operator new (every form) while at least one
// AllocationScope is alive. Linking tolvane_alloc_counter replaces the global operators.
std::size_t allocationCount() noexcept;

class AllocationScope {
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations since this scope opened (on any thread).
    std::size_t count() const noexcept;

private:
    std::size_t start_;
};

} // namespace test
} // namespace tolvane
