/*
 * Fills the dialog with the native ad of one fixed placement at each opening, and tells that
 * placement when the ad is shown or tapped. OnOpen looks the placement up afresh and copies its
 * texts and pictures into the views; OpenAd looks it up again, sends the click and closes.
 */
#include "rewards/TvAdWindow.h"

#include "bridges/AdsBridge.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "screens/AdPictureView.h"

namespace navaz {

namespace {
constexpr const char* Placement = "TVAd";

void SetText(engine::ui::Text* t, const std::string& raw) {
    if (t) t->text = engine::ui::UiContext::Shape(raw);
}
} // namespace

void TvAdWindow::OnCreate() {
    Window::OnCreate();
    backWithButton = true;
    instance = this;
}

void TvAdWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void TvAdWindow::showDialog(const std::string& zone) {
    if (!instance) return;
    instance->zoneId = zone;
    instance->Show();
}

void TvAdWindow::OnOpen() {
    AdsBridge::Placement* ad = AdsBridge::GetPlacement(Placement);
    const bool shown = ad && ad->nativeAd;
    if (adContent) adContent->SetActive(shown);
    if (!shown) return;
    // Comes after the check above, so an opening without an ad reports no impression.
    ad->SetNativeImpression();
    SetText(titleAdText, ad->GetNativeGetHeadline());
    SetText(descriptionAdText, ad->GetNativeGetDescription());
    SetText(callToActionAdText, ad->GetNativeGetCallToAction());
    // The numbers cap the cells across: 64 for the icon, 128 for the larger picture.
    if (iconAdPixels) iconAdPixels->Set(ad->GetNativeIcon(), 64);
    if (horizontalAdPixels) horizontalAdPixels->Set(ad->GetNativeGetImage(), 128);
    if (verticalAdImage) verticalAdImage->SetEnabled(false);
    if (horizontalAdImage) horizontalAdImage->SetEnabled(true);
}

void TvAdWindow::OpenAd() {
    if (IsClosing()) return;
    if (AdsBridge::Placement* ad = AdsBridge::GetPlacement(Placement)) ad->SetNativeClick();
    Close();
}

void TvAdWindow::CustomClose() {
    Close();
}

} // namespace navaz
