/*
 * Plays one randomly picked piece at half volume until it is told to end. Start makes the voice
 * only if its conditions hold, then a routine checks frame by frame for the picked clip. End
 * raises isEnd, which breaks off that wait, and starts the fade on the same voice.
 */
#include "accompaniment/IntroGameMusic.h"

#include "engine/Time.h"
#include "persistence/GameManager.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"

#include <algorithm>
#include <random>

namespace navaz {

IntroGameMusic* IntroGameMusic::instance = nullptr;

IntroGameMusic::IntroGameMusic() = default;
IntroGameMusic::~IntroGameMusic() = default;

void IntroGameMusic::OnCreate() {
    instance = this;
}

void IntroGameMusic::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void IntroGameMusic::Start() {
    if (devMode || !GameManager::_setting_intro_app_music() || musics.empty() || !audio) return;
    _audioSource = std::make_unique<platform::AudioVoice>(*audio);
    _audioSource->SetOutputGroup("Music");
    std::random_device rd;
    // Both bounds are inclusive; the empty list was turned away above, since size() - 1 would wrap
    // round.
    const size_t pick = std::uniform_int_distribution<size_t>(0, musics.size() - 1)(rd);
    StartRoutine(PlayWhenDecoded(pick));
}

engine::Routine IntroGameMusic::PlayWhenDecoded(size_t pick) {
    while (!musics[pick] && !isEnd)
        co_await engine::NextFrame{};
    if (isEnd) co_return; // the instrument screen opened first: no music at all
    _audioSource->SetClip(musics[pick]);
    _audioSource->SetVolume(0.5f);
    _audioSource->Play();
}

void IntroGameMusic::End() {
    if (isEnd) return;
    isEnd = true;
    StartRoutine(FadeOut());
}

engine::Routine IntroGameMusic::FadeOut() {
    if (!_audioSource) co_return;
    while (_audioSource->Volume() > 0) {
        // Falls by 1 per second, so from 0.5 the fade takes half a second.
        _audioSource->SetVolume(
            std::max(0.f, _audioSource->Volume() - static_cast<float>(GetTime().deltaTime)));
        co_await engine::NextFrame{};
    }
    _audioSource->Stop();
}

} // namespace navaz
