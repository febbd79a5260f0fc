#pragma once
// Decodes sound files on worker threads and hands the results back to the main thread.
// Submit and Drain are main-thread calls; the decoding itself never touches the audio
// thread. Callbacks run inside Drain, on the main thread, in completion order.

#include "platform/audio/AudioClip.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class AudioLoader {
  public:
    using Done = std::function<void(AudioClipResult)>;

    explicit AudioLoader(int workers = 2);
    // Waits for the decode in progress; queued jobs are dropped and their callbacks never run.
    ~AudioLoader();

    // Main thread.
    void Submit(std::filesystem::path path, Done done);
    // Main thread: runs the callbacks of finished jobs. Returns how many ran.
    int Drain();
    // Main thread: jobs submitted whose callbacks have not run yet.
    int Pending() const { return pending; }
    // Main thread: blocks until every job submitted so far has been decoded (its callback
    // then runs at the next Drain). False when `timeout` passed first. For runs on a manual
    // clock, which must not depend on how fast this machine decodes.
    bool WaitForPending(std::chrono::milliseconds timeout);

  private:
    struct Job {
        std::filesystem::path path;
        Done done;
        AudioClipResult result;
    };
    void Work();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable decoded;
    std::deque<Job> queued;
    std::deque<Job> finished;
    std::deque<Job> ready; // main thread: the batch whose callbacks are running
    bool stopping = false;
    int pending = 0;
    int decoding = 0; // under mutex: jobs a worker has taken and not yet finished
    std::vector<std::thread> threads;
};

} // namespace platform
