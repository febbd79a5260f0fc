/*
 * Asks the player to pay for something with coins or by watching a video, then runs the caller's
 * action. showDialog stores the request in the one registered instance and shows it; Buy and a
 * completed video both end in Bought, which closes the window and runs the action. A request may
 * carry a demo clip, played through a voice that is created on first use. The app volume is
 * lowered while the question shows and raised for the demo and on closing.
 */
#include "rewards/BuyWindow.h"

#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "bridges/ShareResource.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgManager.h"
#include "instrument/SoundFxManager.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/ValueResources.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"
#include "screens/ToastSystem.h"

namespace navaz {

BuyWindow::BuyWindow() = default;
BuyWindow::~BuyWindow() = default;

void BuyWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void BuyWindow::OnDestroy() {
    // Another window may have registered itself since, and its pointer must survive this one's
    // destruction.
    if (instance == this) instance = nullptr;
    voice.reset();
}

void BuyWindow::showDialog(int price, const std::string& question, std::function<void()> bought,
                           std::shared_ptr<const platform::AudioClip> demo, bool limit) {
    BuyWindow* w = instance;
    // With no window registered the request is dropped and bought never runs.
    if (!w) return;
    w->zoneId = "MainVideo";
    w->coins = price;
    w->priceStars = price;
    w->videoLimitTime = limit;
    w->onBought = std::move(bought);
    w->demoClip = std::move(demo);
    if (w->text) w->text->text = engine::ui::UiContext::Shape(question);
    if (w->priceStarts) w->priceStarts->text = std::to_string(price);
    // A new request does not inherit the last one's demo.
    w->StopDemo();
    if (w->demoPlay) w->demoPlay->SetActive(w->demoClip != nullptr);
    if (w->dokanButton) w->dokanButton->SetActive(false);
    w->Show();
    GameManager::AppVolumeMode_Low();
}

// A video is offered only if its worth plus 40% reaches the price: at 10 coins per video, a price
// of 13 passes and 15 does not. With videoLimitTime set, enough time must also have passed on
// onlineTimer.
bool BuyWindow::VideoOffered() const {
    if (ShareResource::instance && ShareResource::instance->market == Market::Vas) return false;
    const ValueResources* v = ValueResources::instance;
    if (!v || !AdsBridge::IsReady(zoneId)) return false;
    if (v->perVideoValueCoins * 1.4 < coins) return false;
    return !videoLimitTime || (onlineTimer && onlineTimer->elapsedTime >= v->buy_videoCoin_videoLengthTimer);
}

void BuyWindow::OnOpen() {
    if (videoButton) videoButton->SetActive(VideoOffered());
}

void BuyWindow::OnClose() {
    // The demo belongs to the question: it does not play on over the keyboard.
    StopDemo();
    GameManager::AppVolumeMode_High();
}

void BuyWindow::Bought() {
    if (ShareResource::instance) SoundFxManager::PlaySFX(ShareResource::instance->buyAudioClip, 1, 1);
    // Taken out of the member before closing, so it runs once and may itself call showDialog,
    // which overwrites onBought.
    auto action = std::move(onBought);
    onBought = nullptr;
    // Closed first, so an action that opens a window (the loading overlay of a new instrument)
    // finds the stack as it expects.
    Close();
    if (action) action();
}

void BuyWindow::Buy() {
    // A second tap during the closing animation must not take the coins again.
    if (IsClosing()) return;
    if (GameManager::UseCoin(coins)) {
        Bought();
        return;
    }
    ToastSystem::Toast("سکه شما برای خرید کافی نیست.", 3);
    StopDemo();
}

void BuyWindow::DemoPlay() {
    // Undoes the lowered volume set by showDialog so the demo can be heard.
    GameManager::AppVolumeMode_High();
    if (OrgManager::instance) OrgManager::instance->Stop();
    if (!voice)
        if (auto* audio = Services().Find<platform::AudioEngine>())
            voice = std::make_unique<platform::AudioVoice>(*audio);
    if (voice && demoClip) {
        voice->Stop();
        voice->SetClip(demoClip);
        voice->SetLoop(false);
        voice->Play();
    }
    // One play per request: the button stays hidden until showDialog sets it again.
    if (demoPlay) demoPlay->SetActive(false);
}

bool BuyWindow::DemoPlaying() const {
    return voice && voice->IsPlaying();
}

void BuyWindow::StopDemo() {
    if (voice) voice->Stop();
}

void BuyWindow::OnTapToVideoButton() {
    if (IsClosing()) return;
    AdsBridge::ShowVideo(zoneId, [this](const AdsBridge::Result& r) {
        if (r.Status == AdsBridge::Result::Type::Complete) {
            // Restarts the wait that VideoOffered checks for time-limited requests.
            if (onlineTimer) onlineTimer->ResetTimer();
            Bought();
        } else if (r.Status == AdsBridge::Result::Type::Diss) {
            ToastSystem::Toast("برای دریافت جایزه باید ویدیو رو تا آخر ببینی", 3);
        }
    });
}

} // namespace navaz
