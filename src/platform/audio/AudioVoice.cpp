/*
 * Keeps the main thread's copy of a voice's settings and turns each change into an AudioCommand
 * addressed by slot number. Play, PlayOneShot, Stop and Queue also draw new generation numbers.
 * The state read back carries the generations it belongs to, so a mismatch means the audio thread
 * has not caught up and the expect flags answer instead. Without a slot nothing is sent, though
 * clip, volume, pitch, loop and group are still remembered.
 */
#include "platform/audio/AudioVoice.h"

#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioRenderer.h"

#include <algorithm>

namespace platform {

AudioVoice::AudioVoice(AudioEngine& e) : engine(e), slot(e.AcquireVoiceSlot()) {
    if (slot < 0) {
        if (engine.Logger())
            engine.Logger()->Warning("audio: every voice is in use; a new voice stays silent");
        return;
    }
    // Fresh generations keep state left in the slot by an earlier voice from being taken for this
    // one's.
    playGeneration = engine.NextGeneration();
    shotGeneration = engine.NextGeneration();
    AudioCommand c;
    c.type = AudioCommandType::InitVoice;
    c.id = slot;
    c.generation = Generations();
    c.a = volume;
    c.c = pitch;
    c.loop = loop;
    c.group = group.index;
    engine.Send(c);
}

AudioVoice::~AudioVoice() {
    if (slot < 0) return;
    AudioCommand c;
    c.type = AudioCommandType::ReleaseVoice;
    c.id = slot;
    // Sent before the slot is handed back, so the next owner's InitVoice is issued after this
    // release.
    engine.Send(c);
    engine.ReleaseVoiceSlot(slot);
}

void AudioVoice::SetClip(std::shared_ptr<const AudioClip> c) {
    clip = std::move(c);
}

void AudioVoice::SetVolume(float v) {
    // Only NaN differs from itself; it becomes 0, since clamp would let it through. A volume of
    // 1.7 becomes 1.
    v = v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (v == volume || slot < 0) {
        volume = v;
        return;
    }
    volume = v;
    AudioCommand c;
    c.type = AudioCommandType::SetVoiceVolume;
    c.id = slot;
    c.a = v;
    engine.Send(c);
}

void AudioVoice::SetPitch(float p) {
    p = p == p ? std::clamp(p, 0.1f, 4.0f) : 1.0f;
    if (p == pitch || slot < 0) {
        pitch = p;
        return;
    }
    pitch = p;
    AudioCommand c;
    c.type = AudioCommandType::SetVoicePitch;
    c.id = slot;
    c.c = p;
    engine.Send(c);
}

void AudioVoice::SetBarFrames(double frames) {
    if (slot < 0) return;
    AudioCommand c;
    c.type = AudioCommandType::SetVoiceBars;
    c.id = slot;
    // Zero, negative and NaN lengths all fail the comparison and send 0, meaning no bars.
    c.c = frames > 0 ? static_cast<float>(frames) : 0.f;
    engine.Send(c);
}

void AudioVoice::FollowBars(const AudioVoice* leader, double ratio) {
    if (slot < 0) return;
    AudioCommand c;
    c.type = AudioCommandType::SetVoiceFollow;
    c.id = slot;
    // The loop field carries the leader's slot number here, or -1 for no leader or one without a
    // slot.
    c.loop = leader && leader->slot >= 0 ? leader->slot : -1;
    c.c = ratio > 0 ? static_cast<float>(ratio) : 1.f;
    engine.Send(c);
}

void AudioVoice::SetLoop(bool l) {
    if (l == loop || slot < 0) {
        loop = l;
        return;
    }
    loop = l;
    AudioCommand c;
    c.type = AudioCommandType::SetVoiceLoop;
    c.id = slot;
    c.loop = l;
    engine.Send(c);
}

bool AudioVoice::SetOutputGroup(std::string_view groupName) {
    AudioMixerGroup found;
    if (!engine.Mixer().FindGroup(groupName, found)) return false;
    SetOutputGroup(found);
    return true;
}

void AudioVoice::SetOutputGroup(const AudioMixerGroup& g) {
    // Only the index of g counts; the group itself is fetched again from the mixer.
    group = engine.Mixer().Group(g.index);
    if (slot < 0) return;
    AudioCommand c;
    c.type = AudioCommandType::SetVoiceGroup;
    c.id = slot;
    c.group = group.index;
    engine.Send(c);
}

void AudioVoice::Play() {
    if (slot < 0 || !clip) return;
    // Only the main generation changes, so one-shots already sounding still match their state.
    playGeneration = engine.NextGeneration();
    expectMain = true;
    playing = clip;
    queued.reset();
    AudioCommand c;
    c.type = AudioCommandType::PlayVoice;
    c.id = slot;
    c.generation = Generations();
    c.clip = clip.get();
    c.issuedNs = AudioEngine::NowNs();
    engine.Send(c, clip);
}

void AudioVoice::PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
    if (slot < 0 || !shot) return;
    shotGeneration = engine.NextGeneration();
    expectShots = true;
    AudioCommand c;
    c.type = AudioCommandType::PlayVoiceOneShot;
    c.id = slot;
    c.generation = Generations();
    c.clip = shot.get();
    // The scale may reach 4, unlike the voice's volume; NaN counts as 1.
    c.a = volumeScale == volumeScale ? std::clamp(volumeScale, 0.0f, 4.0f) : 1.0f;
    c.issuedNs = AudioEngine::NowNs();
    engine.Send(c, shot);
}

