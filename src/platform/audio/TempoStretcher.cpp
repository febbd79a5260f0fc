#include "platform/audio/TempoStretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

TempoStretcher::TempoStretcher(int sampleRate, int blockFrames)
    : touch(std::make_unique<soundtouch::SoundTouch>()) {
    touch->setChannels(2);
    touch->setSampleRate(static_cast<unsigned>(sampleRate));
    // The rate stage stays at 1, so its anti-alias filter would only cost time and dull the sound.
    touch->setSetting(SETTING_USE_AA_FILTER, 0);
    // Run both ends of the tempo range once so every internal buffer reaches its final
    // size here, on the main thread, and never grows on the audio thread.
    std::vector<float> in(static_cast<std::size_t>(blockFrames) * 2), out(in.size());
    for (int i = 0; i < blockFrames; ++i)
        in[2 * i] = in[2 * i + 1] = std::sin(0.05f * i);
    for (float t : {MinTempo, MaxTempo, 1.0f}) {
        touch->setTempo(t);
        for (int k = 0; k < 400; ++k) {
            touch->putSamples(in.data(), static_cast<unsigned>(blockFrames));
            while (touch->numSamples() >= static_cast<unsigned>(blockFrames))
                touch->receiveSamples(out.data(), static_cast<unsigned>(blockFrames));
        }
    }
    touch->clear();
    touch->setTempo(1.0);
}

TempoStretcher::~TempoStretcher() = default;

void TempoStretcher::SetTempo(float t) noexcept {
    t = std::clamp(t, MinTempo, MaxTempo);
    if (t == tempo) return;
    tempo = t;
    touch->setTempo(t);
}

void TempoStretcher::Put(const float* interleaved, int frames) noexcept {
    touch->putSamples(interleaved, static_cast<unsigned>(frames));
}

int TempoStretcher::Available() const noexcept {
    return static_cast<int>(touch->numSamples());
}

int TempoStretcher::Take(float* interleaved, int frames) noexcept {
    return static_cast<int>(touch->receiveSamples(interleaved, static_cast<unsigned>(frames)));
}

void TempoStretcher::Clear() noexcept {
    touch->clear();
}

} // namespace platform
