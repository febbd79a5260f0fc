#pragma once
// A global operator new that counts the allocations made on the threads that set `counting`.
// CountingNew.cpp holds the replacement: add it to the sources of a binary of its own.
#include <atomic>

namespace counting_new {

extern thread_local bool counting;
extern std::atomic<long> allocations;

} // namespace counting_new
