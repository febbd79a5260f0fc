/*
 * Plays interface sounds through a single voice that is made on first need, by Start or by an
 * earlier PlaySFX. OnCreate publishes the instance that the static PlaySFX reads, so without one a
 * sound is dropped.
 */
#include "instrument/SoundFxManager.h"

#include "persistence/GameManager.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"

namespace navaz {

SoundFxManager* SoundFxManager::P = nullptr;

SoundFxManager::SoundFxManager() = default;
SoundFxManager::~SoundFxManager() = default;

void SoundFxManager::OnCreate() {
    P = this;
}

void SoundFxManager::Start() {
    // PlaySFX may already have run Start; the voice made then is kept.
    if (audioSource || !audio) return;
    audioSource = std::make_unique<platform::AudioVoice>(*audio);
    audioSource->SetOutputGroup("Sfx");
}

void SoundFxManager::OnDestroy() {
    // A later manager may hold `P` by now, and its entry must stay.
    if (P == this) P = nullptr;
}

void SoundFxManager::PlaySFX(std::shared_ptr<const platform::AudioClip> clip, float pitch, float volume) {
    if (!P || !clip) return;
    if (!P->audioSource) P->Start(); // callers may play before the first frame
    if (!P->audioSource) return;
    P->audioSource->SetPitch(pitch);
    P->audioSource->SetVolume(volume);
    P->audioSource->PlayOneShot(std::move(clip));
}

void SoundFxManager::KeyFx() {
    if (GameManager::_setting_keyEffect()) PlaySFX(audioFx, 1, 1);
}

void SoundFxManager::AlertFx() {
    if (GameManager::_setting_keyEffect()) PlaySFX(alertAudioClip, 1, 1);
}

} // namespace navaz
