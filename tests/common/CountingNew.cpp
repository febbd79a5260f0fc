/*
 * Replaces the global new and delete with malloc and free, adding one to a shared total for each
 * request made while the calling thread's flag is set.
 */
#include "common/CountingNew.h"

#include <cstdlib>
#include <new>

namespace counting_new {

thread_local bool counting = false;
std::atomic<long> allocations{0};

} // namespace counting_new

namespace {
void* Allocate(std::size_t n) {
    if (counting_new::counting) counting_new::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for a failure, so zero bytes become one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
// Doesn't go through Allocate, whose throw would end the program inside noexcept; failure returns
// null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting_new::counting) counting_new::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (counting_new::counting) counting_new::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
