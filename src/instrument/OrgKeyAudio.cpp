/*
 * Gives one key its voice: a sound pool stream for the note and, where the profile has one, a
 * second voice for the key effect. OnKeyDown starts both at the effect's press level, OnKeyUp
 * drops them to the release level, and Update steps the level each frame until it reaches 0, then
 * stops the sound and disables the component. The static list joins all keys' voices, so that a
 * new press can lower those still ringing after release.
 */
#include "instrument/OrgKeyAudio.h"

#include "engine/Node.h"
#include "engine/Time.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"
#include "persistence/OrgProfile.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/SoundPool.h"

#include <algorithm>

namespace navaz {

std::vector<OrgKeyAudio*> OrgKeyAudio::list;

namespace {
const OrgEffect& DefaultEffect() {
    // One shared instance that lives on, so the pointer Effect() returns stays valid.
    static const OrgEffect e;
    return e;
}
} // namespace

void OrgKeyAudio::OnCreate() {
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    SetEnabled(false); // idle until the first press
}

OrgKeyAudio::OrgKeyAudio() = default;
OrgKeyAudio::~OrgKeyAudio() = default;

void OrgKeyAudio::OnDestroy() {
    // The next press walks the list, so a destroyed component must not stay in it.
    std::erase(list, this);
}

const OrgEffect* OrgKeyAudio::Effect() const {
    const OrgManager* m = OrgManager::instance;
    if (m && m->currentProfile && m->currentProfile->effect) return m->currentProfile->effect.get();
    return &DefaultEffect();
}

float OrgKeyAudio::finialVolume() const {
    const OrgManager* m = OrgManager::instance;
    const float listener = m && m->audio ? m->audio->ListenerVolume() : 1.f;
    const float master = m && m->currentProfile ? m->currentProfile->masterVolume : 1.f;
    const OrgEffect* e = Effect();
    // Depends on volume_main and effect_time, so both must be set before a stream starts or is
    // refreshed.
    return volume_main * listener * cVolume * master * e->GetFactor(effect_time, volume_main);
}

void OrgKeyAudio::StopStream() {
    if (OrgManager::instance && OrgManager::instance->soundPool)
        OrgManager::instance->soundPool->Stop(streamId);
    streamId = 0;
}

void OrgKeyAudio::OnKeyDown(float volume) {
    OrgManager* m = OrgManager::instance;
    cVolume = volume;
    SetEnabled(true);
    isPlaying = true;
    keyDownTime = static_cast<float>(GetTime().time);
    effect_time = 0;
    state = State::Down;
    // The old stream is cut first: streamId is about to be overwritten, and without it the stream
    // could no longer be stopped.
    if (StreamLive()) StopStream();

    const OrgEffect* e = Effect();
    if (e->allCloseVolume < 1.f)
        for (OrgKeyAudio* v : list)
            if (v->state == State::Up) v->SetVolume(v->volume_main * e->allCloseVolume);

    // Must precede Play, which takes its volume from finialVolume().
    volume_main = e->PressLevel();

    // Without a sound set (or a key it does not cover) the key stays silent.
    if (!m || !m->currentProfile || !m->soundPool || !key) return;
    const OrgProfile& profile = *m->currentProfile;
    // Key ids start at 1 and the profile's keys at 0.
    const int index = key->keyId - 1;
    if (index < 0 || index >= static_cast<int>(profile.keys.size())) return;
    const OrgProfile::Key& k = profile.keys[index];
    if (k._soundPoolAudioFileId > 0)
        streamId = m->soundPool->Play(k._soundPoolAudioFileId, finialVolume(), -1, 1, profile.isLoop ? -1 : 0,
                                      static_cast<float>(Rate()));

    if (profile.hasKeyEffects && m->audio && index < static_cast<int>(profile.keyEffects.size()) &&
        profile.keyEffects[index].clip.clip) {
        // Created at the first press that needs it and reused by later ones.
        if (!audioSourceMainFx) audioSourceMainFx = std::make_unique<platform::AudioVoice>(*m->audio);
        audioSourceMainFx->SetClip(profile.keyEffects[index].clip.clip);
        audioSourceMainFx->SetOutputGroup(e->keyEffectMixer);
        // The effect clip follows the tuning only; the manager's pitch and the key's _customPitch
        // apply to the stream alone.
        audioSourceMainFx->SetPitch(static_cast<float>(TuningRate()));
        audioSourceMainFx->Play();
    }
}

double OrgKeyAudio::TuningRate() const {
    const OrgTuning* t = OrgTuning::instance;
    return t && key ? t->Rate(KeyboardRange::PitchClassOfKeyId(key->keyId)) : 1.0;
}

double OrgKeyAudio::Rate() const {
    const OrgManager* m = OrgManager::instance;
    // The factors multiply: pitch 2, tuning 1 and _customPitch 1.5 give 3. A key the profile does
    // not cover leaves out the last one.
    double rate = (m ? m->pitch : 1.f) * TuningRate();
    if (m && m->currentProfile && key) {
        const auto& keys = m->currentProfile->keys;
        const int index = key->keyId - 1;
        if (index >= 0 && index < static_cast<int>(keys.size())) rate *= keys[index]._customPitch;
    }
    return rate;
}

void OrgKeyAudio::Retune() {
    // A released note rings on at the pitch it was struck with, as a plucked or struck string
    // does; a held one follows the change.
    if (!isPlaying || state != State::Down) return;
    OrgManager* m = OrgManager::instance;
    if (StreamLive() && m && m->soundPool) m->soundPool->SetRate(streamId, static_cast<float>(Rate()));
    if (audioSourceMainFx) audioSourceMainFx->SetPitch(static_cast<float>(TuningRate()));
}

void OrgKeyAudio::OnKeyUp() {
    // From here on Retune leaves the note alone and other keys' presses may lower it.
    state = State::Up;
    const OrgEffect* e = Effect();
    SetVolume(e->ReleaseLevel(volume_main));
    // With closeSpeed 0 there is no fade to step, so the voice stays at its release level until
    // another press changes it.
    if (e->closeSpeed == 0.f) SetEnabled(false);
}

void OrgKeyAudio::SetVolume(float volume) {
    volume_main = volume;
    if (audioSourceMainFx) audioSourceMainFx->SetVolume(volume);
    // The stream gets the whole product from finialVolume(), the effect voice above just
    // volume_main.
    if (StreamLive() && OrgManager::instance && OrgManager::instance->soundPool)
        OrgManager::instance->soundPool->SetVolume(streamId, finialVolume(), -1);
}

void OrgKeyAudio::Update() {
    const float dt = static_cast<float>(GetTime().deltaTime);
    const OrgEffect* e = Effect();
    if (state == State::Down) {
        volume_main = e->HeldStep(volume_main, dt);
    } else {
        volume_main = e->ReleasedStep(volume_main, dt);
        // Counts from the release: it stays 0 while the key is held, and GetFactor receives it.
        effect_time += dt;
    }
    OrgManager* m = OrgManager::instance;
    platform::SoundPool* pool = m ? m->soundPool.get() : nullptr;
    // Only an exact 0 ends the voice, so the effect's steps have to land on it and not merely come
    // near.
    if (isPlaying && volume_main == 0.f) {
        refresh_sound = 0;
        if (pool) pool->Stop(streamId);
        if (audioSourceMainFx) audioSourceMainFx->Stop();
        streamId = 0;
        isPlaying = false;
        // No more updates are needed; OnKeyDown enables the component again.
        SetEnabled(false);
    } else if (isPlaying && refresh_sound > RefreshInterval) {
        refresh_sound = 0;
        // The level changes every frame, but the stream is told only once more than
        // RefreshInterval has passed, which spares the pool a call per key and frame.
        if (streamId != -100 && pool) pool->SetVolume(streamId, finialVolume(), -1);
    }
    refresh_sound += dt;
}

} // namespace navaz
