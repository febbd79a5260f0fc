/*
 * Keeps one looping voice whose loudness moves frame by frame towards a target. Play and End set
 * only the state (current, volume, end) and, for a new chord, the clip; Update does the fading and
 * stops the voice once it is silent. When a rhythm is running, FollowRatio works out how far the
 * loop must stretch to fit that rhythm's bars.
 */
#include "accompaniment/OrgAcordSystem.h"

#include "engine/Math.h"

#include "accompaniment/OrgRitmSystem.h"
#include "engine/Time.h"
#include "persistence/AcordData.h"
#include "persistence/RitmData.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"
#include <cmath>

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
    // A louder voice drops to the new level at once; a quieter one is left for Update to raise.
    if (self->audioSource && self->audioSource->Volume() > self->volume)
        self->audioSource->SetVolume(self->volume);
    if (self->audioSource && data->audioClipLoop.EnsureLoaded(self->assetsRoot)) {
        // With a rhythm running, the loop follows its bars and starts on its next bar line.
        const OrgRitmSystem* ritm = OrgRitmSystem::instance;
        const double ratio = ritm && ritm->current && !ritm->end && ritm->audioSource
                                 ? FollowRatio(ritm->current->tempo, data->tempo)
                                 : 0;
        self->audioSource->FollowBars(ratio > 0 ? ritm->audioSource.get() : nullptr, ratio);
        self->audioSource->SetClip(data->audioClipLoop.clip);
        self->audioSource->Play();
    }
    self->end = false;
}

// Tries the loop against n rhythm bars and keeps two winners: the least stretch of all, and the
// least among the aligned ones. With 2 s rhythm bars and four chord bars of 1.7 s (6.8 s), n = 3
// gives 1.13 unaligned and n = 4 gives 0.85 aligned; 0.85 lies within the quarter, so it wins.
double OrgAcordSystem::FollowRatio(const Tempo& rhythm, const Tempo& chord) {
    if (!rhythm.Known() || !chord.Known() || chord.bars < 1) return 0;
    const double loop = chord.bars * chord.BarSeconds(), bar = rhythm.BarSeconds();
    const int chordBars = static_cast<int>(chord.bars);
    double best = 0, bestAligned = 0;
    for (int n = 1; n <= 8 * chordBars; ++n) {
        const double stretch = loop / (n * bar);
        if (stretch < 0.5 || stretch > 2) continue;
        auto better = [&](double current) {
            // Logarithms weigh halving and doubling alike; 0 means no candidate yet.
            return current == 0 || std::fabs(std::log(stretch)) < std::fabs(std::log(current));
        };
        if (better(best)) best = stretch;
        // Each chord bar on a whole number of rhythm bars, or whole chord bars on each rhythm bar.
        const bool aligned = n % chordBars == 0 || chordBars % n == 0;
        if (aligned && better(bestAligned)) bestAligned = stretch;
    }
    return bestAligned > 0 && std::fabs(std::log(bestAligned)) <= std::log(1.25) ? bestAligned : best;
}

void OrgAcordSystem::End() {
    current = nullptr;
    end = true;
}

void OrgAcordSystem::Update() {
    if (!audioSource) return;
    const float dt = static_cast<float>(GetTime().deltaTime);
    const float v = audioSource->Volume();
    // Fading out runs twice as fast as fading in: a volume of 0.8 is gone in 0.4 s but takes 0.8 s
    // to build.
    const float next = end ? engine::MoveTowards(v, 0.f, 2 * dt) : engine::MoveTowards(v, volume, dt);
    if (next != v) audioSource->SetVolume(next);
    // The test of end matters: a chord just started from silence is also at 0 until its fade-in
    // has moved.
    if (end && audioSource->IsPlaying() && audioSource->Volume() == 0.f) audioSource->Stop();
}

} // namespace navaz
