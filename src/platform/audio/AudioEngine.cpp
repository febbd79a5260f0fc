/*
 * Carries main-thread calls to the audio thread and brings its answers back. Send pushes commands
 * to the renderer and parks those that do not fit in overflow; DrainCompletions retries them, runs
 * finished loads, hands out events and drops clips no longer in use. Clip lifetime depends on
 * commandsSent matching the renderer's own count, so commands must reach the renderer through
 * Send.
 */
#include "platform/audio/AudioEngine.h"

#include "platform/Log.h"
#include "platform/audio/AudioRenderer.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace platform {

namespace {

std::array<bool, AudioRenderer::MaxGroups> TempoGroups() {
    std::array<bool, AudioRenderer::MaxGroups> tempo{};
    tempo[AudioMixer::RhythmGroup] = true;
    // A chord loop is stretched to the rhythm's bars (AudioVoice::FollowBars).
    tempo[AudioMixer::ChordGroup] = true;
    return tempo;
}

} // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioDevice> d, Log* l, MixOutput output)
    : device(std::move(d)), log(l), renderer(std::make_unique<AudioRenderer>(TempoGroups(), output)),
      mixer(*this) {
    // Filled from the top down because AcquireVoiceSlot takes from the back, so slot 0 goes out
    // first.
    for (int s = AudioRenderer::MaxVoices - 1; s >= 0; --s)
        freeVoiceSlots.push_back(s);
}

AudioEngine::~AudioEngine() {
    // The device must stop before the renderer goes, since its thread calls into the renderer
    // until Stop returns.
    Stop();
    renderer.reset();
}

bool AudioEngine::Start() {
    if (running) return true;
    running = device->Start(*renderer);
    if (!running && log) log->Error("audio: the output device " + device->DriverName() + " did not start");
    return running;
}

void AudioEngine::Stop() {
    if (!running) return;
    device->Stop();
    running = false;
    CollectClips();
}

std::int64_t AudioEngine::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t AudioEngine::FramesRendered() const {
    return renderer->FramesRendered();
}
double AudioEngine::MixLoad() const {
    const auto frames = renderer->FramesRendered();
    // Seconds of work over seconds of sound: 20,000,000 ns spent on 48000 frames is 0.02 / 1.0 =
    // 0.02. Before the first frame it is 0, which avoids dividing by zero.
    return frames > 0 ? renderer->TotalProcessNs() / 1e9 / (double(frames) / SampleRate) : 0.0;
}

double AudioEngine::LongestMixMs() const {
    return renderer->LongestProcessNs() / 1e6;
}

std::uint64_t AudioEngine::EventsDropped() const {
    return renderer->EventsDropped();
}
std::uint64_t AudioEngine::VoiceState(int slot) const {
    return renderer->VoiceState(slot);
}

void AudioEngine::SetListenerVolume(float volume) {
    // Only NaN differs from itself; clamp would let it through to the mix.
    if (!(volume == volume)) return;
    listenerVolume = std::clamp(volume, 0.0f, 1.0f);
    AudioCommand c;
    c.type = AudioCommandType::SetListenerVolume;
    c.a = listenerVolume;
    Send(c);
}

void AudioEngine::Send(const AudioCommand& command, const std::shared_ptr<const AudioClip>& keep) {
    ++commandsSent;
    if (keep) {
        // One entry per clip: sending it again moves lastCommand forward, so the newest command
        // that names the clip decides how long it is held.
        auto& entry = kept[keep.get()];
        entry.clip = keep;
        entry.lastCommand = commandsSent;
    }
    // Older commands go first. While some still wait, the new one joins the back, otherwise a stop
    // could overtake its play.
    if (!overflow.empty()) Flush();
    if (overflow.empty() && renderer->PushCommand(command)) return;
    overflow.push_back(command);
}

void AudioEngine::Flush() {
    while (!overflow.empty() && renderer->PushCommand(overflow.front()))
        overflow.pop_front();
}

int AudioEngine::NextStreamId() {
    const int id = nextStreamId;
    // Wraps to 1 before the int can overflow, so ids stay positive.
    nextStreamId = nextStreamId == INT_MAX ? 1 : nextStreamId + 1;
    return id;
}

int AudioEngine::AcquireVoiceSlot() {
    if (freeVoiceSlots.empty()) return -1;
    const int slot = freeVoiceSlots.back();
    freeVoiceSlots.pop_back();
    return slot;
}

void AudioEngine::ReleaseVoiceSlot(int slot) {
    // The -1 of a failed AcquireVoiceSlot may be passed back and is ignored.
    if (slot >= 0) freeVoiceSlots.push_back(slot);
}

std::uint32_t AudioEngine::NextGeneration() {
    nextGeneration = (nextGeneration + 1) & AudioRenderer::GenerationMask;
    return nextGeneration;
}

void AudioEngine::LoadClipAsync(std::filesystem::path path, std::function<void(AudioClipResult)> done) {
    loader.Submit(std::move(path), [this, done = std::move(done)](AudioClipResult result) {
        // A failed load is logged here and still reaches done, which has to test the result.
        if (!result && log) log->Warning("audio: " + result.error);
        if (done) done(std::move(result));
    });
}

void AudioEngine::CollectClips() {
    // A clip's memory may go once the audio thread has taken every command that named it
    // and no playback of it remains; commands still queued keep it.
    const std::uint64_t processed = renderer->CommandsProcessed();
    // Both conditions are needed. If commands 7 and 9 name a clip and 8 are processed, it stays
    // even with no users, as command 9 still holds its raw pointer.
    for (auto it = kept.begin(); it != kept.end();) {
        if (processed >= it->second.lastCommand &&
            it->second.clip->audioUsers.load(std::memory_order_acquire) == 0)
            it = kept.erase(it);
        else
            ++it;
    }
}

void AudioEngine::DrainCompletions() {
    // Commands parked since the last frame get their chance before load callbacks can send new
    // ones.
    Flush();
    loader.Drain();
    AudioEvent e;
    while (renderer->PopEvent(e)) {
        if (e.type == AudioEventType::StreamStarted || e.type == AudioEventType::VoiceStarted)
            playLatency.Add(static_cast<double>(e.latencyNs) / 1e6);
        if (onEvent) onEvent(e);
    }
    CollectClips();
}

} // namespace platform