void AudioVoice::Stop() {
    if (slot < 0) return;
    // Renewing both generations outdates whatever state is still published, so IsPlaying turns
    // false at once.
    playGeneration = engine.NextGeneration();
    shotGeneration = engine.NextGeneration();
    expectMain = expectShots = false;
    playing.reset();
    queued.reset();
    AudioCommand c;
    c.type = AudioCommandType::StopVoice;
    c.id = slot;
    c.generation = Generations();
    engine.Send(c);
}

void AudioVoice::Queue(std::shared_ptr<const AudioClip> next, bool l) {
    if (slot < 0 || !next) return;
    queued = std::move(next);
    queuedLoop = l;
    queuedGeneration = engine.NextGeneration();
    AudioCommand c;
    c.type = AudioCommandType::QueueVoiceClip;
    c.id = slot;
    // The queued generation takes the main half, while playGeneration stays with the clip sounding
    // now.
    c.generation = (queuedGeneration << 16) | shotGeneration;
    c.clip = queued.get();
    c.loop = l;
    c.issuedNs = AudioEngine::NowNs();
    engine.Send(c, queued);
}

void AudioVoice::PlayQueued() {
    if (!queued) return;
    // No command is needed: Queue already sent the clip and its loop flag. With generation 5
    // sounding and 7 queued, playGeneration becomes 7; until the state reports 7, IsPlaying relies
    // on expectMain and TimeSamples gives 0.
    clip = playing = std::move(queued);
    queued.reset();
    loop = queuedLoop;
    playGeneration = queuedGeneration;
    expectMain = true;
}

bool AudioVoice::IsPlaying() const {
    if (slot < 0) return false;
    const auto s = AudioRenderer::Unpack(engine.VoiceState(slot));
    // The audio thread may move to the queued clip before PlayQueued is called, so its generation
    // counts as current too.
    const bool main = s.playGeneration == playGeneration || (queued && s.playGeneration == queuedGeneration)
                          ? s.playing
                          : expectMain;
    const bool shots = s.shotGeneration == shotGeneration ? s.oneShots > 0 : expectShots;
    return main || shots;
}

std::int64_t AudioVoice::TimeSamples() const {
    if (slot < 0) return 0;
    const auto s = AudioRenderer::Unpack(engine.VoiceState(slot));
    if (s.playGeneration != playGeneration) return 0;
    return s.playing ? s.position : 0;
}

double AudioVoice::Time() const {
    if (!playing) return 0;
    // Uses the clip being played, as SetClip may have changed the other: 24000 frames at 48000 Hz
    // give 0.5 s.
    return static_cast<double>(TimeSamples()) / playing->Frequency();
}

} // namespace platform
