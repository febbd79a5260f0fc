/*
 * Takes a recorded song through payment, upload and publication, and settles the payment by the
 * outcome. Each way of paying ends in StartUpload, which raises the uploading flag and hands a
 * coroutine to the loading overlay or to the window itself. The coroutine sends the song's bytes,
 * publishes the song under the token it gets back, then lowers the flag. While the flag is up, the
 * button handlers refuse to pay, cancel or close.
 */
#include "sharing/UploadWindow.h"

#include <memory>
#include <optional>

#include "bridges/AdsBridge.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/LoadingSystem.h"
#include "screens/MessageWindow.h"
#include "screens/ToastSystem.h"

namespace navaz {

void UploadWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void UploadWindow::OnDestroy() {
    // A newer window may have registered itself already, so only the window still registered
    // clears the pointer.
    if (instance == this) instance = nullptr;
}

// Zero when there is no catalogue; a failed attempt at that price then has nothing to give back.
int UploadWindow::CoinPrice() {
    const ValueResources* values = ValueResources::instance;
    return values ? values->videoCoin_earnCount : 0;
}

void UploadWindow::showDialog(const RecordClip& song, std::function<void()> onUpload,
                              std::function<void()> cancel) {
    UploadWindow* w = instance;
    if (!w) return;
    w->clip = song;
    w->onUploadAction = std::move(onUpload);
    w->cancellAction = std::move(cancel);
    // A stored video credit replaces both other ways to pay. Without one, coins are offered, and
    // the video too if it is ready and the timer has run: with uploadTimer_value 300, an elapsed
    // time of 299 hides it and 300 shows it. A window without a timer counts as having waited.
    const bool seen = SaveSystem::GetBool(SaveKeys::bufferSeenUploadVideo, false);
    if (w->seenVideoBufferButton) w->seenVideoBufferButton->GetNode().SetActive(seen);
    if (w->coinButton) w->coinButton->GetNode().SetActive(!seen);
    const bool waited = !w->uploadByVideoTimer || w->uploadByVideoTimer->elapsedTime >= w->uploadTimer_value;
    if (w->videoButton)
        w->videoButton->GetNode().SetActive(!seen && AdsBridge::IsReady(videoPlacement) && waited);
    w->Show();
}

void UploadWindow::StartUpload(int paidCoins) {
    // Raised before the routine is handed over, so a second tap finds it set; IEUpload restores
    // both flags.
    uploading = true;
    backWithButton = false;
    engine::Routine upload = IEUpload(paidCoins);
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(upload), {}, false);
    else
        StartRoutine(std::move(upload));
}

void UploadWindow::UploadWithCoin() {
    if (uploading || IsClosing()) return;
    // Read once, so a refund equals exactly what was taken.
    const int price = CoinPrice();
    if (!GameManager::UseCoin(price)) {
        ToastSystem::Toast("سکه های شما برای ارسال کافی نیست", 3);
        return;
    }
    StartUpload(price);
}

void UploadWindow::UploadWithVideo() {
    if (uploading || IsClosing()) return;
    AdsBridge::ShowVideo(videoPlacement, [this](const AdsBridge::Result& result) {
        using Type = AdsBridge::Result::Type;
        if (result.Status == Type::Complete) {
            // Kept in memory until the next save: a video watched for an upload that fails
            // still pays for the next attempt.
            SaveSystem::SetBool(SaveKeys::bufferSeenUploadVideo, true);
            StartUpload(0);
        } else if (result.Status == Type::Diss) {
            MessageWindow::showDialog("برای ارسال رایگان باید ویدیو رو تا آخر ببینی");
        }
    });
}

// The credit is not cleared here but in IEUpload after publication, so a failure leaves it for
// another try.
void UploadWindow::UploadSeenBuffer() {
    if (uploading || IsClosing()) return;
    StartUpload(0);
}

void UploadWindow::Cancel() {
    if (uploading) return;
    // Emptied before the call, so a callback that comes back here cannot run twice.
    auto cancel = std::move(cancellAction);
    cancellAction = nullptr;
    if (cancel) cancel();
    Close();
}

// Unlike Cancel, closes without running cancellAction.
void UploadWindow::CustomClose() {
    if (uploading) return;
    Close();
}

engine::Routine UploadWindow::IEUpload(int paidCoins) {
    clip.name = inputName ? inputName->GetText() : std::string();
    // Shared with the callbacks, which the online client may call after this routine has gone.
    struct Outcome {
        std::optional<std::string> token;
        bool published = false, answered = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::vector<uint8_t> bytes = clip.GetBytes();
    // Made before the co_await, not inside it (see docs/engine.md: GCC 12 and temporaries).
    OrgNetworkManager::OnText onUpload = [outcome](const std::string& token) { outcome->token = token; };
    co_await OrgNetworkManager::IEUploader(std::move(bytes), std::move(onUpload), {});
    // Without a token there is nothing to publish, and published stays false, which leads to the
    // failure branch below.
    if (outcome->token) {
        OrgNetworkManager::PublishSong(
            *outcome->token, std::string(RecordClip::TextOf(clip.name)), "none", "{meta1}", clip.clipLength,
            [outcome](const nlohmann::json&) { outcome->published = outcome->answered = true; },
            [outcome](const std::string&) { outcome->answered = true; });
        // Both callbacks set answered, since a refusal that left it false would keep this wait
        // from ending.
        engine::WaitUntil answered([outcome] { return outcome->answered; });
        co_await answered;
    }
    uploading = false;
    backWithButton = true;
    if (!outcome->published) {
        Close();
        // What was paid comes back: coins taken for this attempt, or the video credit, which
        // stays stored. Coins for an attempt a video paid would turn a dead network into coins.
        if (paidCoins > 0) GameManager::EarnCoins(paidCoins, false);
        MessageWindow::showDialog("برای ارسال باید اینترنت دستگاه خود را فعال نمایید.");
        co_return;
    }
    auto uploaded = std::move(onUploadAction);
    onUploadAction = nullptr;
    cancellAction = nullptr;
    if (uploaded) uploaded();
    Close();
    if (uploadByVideoTimer) uploadByVideoTimer->ResetTimer();
    if (const ValueResources* values = ValueResources::instance) GameManager::EarnXp(values->uploadEarnXp);
    ToastSystem::Toast("آهنگ شما با موفقیت ارسال شد.", 3);
    SaveSystem::SetBool(SaveKeys::bufferSeenUploadVideo, false);
    // Saved at once, so a credit stored earlier does not return after a restart.
    SaveSystem::Save();
    MessageWindow::showDialog("منتظر نظر دیگر کاربران باشید");
}

} // namespace navaz
