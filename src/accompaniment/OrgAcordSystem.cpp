#include "accompaniment/OrgAcordSystem.h"

#include "engine/Math.h"
#include "engine/Time.h"
#include "persistence/AcordData.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"

namespace navaz {

OrgAcordSystem* OrgAcordSystem::instance = nullptr;

OrgAcordSystem::OrgAcordSystem() = default;
OrgAcordSystem::~OrgAcordSystem() = default;

void OrgAcordSystem::OnCreate() {
    instance = this;
    if (!audioSource && audio) {
        audioSource = std::make_unique<platform::AudioVoice>(*audio);
        audioSource->SetOutputGroup("Chord");
        audioSource->SetLoop(true); // chord clips are loops
    }
    if (audioSource) audioSource->SetVolume(0);
    end = true;
}

void OrgAcordSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OrgAcordSystem::Play(std::shared_ptr<AcordData> data) {
    OrgAcordSystem* self = instance;
    if (!self) return;
    self->current = data;
    if (!data) {
        self->end = true;
        return;
    }
    self->volume = data->masterVolume;
    if (self->audioSource && self->audioSource->Volume() > self->volume)
        self->audioSource->SetVolume(self->volume);
    if (self->audioSource && data->audioClipLoop.EnsureLoaded(self->assetsRoot)) {
        self->audioSource->SetClip(data->audioClipLoop.clip);
        self->audioSource->Play();
    }
    self->end = false;
}

void OrgAcordSystem::End() {
    current = nullptr;
    end = true;
}

void OrgAcordSystem::Update() {
    if (!audioSource) return;
    const float dt = static_cast<float>(GetTime().deltaTime);
    const float v = audioSource->Volume();
    const float next = end ? engine::MoveTowards(v, 0.f, 2 * dt) : engine::MoveTowards(v, volume, dt);
    if (next != v) audioSource->SetVolume(next);
    if (end && audioSource->IsPlaying() && audioSource->Volume() == 0.f) audioSource->Stop();
}

} // namespace navaz
