#pragma once
// Hands work finished on a helper thread (a decoded sample, a finished transfer) to the
// main thread: Post from any thread, Drain on the main thread (register it with
// World::AddCompletionDrain so it runs at the start of every frame).

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class CompletionQueue {
  public:
    // Any thread.
    void Post(std::function<void()> completion);
    // Main thread. Runs what was posted before the call, in order; completions posted
    // while draining wait for the next drain.
    void Drain();

  private:
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
};

} // namespace engine
