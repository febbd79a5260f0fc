/*
 * Plays a pad clip once on a single voice, at the pad's own volume. The static Play hands the pad
 * to a routine on the current instance and does nothing when there is none.
 */
#include "accompaniment/OrgPadSystem.h"

#include "persistence/PadData.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"

namespace navaz {

OrgPadSystem* OrgPadSystem::instance = nullptr;

OrgPadSystem::OrgPadSystem() = default;
OrgPadSystem::~OrgPadSystem() = default;

void OrgPadSystem::OnCreate() {
    instance = this;
    if (!audioSource && audio) {
        audioSource = std::make_unique<platform::AudioVoice>(*audio);
        audioSource->SetOutputGroup("Pad");
    }
    if (audioSource) audioSource->SetVolume(0);
    end = true;
}

void OrgPadSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OrgPadSystem::Play(std::shared_ptr<PadData> pad) {
    if (instance) instance->StartRoutine(instance->PadRoutine(std::move(pad)));
}

// The pad is taken by value so that the coroutine frame keeps it alive across the wait for the
// clip's length.
engine::Routine OrgPadSystem::PadRoutine(std::shared_ptr<PadData> pad) {
    if (!pad) {
        end = true;
        co_return;
    }
    // A clip that fails to load leaves the voice untouched, so an earlier pad sounds on.
    if (!audioSource || !pad->aduioClip.EnsureLoaded(assetsRoot)) co_return;
    audioSource->SetVolume(pad->masterVolume);
    audioSource->SetClip(pad->aduioClip.clip);
    audioSource->SetLoop(false);
    audioSource->Play();
    co_await engine::WaitForSeconds(pad->aduioClip.clip->Length());
    end = false;
}

} // namespace navaz
