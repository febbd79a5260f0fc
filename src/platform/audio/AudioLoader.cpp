/*
 * Jobs move from queued to finished under one mutex, which a worker releases while it decodes.
 * Drain swaps the finished batch out and runs its callbacks unlocked, so a callback may call
 * Submit.
 */
#include "platform/audio/AudioLoader.h"

#include <algorithm>

namespace platform {

AudioLoader::AudioLoader(int workers) {
    // A request for 0 still gets one worker, without which no job would ever leave the queue.
    workers = std::clamp(workers, 1, 8);
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this] { Work(); });
}

AudioLoader::~AudioLoader() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a worker about to sleep cannot miss it.
        stopping = true;
        queued.clear();
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
}

void AudioLoader::Submit(std::filesystem::path path, Done done) {
    ++pending;
    {
        std::lock_guard lock(mutex);
        queued.push_back(Job{std::move(path), std::move(done), {}});
    }
    wake.notify_one();
}

int AudioLoader::Drain() {
    {
        // Checked first: an idle frame neither waits for the workers nor allocates.
        std::lock_guard lock(mutex);
        if (finished.empty()) return 0;
        ready.swap(finished);
    }
    const int count = static_cast<int>(ready.size());
    for (auto& job : ready) {
        // Lowered first, so Pending() inside the callback no longer counts this job.
        --pending;
        if (job.done) job.done(std::move(job.result));
    }
    ready.clear();
    return count;
}

void AudioLoader::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queued.empty(); });
            if (stopping) return;
            job = std::move(queued.front());
            queued.pop_front();
            // Raised under the same lock as the pop, so WaitForPending cannot find the queue empty
            // and miss this job.
            ++decoding;
        }
        job.result = AudioClip::LoadOggFile(job.path);
        {
            std::lock_guard lock(mutex);
            finished.push_back(std::move(job));
            --decoding;
        }
        decoded.notify_all();
    }
}

bool AudioLoader::WaitForPending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return decoded.wait_for(lock, timeout, [this] { return queued.empty() && decoding == 0; });
}

} // namespace platform
