/*
 * Collects callables under a mutex and runs them outside it: Drain swaps them into a local batch,
 * so a completion may itself Post without deadlock.
 */
#include "engine/CompletionQueue.h"

namespace engine {

void CompletionQueue::Post(std::function<void()> completion) {
    if (!completion) return;
    std::lock_guard lock(mutex);
    queue.push_back(std::move(completion));
}

void CompletionQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) return;
        batch.swap(queue);
    }
    for (auto& f : batch)
        f();
}

} // namespace engine
