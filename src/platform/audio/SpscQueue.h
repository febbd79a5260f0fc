#pragma once
// Bounded lock-free queue for exactly one producer thread and one consumer thread.
// Storage is fixed at construction, so neither side ever allocates; the audio
// thread uses it to take commands from the main thread and to hand events back.

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace platform {

template <typename T, std::size_t Capacity> class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "items are copied across threads byte for byte");

  public:
    // Producer thread only. False when full; the item is not taken.
    bool Push(const T& item) noexcept {
        const std::size_t tail = tailIndex.load(std::memory_order_relaxed);
        if (tail - headIndex.load(std::memory_order_acquire) == Capacity) return false;
        slots[tail & (Capacity - 1)] = item;
        tailIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when empty.
    bool Pop(T& item) noexcept {
        const std::size_t head = headIndex.load(std::memory_order_relaxed);
        if (head == tailIndex.load(std::memory_order_acquire)) return false;
        item = slots[head & (Capacity - 1)];
        headIndex.store(head + 1, std::memory_order_release);
        return true;
    }

    // Any thread; a snapshot that may be stale by the time it is read.
    std::size_t Size() const noexcept {
        return tailIndex.load(std::memory_order_acquire) - headIndex.load(std::memory_order_acquire);
    }

  private:
    std::array<T, Capacity> slots{};
    // Apart so producer and consumer do not fight over one cache line.
    alignas(64) std::atomic<std::size_t> headIndex{0};
    alignas(64) std::atomic<std::size_t> tailIndex{0};
};

} // namespace platform
