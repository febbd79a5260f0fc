#include "platform/audio/AudioRenderer.h"

#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform {

namespace {

constexpr float MinRate = 0.5f, MaxRate = 2.0f;
// Silence a stretcher keeps producing after its last voice ended, so its tail is heard.
constexpr int StretchTailFrames = 9600;

// Catmull-Rom (cubic Hermite) through four neighbours: smooth enough that rate changes
// of a key sample do not buzz, cheap enough for every stream.
inline float Hermite(float xm1, float x0, float x1, float x2, float t) noexcept {
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

// Frame k of a clip's channel; outside the clip: wrapped when looping, else silence
// past the end and the first sample before the start.
inline float At(const float* d, std::int64_t frames, int channels, int channel, std::int64_t k,
                bool looping) noexcept {
    if (k >= frames) {
        if (!looping) return 0.0f;
        k %= frames;
    } else if (k < 0) {
        k = looping ? (k % frames + frames) % frames : 0;
    }
    return d[k * channels + channel];
}

// Reads the clip at a fractional frame; fills l and r (mono clips give both the same).
inline void Read(const AudioClip& clip, double position, bool looping, float& l, float& r) noexcept {
    const float* d = clip.Data();
    const std::int64_t frames = clip.Samples();
    const int ch = clip.Channels();
    const auto i = static_cast<std::int64_t>(position);
    const float t = static_cast<float>(position - static_cast<double>(i));
    if (i >= 1 && i + 2 < frames) {
        const float* p = d + (i - 1) * ch;
        l = Hermite(p[0], p[ch], p[2 * ch], p[3 * ch], t);
        r = ch == 2 ? Hermite(p[1], p[ch + 1], p[2 * ch + 1], p[3 * ch + 1], t) : l;
        return;
    }
    l = Hermite(At(d, frames, ch, 0, i - 1, looping), At(d, frames, ch, 0, i, looping),
                At(d, frames, ch, 0, i + 1, looping), At(d, frames, ch, 0, i + 2, looping), t);
    if (ch == 2)
        r = Hermite(At(d, frames, ch, 1, i - 1, looping), At(d, frames, ch, 1, i, looping),
                    At(d, frames, ch, 1, i + 1, looping), At(d, frames, ch, 1, i + 2, looping), t);
    else
        r = l;
}

// Frame k of clip a followed by clip b (b wrapped when it loops, silent past its end): a
// playback about to hand over to a queued clip interpolates across the join as if the two
// were one clip.
inline float JoinedAt(const AudioClip& a, const AudioClip& b, bool bLoops, int channel,
                      std::int64_t k) noexcept {
    const AudioClip* c = &a;
    if (k < 0) {
        k = 0;
    } else if (k >= a.Samples()) {
        c = &b;
        k -= a.Samples();
        if (k >= b.Samples()) {
            if (!bLoops) return 0.0f;
            k %= b.Samples();
        }
    }
    return c->Data()[k * c->Channels() + std::min(channel, c->Channels() - 1)];
}

inline void ReadJoined(const AudioClip& a, const AudioClip& b, bool bLoops, double position, float& l,
                       float& r) noexcept {
    const auto i = static_cast<std::int64_t>(position);
    const float t = static_cast<float>(position - static_cast<double>(i));
    float v[2];
    for (int ch = 0; ch < 2; ++ch)
        v[ch] = Hermite(JoinedAt(a, b, bLoops, ch, i - 1), JoinedAt(a, b, bLoops, ch, i),
                        JoinedAt(a, b, bLoops, ch, i + 1), JoinedAt(a, b, bLoops, ch, i + 2), t);
    l = v[0];
    r = v[1];
}

// A sound that ends (no loop left) is faded over its last clip frames, so a file cut off
// without a release still ends without a click.
constexpr double EndFadeFrames = 64;

inline float EndFade(double length, double position, bool ending) noexcept {
    if (!ending) return 1.0f;
    return static_cast<float>(std::min(1.0, std::max(0.0, (length - position) / EndFadeFrames)));
}

// The common case, kept branch-free: every neighbour inside the clip, gains steady or (Ramped)
// moving by dl, dr a frame, frame i at gl + dl × (i + 1) as GainRamp::Next would give it.
// Mixes up to `frames` frames and returns how many it did; stops `margin` clip frames
// before the end (at least the interpolation's reach).
template <bool Ramped>
inline int MixRun(const AudioClip& clip, double& position, double step, float gl, float dl, float gr,
                  float dr, float* bus, int frames, double margin) noexcept {
    const double length = static_cast<double>(clip.Samples());
    if (position < 1.0) return 0;
    const double room = (length - margin - position) / step;
    if (room < 1.0) return 0;
    const int n = std::min(frames, static_cast<int>(room));
    const float* d = clip.Data();
    // Whole and fractional parts apart: cheaper than converting a double every frame, and
    // the float fraction drifts by far less than a sample within one block.
    auto k = static_cast<std::int64_t>(position);
    float frac = static_cast<float>(position - static_cast<double>(k));
    const auto whole = static_cast<std::int64_t>(step);
    const float part = static_cast<float>(step - static_cast<double>(whole));
    if (clip.Channels() == 1) {
        for (int i = 0; i < n; ++i) {
            const float* q = d + k - 1;
            const float v = Hermite(q[0], q[1], q[2], q[3], frac);
            if constexpr (Ramped) {
                const float after = static_cast<float>(i + 1);
                bus[2 * i] += v * (gl + dl * after);
                bus[2 * i + 1] += v * (gr + dr * after);
            } else {
                bus[2 * i] += v * gl;
                bus[2 * i + 1] += v * gr;
            }
            frac += part;
            k += whole;
            if (frac >= 1.0f) {
                frac -= 1.0f;
                ++k;
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const float* q = d + 2 * (k - 1);
            float l = gl, r = gr;
            if constexpr (Ramped) {
                const float after = static_cast<float>(i + 1);
                l += dl * after;
                r += dr * after;
            }
            bus[2 * i] += Hermite(q[0], q[2], q[4], q[6], frac) * l;
            bus[2 * i + 1] += Hermite(q[1], q[3], q[5], q[7], frac) * r;
            frac += part;
            k += whole;
            if (frac >= 1.0f) {
                frac -= 1.0f;
                ++k;
            }
        }
    }
    position = static_cast<double>(k) + frac;
    return n;
}

inline std::int64_t NowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int AudioRenderer::StreamRampFrames(std::int64_t framesSinceLastLevel) noexcept {
    if (framesSinceLastLevel > GlideMaxFrames) return GainRamp::Frames;
    return static_cast<int>(std::max<std::int64_t>(framesSinceLastLevel, GainRamp::Frames));
}

AudioRenderer::AudioRenderer(const std::array<bool, MaxGroups>& tempoGroups, MixOutput mixOutput)
    : output(mixOutput) {
    for (int g = 0; g < MaxGroups; ++g) {
        groups[g].volume.Reset(1);
        groups[g].tempo = tempoGroups[g];
        if (tempoGroups[g])
            groups[g].stretcher = std::make_unique<TempoStretcher>(AudioDevice::SampleRate, BlockFrames);
    }
    listener.Reset(1);
}

AudioRenderer::~AudioRenderer() {
    Release();
}

std::uint64_t AudioRenderer::Pack(const VoiceSnapshot& s) noexcept {
    const auto pos = static_cast<std::uint64_t>(std::clamp<std::int64_t>(s.position, 0, (1LL << 33) - 1));
    return pos | (static_cast<std::uint64_t>(std::min(s.oneShots, 63)) << 33) |
           (static_cast<std::uint64_t>(s.playing) << 39) |
           (static_cast<std::uint64_t>(s.shotGeneration & GenerationMask) << 40) |
           (static_cast<std::uint64_t>(s.playGeneration & GenerationMask) << 52);
}

AudioRenderer::VoiceSnapshot AudioRenderer::Unpack(std::uint64_t w) noexcept {
    VoiceSnapshot s;
    s.position = static_cast<std::int64_t>(w & ((1ULL << 33) - 1));
    s.oneShots = static_cast<int>((w >> 33) & 63);
    s.playing = ((w >> 39) & 1) != 0;
    s.shotGeneration = static_cast<std::uint32_t>((w >> 40) & GenerationMask);
    s.playGeneration = static_cast<std::uint32_t>((w >> 52) & GenerationMask);
    return s;
}

void AudioRenderer::Prepare(int, int) {
    limiter.Reset();
}

void AudioRenderer::Release() {
    for (auto& s : streams)
        if (s.active) {
            s.clip->audioUsers.fetch_sub(1, std::memory_order_release);
            s = Stream{};
        }
    for (auto& p : playbacks)
        if (p.active) {
            p.clip->audioUsers.fetch_sub(1, std::memory_order_release);
            p = Playback{};
        }
    for (auto& v : voices) {
        v.main = -1;
        DropQueued(v);
    }
    for (auto& g : groups) {
        if (g.stretcher) g.stretcher->Clear();
        g.stretching = false;
        g.idleFrames = 0;
    }
    Publish();
}

void AudioRenderer::Emit(const AudioEvent& e) noexcept {
    if (!events.Push(e)) eventsDropped.fetch_add(1, std::memory_order_relaxed);
}

void AudioRenderer::Process(float* out, int frames) noexcept {
#if defined(__SSE__)
    // Fading tails sink into denormal numbers, which the CPU handles dozens of times slower;
    // flush them to zero while mixing and give the caller its own setting back.
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040); // flush-to-zero and denormals-are-zero
#endif
    const std::int64_t nowNs = NowNs();
    AudioCommand c;
    std::uint64_t processed = 0;
    while (commands.Pop(c)) {
        Apply(c);
        ++processed;
    }
    if (processed) commandsProcessed.fetch_add(processed, std::memory_order_release);

    for (int done = 0; done < frames;) {
        const int n = std::min(BlockFrames, frames - done);
        RenderBlock(out + 2 * done, n, nowNs);
        done += n;
    }
    Publish();
    const std::int64_t spent = NowNs() - nowNs;
    totalProcessNs.fetch_add(spent, std::memory_order_relaxed);
    if (spent > longestProcessNs.load(std::memory_order_relaxed))
        longestProcessNs.store(spent, std::memory_order_relaxed);
#if defined(__SSE__)
    _mm_setcsr(savedCsr);
#endif
}

void AudioRenderer::Publish() noexcept {
    std::array<int, MaxVoices> shots{};
    for (const auto& p : playbacks)
        if (p.active && p.oneShot && !p.stopping) ++shots[p.voice];
    for (int v = 0; v < MaxVoices; ++v) {
        const Voice& voice = voices[v];
        if (!voice.inUse) continue;
        VoiceSnapshot s;
        s.playGeneration = voice.playGeneration;
        s.shotGeneration = voice.shotGeneration;
        s.oneShots = shots[v];
        if (voice.main >= 0) {
            const Playback& p = playbacks[voice.main];
            s.playing = p.active && !p.stopping;
            s.position = static_cast<std::int64_t>(p.position);
        }
        voiceStates[v].store(Pack(s), std::memory_order_release);
    }
    framesRendered.store(blockStart, std::memory_order_release);
}

// ---- commands -------------------------------------------------------------------

int AudioRenderer::FindStream(std::int32_t id) const noexcept {
    for (int i = 0; i < MaxStreams; ++i)
        if (streams[i].active && streams[i].id == id) return i;
    return -1;
}

void AudioRenderer::EndStream(Stream& s) noexcept {
    Emit({AudioEventType::StreamEnded, s.pool, s.id, blockStart, 0});
    s.clip->audioUsers.fetch_sub(1, std::memory_order_release);
    s = Stream{};
}

void AudioRenderer::StopStream(Stream& s) noexcept {
    if (s.phase == Phase::Stopping) return;
    if (s.phase == Phase::Paused || !s.started) {
        EndStream(s); // silent already: nothing to fade
        return;
    }
    s.phase = Phase::Stopping;
    s.fade.SetTarget(0);
}

int AudioRenderer::FreeStreamSlot() noexcept {
    for (int i = 0; i < MaxStreams; ++i)
        if (!streams[i].active) return i;
    // All taken: cut the oldest stream that is fading out anyway, else the oldest of all.
    int best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
        for (int i = 0; i < MaxStreams; ++i) {
            const Stream& s = streams[i];
            if (pass == 0 && s.phase != Phase::Stopping) continue;
            if (best < 0 || s.order < streams[best].order) best = i;
        }
    EndStream(streams[best]);
    return best;
}

void AudioRenderer::PlayStream(const AudioCommand& c) noexcept {
    if (c.clip == nullptr || c.clip->Samples() == 0) return;
    // Beyond the pool's limit the oldest stream of the lowest priority gives way; a new
    // stream below every playing one is refused instead of cutting a more important one.
    int count = 0, victim = -1;
    for (int i = 0; i < MaxStreams; ++i) {
        const Stream& s = streams[i];
        if (!s.active || s.pool != c.pool || s.phase == Phase::Stopping) continue;
        ++count;
        if (victim < 0 || s.priority < streams[victim].priority ||
            (s.priority == streams[victim].priority && s.order < streams[victim].order))
            victim = i;
    }
    if (c.limit > 0 && count >= c.limit) {
        if (streams[victim].priority > c.priority) {
            Emit({AudioEventType::StreamRefused, c.pool, c.id, blockStart, 0});
            return;
        }
        StopStream(streams[victim]);
    }
    const int slot = FreeStreamSlot();
    Stream& s = streams[slot];
    s = Stream{};
    s.active = true;
    s.pool = c.pool;
    s.id = c.id;
    s.priority = c.priority;
    s.loopsLeft = c.loop;
    s.order = nextOrder++;
    s.clip = c.clip;
    s.step = s.stepTarget =
        std::clamp(c.c, MinRate, MaxRate) * c.clip->Frequency() / double(AudioDevice::SampleRate);
    // A new note starts at its level at once: key samples begin with their attack, and
    // ramping it would soften every strike.
    s.left.Reset(c.a);
    s.right.Reset(c.b);
    s.levelFrame = blockStart;
    s.fade.Reset(1);
    s.issuedNs = c.issuedNs;
    c.clip->audioUsers.fetch_add(1, std::memory_order_relaxed);
}

int AudioRenderer::FreePlaybackSlot() noexcept {
    for (int i = 0; i < MaxPlaybacks; ++i)
        if (!playbacks[i].active) return i;
    int best = -1;
    for (int pass = 0; pass < 3 && best < 0; ++pass)
        for (int i = 0; i < MaxPlaybacks; ++i) {
            const Playback& p = playbacks[i];
            if (pass == 0 && !p.stopping) continue;
            if (pass == 1 && !p.oneShot) continue;
            if (best < 0 || p.order < playbacks[best].order) best = i;
        }
    EndPlayback(best);
    return best;
}

void AudioRenderer::EndPlayback(int index) noexcept {
    Playback& p = playbacks[index];
    if (voices[p.voice].outgoing == index) voices[p.voice].outgoing = -1;
    if (Voice& v = voices[p.voice]; v.main == index) {
        v.main = -1;
        // Cut before its end (its slot was taken): the queued clip will never follow. Its
        // generation tells the main thread that it is not sounding.
        if (v.next) v.playGeneration = v.nextGeneration;
        DropQueued(v);
    }
    p.clip->audioUsers.fetch_sub(1, std::memory_order_release);
    p = Playback{};
}

void AudioRenderer::StopPlayback(Playback& p) noexcept {
    if (p.stopping) return;
    p.stopping = true;
    p.fade.SetTarget(0);
}

void AudioRenderer::DropQueued(Voice& v) noexcept {
    if (!v.next) return;
    v.next->audioUsers.fetch_sub(1, std::memory_order_release);
    v.next = nullptr;
}

void AudioRenderer::QueueVoiceClip(const AudioCommand& c) noexcept {
    Voice& v = voices[c.id];
    if (!v.inUse || c.clip == nullptr || c.clip->Samples() == 0) return;
    if (v.main < 0 || playbacks[v.main].stopping) {
        // Nothing left to follow: it starts now, as late as the queue came.
        v.playGeneration = c.generation >> 16;
        v.loop = c.loop != 0;
        PlayVoice(c, false);
        return;
    }
    DropQueued(v);
    v.next = c.clip;
    v.nextLoop = c.loop != 0;
    v.nextGeneration = c.generation >> 16;
    c.clip->audioUsers.fetch_add(1, std::memory_order_relaxed);
}

void AudioRenderer::HandOver(Playback& p) noexcept {
    Voice& v = voices[p.voice];
    p.position =
        (p.position - static_cast<double>(p.clip->Samples())) * v.next->Frequency() / p.clip->Frequency();
    p.clip->audioUsers.fetch_sub(1, std::memory_order_release);
    p.clip = v.next; // its user count moves over from the queue
    v.next = nullptr;
    v.loop = v.nextLoop;
    v.playGeneration = v.nextGeneration;
}

void AudioRenderer::PlayVoice(const AudioCommand& c, bool oneShot) noexcept {
    Voice& v = voices[c.id];
    if (!v.inUse || c.clip == nullptr || c.clip->Samples() == 0) return;
    if (!oneShot) DropQueued(v);
    // A follower whose bar clock sounds waits for its next bar line, and the clip it replaces
    // sounds on until then.
    bool waits = false;
    if (!oneShot && v.follow >= 0 && groups[v.group].tempo) {
        const Voice& leader = voices[v.follow];
        const Group& lg = groups[leader.group];
        waits = leader.inUse && leader.barFrames > 0 && lg.tempo && lg.leader >= 0 &&
                leader.main == lg.leader && !playbacks[lg.leader].stopping;
    }
    if (!oneShot && v.main >= 0) {
        const int old = v.main;
        v.main = -1;
        if (playbacks[old].waiting) {
            EndPlayback(old); // never heard
        } else if (waits) {
            if (v.outgoing >= 0 && v.outgoing != old) StopPlayback(playbacks[v.outgoing]);
            v.outgoing = old;
        } else {
            StopPlayback(playbacks[old]);
        }
    }
    const int slot = FreePlaybackSlot();
    Playback& p = playbacks[slot];
    p = Playback{};
    p.active = true;
    p.oneShot = oneShot;
    p.voice = c.id;
    p.clip = c.clip;
    p.scale = oneShot ? c.a : 1.0f;
    p.volume.Reset(v.volume);
    p.fade.Reset(1);
    p.order = nextOrder++;
    p.issuedNs = c.issuedNs;
    p.waiting = waits;
    // Its first input frame in a stretched group: where that group's next block begins.
    const Group& group = groups[v.group];
    p.startInput = group.tempo && group.stretching ? static_cast<double>(group.input) : 0;
    c.clip->audioUsers.fetch_add(1, std::memory_order_relaxed);
    if (!oneShot) v.main = slot;
}

void AudioRenderer::Apply(const AudioCommand& c) noexcept {
    using T = AudioCommandType;
    switch (c.type) {
    case T::PlayStream:
        PlayStream(c);
        break;
    case T::StopStream:
        if (int i = FindStream(c.id); i >= 0) StopStream(streams[i]);
        break;
    case T::SetStreamVolume:
        if (int i = FindStream(c.id); i >= 0) {
            Stream& s = streams[i];
            const int frames = StreamRampFrames(blockStart - s.levelFrame);
            s.levelFrame = blockStart;
            s.left.SetTarget(c.a, frames);
            s.right.SetTarget(c.b, frames);
        }
        break;
    case T::SetStreamRate:
        if (int i = FindStream(c.id); i >= 0) {
            Stream& s = streams[i];
            s.stepTarget =
                std::clamp(c.c, MinRate, MaxRate) * s.clip->Frequency() / double(AudioDevice::SampleRate);
            if (!s.started) { // not heard yet: nothing to glide from
                s.step = s.stepTarget;
                s.stepFramesLeft = 0;
            } else {
                s.stepFramesLeft = RateGlideFrames;
                s.stepDelta = (s.stepTarget - s.step) / RateGlideFrames;
            }
        }
        break;
    case T::PausePool:
        for (auto& s : streams)
            if (s.active && s.pool == c.pool && s.phase == Phase::Playing) {
                s.phase = Phase::Pausing;
                s.fade.SetTarget(0);
            }
        break;
    case T::ResumePool:
        for (auto& s : streams)
            if (s.active && s.pool == c.pool && (s.phase == Phase::Pausing || s.phase == Phase::Paused)) {
                s.phase = Phase::Playing;
                s.fade.SetTarget(1);
            }
        break;
    case T::StopPool:
        for (auto& s : streams)
            if (s.active && s.pool == c.pool) StopStream(s);
        break;
    case T::StopClipStreams:
        for (auto& s : streams)
            if (s.active && s.pool == c.pool && s.clip == c.clip) StopStream(s);
        break;
    case T::InitVoice: {
        Voice& v = voices[c.id];
        v = Voice{};
        v.inUse = true;
        v.playGeneration = c.generation >> 16;
        v.shotGeneration = c.generation & 0xFFFF;
        v.volume = c.a;
        v.pitch = c.c;
        v.loop = c.loop != 0;
        v.group = std::clamp<int>(c.group, 0, MaxGroups - 1);
        break;
    }
    case T::ReleaseVoice:
        for (int i = 0; i < MaxPlaybacks; ++i)
            if (playbacks[i].active && playbacks[i].voice == c.id) StopPlayback(playbacks[i]);
        voices[c.id].inUse = false;
        voices[c.id].main = -1;
        DropQueued(voices[c.id]);
        break;
    case T::PlayVoice:
        voices[c.id].playGeneration = c.generation >> 16;
        PlayVoice(c, false);
        break;
    case T::PlayVoiceOneShot:
        voices[c.id].shotGeneration = c.generation & 0xFFFF;
        PlayVoice(c, true);
        break;
    case T::QueueVoiceClip:
        QueueVoiceClip(c);
        break;
    case T::StopVoice:
        voices[c.id].playGeneration = c.generation >> 16;
        voices[c.id].shotGeneration = c.generation & 0xFFFF;
        for (auto& p : playbacks)
            if (p.active && p.voice == c.id) StopPlayback(p);
        voices[c.id].main = -1;
        voices[c.id].outgoing = -1;
        DropQueued(voices[c.id]);
        break;
    case T::SetVoiceVolume:
        voices[c.id].volume = c.a;
        for (auto& p : playbacks)
            if (p.active && p.voice == c.id) p.volume.SetTarget(c.a);
        break;
    case T::SetVoicePitch:
        voices[c.id].pitch = c.c;
        break;
    case T::SetVoiceLoop:
        voices[c.id].loop = c.loop != 0;
        break;
    case T::SetVoiceGroup:
        voices[c.id].group = std::clamp<int>(c.group, 0, MaxGroups - 1);
        break;
    case T::SetGroupVolume:
        if (c.group >= 0 && c.group < MaxGroups) groups[c.group].volume.SetTarget(c.a);
        break;
    case T::SetGroupTempo:
        if (c.group >= 0 && c.group < MaxGroups) {
            groups[c.group].pitch = c.a;
            groups[c.group].shifter = c.b;
        }
        break;
    case T::SetListenerVolume:
        listener.SetTarget(c.a);
        break;
    case T::SetVoiceBars:
        voices[c.id].barFrames = std::max(0.0, static_cast<double>(c.c));
        break;
    case T::SetVoiceFollow:
        voices[c.id].follow = c.loop >= 0 && c.loop < MaxVoices && c.loop != c.id ? c.loop : -1;
        voices[c.id].followRatio = c.c > 0 ? c.c : 1.0;
        break;
    }
}

// ---- mixing ---------------------------------------------------------------------

void AudioRenderer::RenderStream(Stream& s, float* bus, int frames, std::int64_t nowNs) noexcept {
    if (s.phase == Phase::Paused) return;
    if (!s.started) {
        s.started = true;
        Emit({AudioEventType::StreamStarted, s.pool, s.id, blockStart, nowNs - s.issuedNs});
    }
    const AudioClip& clip = *s.clip;
    const double length = static_cast<double>(clip.Samples());
    for (int i = 0; i < frames; ++i) {
        if (!s.fade.Moving() && s.stepFramesLeft == 0) {
            const float f = s.fade.Value();
            const double margin = s.loopsLeft == 0 ? 3.0 + EndFadeFrames : 3.0;
            if (!s.left.Moving() && !s.right.Moving()) {
                i += MixRun<false>(clip, s.position, s.step, s.left.Value() * f, 0, s.right.Value() * f, 0,
                                   bus + 2 * i, frames - i, margin);
            } else {
                // A level glide (most of a release): as fast as a steady stretch, up to the
                // ramp's end.
                int run = frames - i;
                if (s.left.Moving()) run = std::min(run, s.left.FramesLeft());
                if (s.right.Moving()) run = std::min(run, s.right.FramesLeft());
                const float dl = s.left.Moving() ? s.left.Step() * f : 0,
                            dr = s.right.Moving() ? s.right.Step() * f : 0;
                const int n = MixRun<true>(clip, s.position, s.step, s.left.Value() * f, dl,
                                           s.right.Value() * f, dr, bus + 2 * i, run, margin);
                s.left.Advance(std::min(n, s.left.FramesLeft()));
                s.right.Advance(std::min(n, s.right.FramesLeft()));
                i += n;
            }
            if (i >= frames) break;
        }
        float l, r;
        Read(clip, s.position, s.loopsLeft != 0, l, r);
        const float f = s.fade.Next() * EndFade(length, s.position, s.loopsLeft == 0);
        bus[2 * i] += l * s.left.Next() * f;
        bus[2 * i + 1] += r * s.right.Next() * f;
        s.position += s.step;
        if (s.stepFramesLeft > 0) s.step = --s.stepFramesLeft == 0 ? s.stepTarget : s.step + s.stepDelta;
        if (s.position >= length) {
            if (s.loopsLeft == 0) {
                EndStream(s);
                return;
            }
            s.position -= length;
            if (s.loopsLeft > 0) --s.loopsLeft;
        }
        if (!s.fade.Moving() && s.fade.Value() == 0.0f) {
            if (s.phase == Phase::Stopping) {
                EndStream(s);
                return;
            }
            if (s.phase == Phase::Pausing) {
                s.phase = Phase::Paused;
                return;
            }
        }
    }
}

void AudioRenderer::RenderPlayback(int index, float* bus, int frames, double rate,
                                   std::int64_t nowNs) noexcept {
    Playback& p = playbacks[index];
    const Voice& v = voices[p.voice];
    if (!p.started) {
        p.started = true;
        Emit({AudioEventType::VoiceStarted, 0, p.voice, blockStart, nowNs - p.issuedNs});
    }
    const AudioClip& clip = *p.clip;
    const double length = static_cast<double>(clip.Samples());
    const double step = rate * v.pitch * clip.Frequency() / double(AudioDevice::SampleRate);
    const bool looping = !p.oneShot && v.loop;
    // A clip queued behind the main playback goes on from the sample after this clip's last:
    // no end fade, and the interpolation reads across the join.
    const AudioClip* next = !p.oneShot && !looping && !p.stopping && v.main == index ? v.next : nullptr;
    const bool ending = !looping && next == nullptr;
    for (int i = 0; i < frames; ++i) {
        if (!p.volume.Moving() && !p.fade.Moving() && !p.stopping) {
            const float g = p.volume.Value() * p.fade.Value() * p.scale;
            i += MixRun<false>(clip, p.position, step, g, 0, g, 0, bus + 2 * i, frames - i,
                               ending ? 3.0 + EndFadeFrames : 3.0);
            if (i >= frames) break;
        }
        float l, r;
        if (next)
            ReadJoined(clip, *next, v.nextLoop, p.position, l, r);
        else
            Read(clip, p.position, looping, l, r);
        const float g = p.volume.Next() * p.fade.Next() * p.scale * EndFade(length, p.position, ending);
        bus[2 * i] += l * g;
        bus[2 * i + 1] += r * g;
        p.position += step;
        if (next) {
            // Over once every neighbour the interpolation needs lies in the queued clip.
            if (p.position >= length + 1) {
                HandOver(p);
                RenderPlayback(index, bus + 2 * (i + 1), frames - i - 1, rate, nowNs);
                return;
            }
        } else if (p.position >= length) {
            if (!looping) {
                EndPlayback(index);
                return;
            }
            p.position -= length;
        }
        if (p.stopping && !p.fade.Moving()) {
            EndPlayback(index);
            return;
        }
    }
}

bool AudioRenderer::RenderGroupVoices(int group, float* bus, int frames, double rate,
                                      std::int64_t nowNs) noexcept {
    bool any = false;
    for (int i = 0; i < MaxPlaybacks; ++i) {
        if (!playbacks[i].active || voices[playbacks[i].voice].group != group) continue;
        any = true;
        if (!playbacks[i].waiting) RenderPlayback(i, bus, frames, rate, nowNs);
    }
    return any;
}

void AudioRenderer::RenderTempoGroup(int g, int frames, std::int64_t nowNs) noexcept {
    Group& group = groups[g];
    bool any = false;
    for (const auto& p : playbacks)
        if (p.active && voices[p.voice].group == g) {
            any = true;
            break;
        }
    if (!any && !group.stretching) return;
    // The group always runs through the stretcher while it sounds, even at tempo 1 (where
    // it passes the sound through unchanged): switching between a plain and a stretched
    // path would make the rhythm skip by the stretcher's look-ahead at every pitch step.
    const bool fresh = !group.stretching;
    if (fresh) {
        group.stretcher->Clear();
        group.stretching = true;
        group.input = 0;
        group.heard = 0;
        group.heardFrame = blockStart;
        group.changeCount = 0;
        group.anchors_ = 0;
        group.leader = -1;
        group.leaderOrder = 0;
        group.barsHeard = -1;
        group.tempoChanged = false;
    }
    // The voices resample by "Pitch" × "PitchShifter" (rate and pitch move together); the
    // stretcher then brings the tempo back to "Pitch" alone, leaving the pitch shifted. A group
    // whose voice follows a bar clock takes the tempo that keeps it on the leader's bars.
    bool following = false;
    for (const auto& p : playbacks)
        if (p.active && !p.oneShot && voices[p.voice].group == g && voices[p.voice].follow >= 0)
            following = true;
    float want = std::clamp(1.0f / group.shifter, TempoStretcher::MinTempo, TempoStretcher::MaxTempo);
    if (following) {
        const float t = FollowTempo(g);
        want = t > 0 ? t : group.stretch;
    }
    if (want != group.stretch || fresh) {
        group.stretcher->SetTempo(want);
        group.stretch = want;
        if (fresh)
            group.slope = want;
        else
            group.tempoChanged = true;
    }
    const double rate = static_cast<double>(group.pitch) * group.shifter;
    while (group.stretcher->Available() < frames) {
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        // The bar clock's position at this block's first input frame.
        int leader = -1;
        double leaderStep = 0;
        for (int i = 0; i < MaxPlaybacks && leader < 0; ++i) {
            const Playback& p = playbacks[i];
            const Voice& v = voices[p.voice];
            if (p.active && !p.oneShot && !p.stopping && !p.waiting && v.group == g && v.barFrames > 0 &&
                v.main == i)
                leader = i;
        }
        if (leader >= 0) {
            Playback& p = playbacks[leader];
            if (p.order != group.leaderOrder) {
                group.leaderOrder = p.order;
                group.anchors_ = 0;
                group.anchorHead = 0;
                group.barsHeard = -1;
            }
            leaderStep = rate * voices[p.voice].pitch * p.clip->Frequency() / double(AudioDevice::SampleRate);
            const int slot = (group.anchorHead + group.anchors_) % Group::AnchorCount;
            group.anchors[static_cast<size_t>(slot)] = {static_cast<double>(group.input), p.musical,
                                                        leaderStep};
            if (group.anchors_ < Group::AnchorCount)
                ++group.anchors_;
            else
                group.anchorHead = (group.anchorHead + 1) % Group::AnchorCount;
        }
        group.leader = leader;
        RenderGroupVoices(g, scratch.data(), BlockFrames, rate, nowNs);
        StartWaiting(g, static_cast<double>(group.input), scratch.data(), rate, nowNs);
        if (leader >= 0 && playbacks[leader].active) playbacks[leader].musical += leaderStep * BlockFrames;
        const int before = group.stretcher->Available();
        group.stretcher->Put(scratch.data(), BlockFrames);
        group.input += BlockFrames;
        // What the stretcher makes from here on is at the new tempo: heard after what it had.
        if (group.tempoChanged && group.stretcher->Available() > before) {
            if (group.changeCount ==
                static_cast<int>(group.changes.size())) { // never in practice: keep the last
                std::copy(group.changes.begin() + 1, group.changes.end(), group.changes.begin());
                --group.changeCount;
            }
            group.changes[static_cast<size_t>(group.changeCount++)] = {blockStart + before, group.stretch};
            group.tempoChanged = false;
        }
    }
    group.stretcher->Take(groupBus[g].data(), frames);
    AdvanceHeard(g, frames);
    // After the last voice the stretcher is flushed with silence for a moment, so the
    // end of the sound is heard, then it rests.
    group.idleFrames = any ? 0 : group.idleFrames + frames;
    if (group.idleFrames >= StretchTailFrames) {
        group.stretcher->Clear();
        group.stretching = false;
        group.idleFrames = 0;
    }
}

// ---- bar following ------------------------------------------------------------------

double AudioRenderer::HeardFrameOf(const Group& g, double x) noexcept {
    double f = static_cast<double>(g.heardFrame), h = g.heard, slope = g.slope;
    for (int i = 0; i < g.changeCount; ++i) {
        const double at = h + slope * (static_cast<double>(g.changes[static_cast<size_t>(i)].frame) - f);
        if (x <= at) break;
        f = static_cast<double>(g.changes[static_cast<size_t>(i)].frame);
        h = at;
        slope = g.changes[static_cast<size_t>(i)].slope;
    }
    return f + (x - h) / slope;
}

double AudioRenderer::InputHeardAt(const Group& g, double frame) noexcept {
    double f = static_cast<double>(g.heardFrame), h = g.heard, slope = g.slope;
    for (int i = 0; i < g.changeCount; ++i) {
        const auto at = static_cast<double>(g.changes[static_cast<size_t>(i)].frame);
        if (frame <= at) break;
        h += slope * (at - f);
        f = at;
        slope = g.changes[static_cast<size_t>(i)].slope;
    }
    return h + slope * (frame - f);
}

double AudioRenderer::MusicalAt(const Group& g, double x) noexcept {
    if (g.anchors_ == 0) return 0;
    const Group::Anchor* a = &g.anchors[static_cast<size_t>(g.anchorHead)];
    for (int k = g.anchors_ - 1; k >= 0; --k) {
        const auto& c = g.anchors[static_cast<size_t>((g.anchorHead + k) % Group::AnchorCount)];
        if (c.input <= x) {
            a = &c;
            break;
        }
    }
    return a->musical + (x - a->input) * a->step;
}

double AudioRenderer::InputOfMusical(const Group& g, double m) noexcept {
    if (g.anchors_ == 0) return 0;
    const Group::Anchor* a = &g.anchors[static_cast<size_t>(g.anchorHead)];
    for (int k = g.anchors_ - 1; k >= 0; --k) {
        const auto& c = g.anchors[static_cast<size_t>((g.anchorHead + k) % Group::AnchorCount)];
        if (c.musical <= m) {
            a = &c;
            break;
        }
    }
    return a->step > 0 ? a->input + (m - a->musical) / a->step : a->input;
}

float AudioRenderer::FollowTempo(int gi) noexcept {
    const Group& g = groups[gi];
    for (int i = 0; i < MaxPlaybacks; ++i) {
        const Playback& p = playbacks[i];
        if (!p.active || p.oneShot || p.stopping) continue;
        const Voice& v = voices[p.voice];
        if (v.group != gi || v.follow < 0 || v.main != i) continue;
        const Voice& lv = voices[v.follow];
        if (!lv.inUse || lv.barFrames <= 0 || !groups[lv.group].tempo) return 0;
        const Group& lg = groups[lv.group];
        if (!lg.stretching || lg.leader < 0 || lv.main != lg.leader || playbacks[lg.leader].stopping)
            return 0;
        const Playback& lp = playbacks[lg.leader];
        const double leaderStep =
            double(lg.pitch) * lg.shifter * lv.pitch * lp.clip->Frequency() / double(AudioDevice::SampleRate);
        const double step =
            double(g.pitch) * g.shifter * v.pitch * p.clip->Frequency() / double(AudioDevice::SampleRate);
        double tempo = v.followRatio * leaderStep * lg.stretch / step;
        if (!p.waiting && p.leaderOrder == lp.order) {
            // Locked: where it is against where the leader's bars say it should be, as heard now;
            // a stretcher's tempo change is heard at its own moment in each group, so what that
            // leaves is taken up over a tenth of a second, by at most 4 % of the tempo (the pitch
            // stays: only the stretch moves).
            const double frame = static_cast<double>(g.heardFrame);
            const double actual = (g.heard - p.startInput) * step;
            const double ideal = (MusicalAt(lg, InputHeardAt(lg, frame)) - p.anchorMusical) * v.followRatio;
            constexpr double CatchUpFrames = AudioDevice::SampleRate / 10.0;
            const double error = actual - ideal;
            // Within a tenth of a millisecond it is on the bar: the tempo stays put.
            if (std::fabs(error) > 4 * step)
                tempo += std::clamp(-error / (CatchUpFrames * step), -0.04 * tempo, 0.04 * tempo);
        }
        return static_cast<float>(
            std::clamp(tempo, double(TempoStretcher::MinTempo), double(TempoStretcher::MaxTempo)));
    }
    return 0;
}

void AudioRenderer::StartWaiting(int gi, double blockInput, float* bus, double rate,
                                 std::int64_t nowNs) noexcept {
    Group& g = groups[gi];
    for (int i = 0; i < MaxPlaybacks; ++i) {
        Playback& p = playbacks[i];
        if (!p.active || !p.waiting || voices[p.voice].group != gi) continue;
        Voice& v = voices[p.voice];
        int offset = 0;
        double bar = 0;
        std::uint64_t leaderOrder = 0;
        const Voice* lv = v.follow >= 0 ? &voices[v.follow] : nullptr;
        const Group* lg = lv ? &groups[lv->group] : nullptr;
        const bool leading = lv && lv->inUse && lv->barFrames > 0 && lg->tempo && lg->stretching &&
                             lg->leader >= 0 && lv->main == lg->leader && !playbacks[lg->leader].stopping;
        if (leading) {
            // The leader's first bar line heard at or after this input block is heard.
            const double from = HeardFrameOf(g, blockInput);
            const double m = MusicalAt(*lg, InputHeardAt(*lg, from));
            bar = std::max(0.0, std::ceil(m / lv->barFrames - 1e-9)) * lv->barFrames;
            const double at = InputHeardAt(g, HeardFrameOf(*lg, InputOfMusical(*lg, bar)));
            if (at >= blockInput + BlockFrames) continue;
            offset = static_cast<int>(std::clamp(std::lround(at - blockInput), 0L, long(BlockFrames - 1)));
            leaderOrder = playbacks[lg->leader].order;
        }
        p.waiting = false;
        p.startInput = blockInput + offset;
        p.anchorMusical = bar;
        p.leaderOrder = leaderOrder;
        p.loopsHeard = -1;
        if (v.outgoing >= 0) {
            StopPlayback(playbacks[v.outgoing]);
            v.outgoing = -1;
        }
        RenderPlayback(i, bus + 2 * offset, BlockFrames - offset, rate, nowNs);
    }
}

void AudioRenderer::AdvanceHeard(int gi, int frames) noexcept {
    Group& g = groups[gi];
    const double f0 = static_cast<double>(g.heardFrame), h0 = g.heard;
    const double f1 = f0 + frames, h1 = InputHeardAt(g, f1);
    // The leader's bar lines and the followers' loop starts heard in this block, placed on the
    // frame through the clock as it stands (tempo changes inside the block included).
    if (g.leader >= 0 && g.anchors_ > 0 && h1 > h0) {
        const Playback& lp = playbacks[g.leader];
        const double bar = voices[lp.voice].barFrames;
        const double m1 = MusicalAt(g, h1);
        while (bar > 0 && static_cast<double>(g.barsHeard + 1) * bar <= m1) {
            const double x = InputOfMusical(g, static_cast<double>(g.barsHeard + 1) * bar);
            ++g.barsHeard;
            if (x >= h0)
                Emit({AudioEventType::BarHeard, 0, lp.voice, std::llround(HeardFrameOf(g, x)) + HeardDelay(),
                      0});
        }
    }
    for (auto& p : playbacks) {
        if (!p.active || p.oneShot || p.waiting || voices[p.voice].group != gi || voices[p.voice].follow < 0)
            continue;
        const Voice& v = voices[p.voice];
        const double step =
            double(g.pitch) * g.shifter * v.pitch * p.clip->Frequency() / double(AudioDevice::SampleRate);
        const double length = static_cast<double>(p.clip->Samples());
        const double pos1 = (h1 - p.startInput) * step;
        while (static_cast<double>(p.loopsHeard + 1) * length <= pos1) {
            const double x = p.startInput + static_cast<double>(p.loopsHeard + 1) * length / step;
            ++p.loopsHeard;
            if (x >= h0)
                Emit({AudioEventType::LoopHeard, 0, p.voice, std::llround(HeardFrameOf(g, x)) + HeardDelay(),
                      0});
        }
    }
    while (g.changeCount > 0 && static_cast<double>(g.changes[0].frame) <= f1) {
        g.slope = g.changes[0].slope;
        std::copy(g.changes.begin() + 1, g.changes.begin() + g.changeCount, g.changes.begin());
        --g.changeCount;
    }
    g.heard = h1;
    g.heardFrame = static_cast<std::int64_t>(f1);
}

void AudioRenderer::RenderBlock(float* out, int frames, std::int64_t nowNs) noexcept {
    const std::size_t n = static_cast<std::size_t>(frames) * 2;
    std::fill_n(poolBus.begin(), n, 0.0f);
    for (auto& bus : groupBus)
        std::fill_n(bus.begin(), n, 0.0f);

    for (auto& s : streams)
        if (s.active) RenderStream(s, poolBus.data(), frames, nowNs);
    for (int g = 0; g < MaxGroups; ++g) {
        if (groups[g].tempo)
            RenderTempoGroup(g, frames, nowNs);
        else
            RenderGroupVoices(g, groupBus[g].data(), frames, 1.0, nowNs);
    }

    // The pool is not part of the mixer: key voices already fold the listener volume into
    // their stream levels, so it must not be applied to them twice.
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        const float master = groups[0].volume.Next();
        l += groupBus[0][2 * i];
        r += groupBus[0][2 * i + 1];
        for (int g = 1; g < MaxGroups; ++g) {
            const float gv = groups[g].volume.Next();
            l += groupBus[g][2 * i] * gv;
            r += groupBus[g][2 * i + 1] * gv;
        }
        const float lv = listener.Next() * master;
        l = (poolBus[2 * i] + l * lv) * output.headroom;
        r = (poolBus[2 * i + 1] + r * lv) * output.headroom;
        if (output.limiter) limiter.Process(l, r);
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
    blockStart += frames;
}

} // namespace platform
