/*
 * Collects a rating for one song from a slider and ends in exactly one of two ways, submitted or
 * cancelled. showDialog stores the song and both callbacks and hides the submit button until the
 * slider moves; Update animates the emoji meanwhile. The two callbacks also serve as the mark of
 * an open request: Done, Cancell and OnClose clear both, so a later OnClose finds nothing left to
 * cancel.
 */
#include "sharing/LikeWindow.h"

#include <algorithm>

#include "bridges/AnalyticsBridge.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/FText.h"
#include "screens/ToastSystem.h"

namespace navaz {

void LikeWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void LikeWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The middle of the slider is neutral: 0.5 gives 0, 0.75 gives 0.5 and 0 gives -1. Values outside
// 0..1 are clamped first.
float LikeWindow::RatingOf(float v) {
    return std::clamp(v, 0.f, 1.f) * 2 - 1;
}

void LikeWindow::showDialog(std::function<void()> onDone, std::function<void()> cancel,
                            const RecordClip& rated) {
    LikeWindow* w = instance;
    if (!w) return;
    AnalyticsBridge::NewDesignEvent("RateSong:Show");
    w->clip = rated;
    if (w->songTitle) {
        const std::string_view name = RecordClip::TextOf(rated.name);
        w->songTitle->text("«" + std::string(name.empty() ? "بدون نام" : name) + "»" +
                           (rated.nickname.empty() ? std::string() : " از " + rated.nickname));
    }
    w->onDoneAction = std::move(onDone);
    w->cancellAction = std::move(cancel);
    if (w->submitButton) w->submitButton->SetActive(false);
    // Without telling the slider's listeners: the player must move it before submitting.
    if (w->likeSlider) w->likeSlider->SetValue(0.5f, false);
    w->Show();
    w->FollowHandle();
}

void LikeWindow::FollowHandle() {
    if (!emojiPoint || !sliderHandler) return;
    auto* point = engine::ui::RectTransform::Of(*emojiPoint);
    const engine::Rect handle = sliderHandler->CanvasRect();
    if (!point) return;
    // Centred over the handle, on the canvas: the emoji and the handle have different parents.
    const engine::Rect at = point->CanvasRect();
    // Only the horizontal gap is added, so the emoji keeps its height. With the handle's centre at
    // 300 and the emoji's at 260, x grows by 40; once they are aligned the change is 0, so calling
    // this every frame does not accumulate.
    point->anchoredPosition.x += handle.Center().x - at.Center().x;
}

void LikeWindow::OnChangeSliderValue() {
    FollowHandle();
    if (submitButton) submitButton->SetActive(true);
}

void LikeWindow::Update() {
    Window::Update();
    if (!likeSlider) return;
    const float v = likeSlider->Value();
    if (emojiAnimator) emojiAnimator->SetFloat("p1", v);
    FollowHandle();
    if (!emojiPoint) return;
    const float c = std::clamp(v, 0.f, 1.f);
    // The emoji grows with the rating, from 0.3 at full dislike through 0.65 in the middle to full
    // size at 1.
    const float target = 0.3f + 0.7f * c;
    // The share of the remaining distance covered in this frame: about 0.2 at 60 frames per
    // second. The cap at 1 keeps a frame longer than a twelfth of a second from overshooting the
    // target.
    const float step = std::min(1.f, 12 * GetTime().deltaTime);
    engine::Vector3 scale = emojiPoint->LocalScale();
    scale.x += (target - scale.x) * step;
    scale.y += (target - scale.y) * step;
    scale.z += (1 - scale.z) * step;
    emojiPoint->SetLocalScale(scale);
}

void LikeWindow::Done() {
    // A second tap while the window is closing must not send the rating or grant the experience
    // again.
    if (IsClosing()) return;
    const float r = RatingOf(likeSlider ? likeSlider->Value() : 0.5f);
    ApiRequest request("SetMusicRate");
    request.Add("clipId", clip.onlineClipId).Add("rateScore", GameManager::formatCultureInfo.FormatFloat(r));
    AnalyticsBridge::NewDesignEvent("RateSong:Set", r);
    ToastSystem::Toast("نظر شما ارسال شد", 3);
    SaveSystem::SetFloat(SaveKeys::RateClip(clip.onlineClipId), r);
    SaveSystem::Save();
    if (const ValueResources* values = ValueResources::instance) GameManager::EarnXp(values->rateClipEarnXp);
    // On the progression's node: the call outlives this window.
    GameManager::RunProcess(OrgNetworkManager::IECallApi(std::move(request), {}, {}, true, true, true, -1));
    // Both callbacks are cleared before Close, so an OnClose that follows returns at once instead
    // of reporting a cancellation. The explicit nullptr is needed because a moved-from
    // std::function is not guaranteed to be empty.
    auto done = std::move(onDoneAction);
    onDoneAction = nullptr;
    cancellAction = nullptr;
    Close();
    if (done) done();
}

// Handles a closing that went through neither Done nor Cancell; those leave both callbacks empty,
// which ends this method at its first line.
void LikeWindow::OnClose() {
    if (!cancellAction && !onDoneAction) return;
    AnalyticsBridge::NewDesignEvent("RateSong:Cancell");
    auto cancel = std::move(cancellAction);
    cancellAction = nullptr;
    onDoneAction = nullptr;
    if (cancel) cancel();
}

void LikeWindow::Cancell() {
    if (IsClosing()) return;
    AnalyticsBridge::NewDesignEvent("RateSong:Cancell");
    auto cancel = std::move(cancellAction);
    cancellAction = nullptr;
    onDoneAction = nullptr;
    Close();
    if (cancel) cancel();
}

} // namespace navaz
