#include "accompaniment/OrgRitmSystem.h"

#include "accompaniment/OrgAcordSystem.h"

#include "engine/Math.h"
#include "engine/Time.h"
#include "persistence/GameManager.h"
#include "persistence/RitmData.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"

namespace navaz {

OrgRitmSystem* OrgRitmSystem::instance = nullptr;

OrgRitmSystem::OrgRitmSystem() = default;
OrgRitmSystem::~OrgRitmSystem() = default;

void OrgRitmSystem::OnCreate() {
    instance = this;
    if (!audioSource && audio) {
        audioSource = std::make_unique<platform::AudioVoice>(*audio);
        audioSource->SetOutputGroup("Rhythm");
    }
    if (!mixer && audio) mixer = &audio->Mixer();
    if (audioSource) audioSource->SetVolume(0);
    end = true;
}

void OrgRitmSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OrgRitmSystem::Play(std::shared_ptr<RitmData> ritm) {
    if (instance) instance->StartRoutine(instance->PlayRoutine(std::move(ritm)));
}

engine::Routine OrgRitmSystem::PlayRoutine(std::shared_ptr<RitmData> ritm) {
    const int generation = ++playGeneration;
    current = ritm;
    if (!ritm) {
        end = true;
        co_return;
    }
    volume = ritm->masterVolume;
    if (audioSource && audioSource->Volume() > volume) audioSource->SetVolume(volume);
    end = false;
    // The rhythm is the bar clock a chord loop follows; its start clip is one bar, its loop whole bars.
    if (audioSource) {
        ClipAsset& first = ritm->start.Authored() ? ritm->start : ritm->loop;
        const double rate = first.EnsureLoaded(assetsRoot) ? first.clip->Frequency() : 48000.0;
        audioSource->SetBarFrames(ritm->tempo.BarSeconds() * rate);
    }
    if (ritm->start.Authored() && ritm->start.EnsureLoaded(assetsRoot) && audioSource) {
        audioSource->SetClip(ritm->start.clip);
        audioSource->SetLoop(false);
        audioSource->Play();
        // The loop is queued behind the start on the audio thread, so it follows the start's
        // last sample exactly; the game-time wait below would leave up to a frame of silence,
        // and at a pitch other than 1 cut the start short or leave a hole after it.
        if (ritm->loop.Authored() && ritm->loop.EnsureLoaded(assetsRoot))
            audioSource->Queue(ritm->loop.clip, true);
        latencyDetectionFlag = true;
        Resync();
        co_await engine::WaitForSeconds(ritm->start.clip->Length());
        if (generation != playGeneration) co_return;
    }
    if (ritm->loop.Authored() && ritm->loop.EnsureLoaded(assetsRoot) && audioSource) {
        if (audioSource->Queued() == ritm->loop.clip) {
            // No restart: the first-sample wait below then ends at the hand-over, at once
            // when the start was over before the game-time wait (pitch 1 and above).
            audioSource->PlayQueued();
        } else {
            audioSource->SetClip(ritm->loop.clip);
            audioSource->SetLoop(true);
            audioSource->Play();
            Resync();
        }
        latencyDetectionFlag = true;
    }
    end = false;
}

void OrgRitmSystem::Resync() {
    // A chord loop sounding when a rhythm starts starts over with the rhythm's first bar line.
    if (OrgAcordSystem* chord = OrgAcordSystem::instance; chord && chord->current && !chord->end)
        OrgAcordSystem::Play(chord->current);
}

void OrgRitmSystem::End() {
    current = nullptr;
    end = true;
    // A start clip still pending would hand the voice to its loop when its time is over and
    // clear `end`: the rhythm would come back by itself after the player stopped it.
    ++playGeneration;
}

void OrgRitmSystem::Refresh() {
    if (!mixer) return;
    mixer->SetFloat("Pitch", pitch);
    mixer->SetFloat("PitchShifter", pirchShifter);
}

void OrgRitmSystem::Update() {
    if (!audioSource) return;
    const float dt = static_cast<float>(GetTime().deltaTime);
    const float v = audioSource->Volume();
    const float next = end ? engine::MoveTowards(v, 0.f, 2 * dt) : engine::MoveTowards(v, volume, dt);
    if (next != v) audioSource->SetVolume(next);
    if (audioSource->IsPlaying() && audioSource->Volume() == 0.f) audioSource->Stop();
    if (latencyDetectionFlag) {
        if (audioSource->TimeSamples() <= 0) {
            latencyDetectionTimer += dt;
        } else {
            latencyDetectionFlag = false;
            if (GameManager::instance) GameManager::instance->audioDelay = latencyDetectionTimer;
            latencyDetectionTimer = 0;
        }
    }
}

} // namespace navaz
