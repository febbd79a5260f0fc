#include "screens/YesNoWindow.h"

#include "bridges/AdsBridge.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "screens/AdPictureView.h"

namespace navaz {

namespace {
constexpr const char* NativePlacement = "TVAd";

void SetText(engine::ui::Text* t, const std::string& raw) {
    if (t) t->text = engine::ui::UiContext::Shape(raw);
}
} // namespace

void YesNoWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void YesNoWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void YesNoWindow::showDialog(const std::string& message, std::function<void()> yes, std::function<void()> no,
                             bool withAd) {
    if (!instance) return;
    instance->showAd = withAd;
    instance->yesAction = std::move(yes);
    instance->noAction = std::move(no);
    SetText(instance->text, message);
    instance->Show();
    GameManager::AppVolumeMode_Low();
}

void YesNoWindow::OnOpen() {
    if (adRoot) adRoot->SetActive(false);
    PlaceCard(false);
    if (!showAd) return;
    AdsBridge::Placement* ad = AdsBridge::GetPlacement(NativePlacement);
    // A native ad that has not loaded has no texts or pictures: an empty block would be worse
    // than none.
    if (!ad || !ad->IsReady || !ad->nativeAd) return;
    ad->SetNativeImpression();
    if (adRoot) adRoot->SetActive(true);
    PlaceCard(true);
    SetText(titleAdText, ad->GetNativeGetHeadline());
    SetText(descriptionAdText, ad->GetNativeGetDescription());
    SetText(callToActionAdText, ad->GetNativeGetCallToAction());
    if (iconAdPixels) iconAdPixels->Set(ad->GetNativeIcon(), 48);
    if (horizontalAdPixels) horizontalAdPixels->Set(ad->GetNativeGetImage(), 96);
}

void YesNoWindow::PlaceCard(bool withAd) {
    if (!questionCard) return;
    if (auto* r = engine::ui::RectTransform::Of(*questionCard)) r->anchoredPosition.y = withAd ? 85.0f : 0.0f;
}

void YesNoWindow::Yes() {
    // One answer per question: a second tap while the window fades out is not another answer.
    if (IsClosing()) return;
    // Closed before the action runs, so an action that asks a new question finds the window open.
    auto action = std::move(yesAction);
    yesAction = nullptr;
    Close();
    RestoreVolume();
    if (action) action();
}

void YesNoWindow::No() {
    if (IsClosing()) return;
    auto action = std::move(noAction);
    noAction = nullptr;
    Close();
    RestoreVolume();
    if (action) action();
}

void YesNoWindow::OpenAd() {
    if (IsClosing()) return;
    if (AdsBridge::Placement* ad = AdsBridge::GetPlacement(NativePlacement)) ad->SetNativeClick();
    Close();
}

} // namespace navaz
