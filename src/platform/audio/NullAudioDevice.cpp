/*
 * Runs a thread that calls Process once per buffer period and ignores the samples. Start prepares
 * the callback before the thread exists, and Stop joins the thread before releasing it, so Process
 * never overlaps either.
 */
#include "platform/audio/NullAudioDevice.h"

#include <chrono>

namespace platform {

NullAudioDevice::NullAudioDevice(int frames) : bufferFrames(frames) {}

NullAudioDevice::~NullAudioDevice() {
    Stop();
}

bool NullAudioDevice::Start(AudioRenderCallback& cb) {
    if (running.load()) return true;
    callback = &cb;
    buffer.assign(static_cast<std::size_t>(bufferFrames) * 2, 0.0f);
    callback->Prepare(SampleRate, bufferFrames);
    running.store(true);
    thread = std::thread([this] { Run(); });
    return true;
}

void NullAudioDevice::Stop() {
    // The exchange lets a repeated Stop, such as the destructor's, return without joining twice.
    if (!running.exchange(false)) return;
    thread.join();
    callback->Release();
    callback = nullptr;
}

void NullAudioDevice::Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * bufferFrames / SampleRate);
    auto next = Clock::now();
    while (running.load(std::memory_order_acquire)) {
        callback->Process(buffer.data(), bufferFrames);
        // Stepping from the previous deadline, not from now, keeps small wake-up delays from
        // adding up.
        next += period;
        const auto now = Clock::now();
        // After a long stall (a suspended machine) start afresh instead of racing to catch up.
        if (now - next > 20 * period) next = now;
        std::this_thread::sleep_until(next);
    }
}

} // namespace platform
