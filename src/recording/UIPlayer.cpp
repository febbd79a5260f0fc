/*
 * Shows an online song's author, title and stars on the player page, and switches on its training
 * mode for coins. Bind copies the song's descriptive fields into clip; TrainingMode later takes
 * the rating for the price and the song id for the save key from that copy, so Bind has to run
 * first. Stars and price come from the same rating curve in ValueResources.
 */
#include "recording/UIPlayer.h"

#include "base/ServiceRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/TextShaper.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecorderTexts.h"

namespace navaz {

// Notes, events and length are not copied. A local song returns after the copy, so the widgets
// keep what they showed before.
void UIPlayer::Bind(const RecordClip& bound) {
    clip.asOnlineClip = bound.asOnlineClip;
    clip.onlineClipId = bound.onlineClipId;
    clip.accountId = bound.accountId;
    clip.accountAvatar = bound.accountAvatar;
    clip.nickname = bound.nickname;
    clip.avgRate = bound.avgRate;
    clip.rates = bound.rates;
    clip.name = bound.name;
    if (!bound.asOnlineClip) return;
    const auto* shaper = Services().Find<platform::TextShaper>();
    auto shape = [shaper](std::string_view raw) { return shaper ? shaper->Shape(raw) : std::string(raw); };
    if (const auto& bindAvatar = Services().FindOrDefault<OrgRecordManager::Seams>().bindAvatar)
        bindAvatar(*this, bound.accountAvatar);
    if (nickname) nickname->text = shape(bound.nickname);
    if (nickname2) nickname2->text = shape(bound.nickname);
    if (title) title->text = shape(RecordClip::TextOf(bound.name));
    if (starsImage) {
        const ValueResources* values = ValueResources::instance;
        // With no ratings yet the stars stay empty and the curve is not consulted.
        starsImage->fillAmount =
            bound.rates == 0 || !values ? 0.f : values->avgRateToFillStarAmount.Evaluate(bound.avgRate);
    }
}

int UIPlayer::TrainingPrice(float avgRate) {
    const ValueResources* values = ValueResources::instance;
    return PriceForFill(values ? values->avgRateToFillStarAmount.Evaluate(avgRate) : 0.f);
}

int UIPlayer::PriceForFill(float r) {
    if (r > 0.48f) return 25;
    if (r > 0.45f) return 20;
    if (r > 0.3f) return 15;
    if (r > 0.2f) return 10;
    return 5;
}

void UIPlayer::TrainingMode() {
    OrgRecordManager* recorder = OrgRecordManager::P;
    if (!recorder) return;
    const int price = TrainingPrice(clip.avgRate);
    const std::string key = SaveKeys::TrainingMode(clip.onlineClipId);
    // Captures by value, because the buy callback can run after this method has returned.
    auto turnOn = [recorder] {
        recorder->TrainingMode(true);
        if (OrgManager* org = OrgManager::instance; org && org->trainingModeButton)
            org->trainingModeButton->interactable = false;
    };
    if (SaveSystem::GetBool(key, false)) {
        turnOn();
        return;
    }
    const auto& buy = Services().FindOrDefault<OrgRecordManager::Seams>().buyDialog;
    if (!buy) return;
    // The key is written only inside the callback, so a song counts as bought only once the dialog
    // reports the purchase.
    buy(price, recorder_texts::buyTraining, [turnOn, key] {
        turnOn();
        SaveSystem::SetBool(key, true);
        SaveSystem::Save();
    });
}

} // namespace navaz
