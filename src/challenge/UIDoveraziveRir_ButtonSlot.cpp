/*
 * Shows score and lives by polling GameManager: OnEnable and a one-second timer in Update both go
 * through Refresh, which rewrites the life texts and spots a gained life from the countdown alone.
 * The score is written only by OnEnable and by CountUp, which plays out the stars left in the
 * static collectStar_view. Tap starts a run when a life is left, and PlayVideoToGetLife adds one
 * after a completed video.
 */
#include "challenge/UIDoveraziveRir_ButtonSlot.h"

#include <cmath>
#include <string>

#include "bridges/AdsBridge.h"
#include "challenge/ChallengeTexts.h"
#include "challenge/DoveraziveRirManager.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "rewards/UICollectResource.h"
#include "screens/MessageWindow.h"
#include "screens/ToastSystem.h"

namespace navaz {

namespace texts = challenge_texts;

void UIDoveraziveRir_ButtonSlot::OnEnable() {
    timer = 0;
    Refresh();
    const int score = GameManager::score();
    // The saved score is taken to include the new stars already, so they are held back here and
    // counted up afterwards: 12 with 3 unseen starts at 9.
    if (scoreText) scoreText->text = std::to_string(score - collectStar_view);
    if (collectStar_view > 0) StartRoutine(CountUp(score - collectStar_view, score));
}

void UIDoveraziveRir_ButtonSlot::Update() {
    timer += GetTime().deltaTime;
    if (timer > 1) {
        timer = 0;
        Refresh();
    }
}

void UIDoveraziveRir_ButtonSlot::Refresh() {
    // Rounded up, so 61 seconds read as 2 minutes and the last minute reads 1 until it runs out.
    const int m = static_cast<int>(std::ceil(static_cast<double>(GameManager::nextGenerateLife()) / 60.0));
    if (generateLifeTimer)
        generateLifeTimer->text =
            engine::ui::UiContext::Shape(texts::FillIn(texts::minutes, std::to_string(m)));
    // checkAddLife holds the lowest minute count seen in this countdown. It starts at INT_MAX, so
    // the first refresh only records a value and triggers nothing.
    if (m < checkAddLife) {
        checkAddLife = m;
    } else if (m > checkAddLife) {
        // The countdown started again: a life was gained since the last refresh.
        if (lifeAnimator) lifeAnimator->SetTrigger("add");
        // Lets the next refresh take the restarted countdown as its new base.
        checkAddLife = INT_MAX;
    }
    const int life = GameManager::life();
    if (lifeCountText)
        lifeCountText->text = std::to_string(life) + "/" + std::to_string(GameManager::maxLife);
    const bool missing = GameManager::maxLife - life > 0;
    if (lifeButton) lifeButton->interactable = missing && AdsBridge::IsReady("MainVideo");
    if (nextTimeRoot && nextTimeRoot->ActiveSelf() != missing) nextTimeRoot->SetActive(missing);
}

void UIDoveraziveRir_ButtonSlot::Tap() {
    if (GameManager::life() > 0) {
        if (DoveraziveRirManager::Instance) DoveraziveRirManager::Instance->StartChallenge();
        return;
    }
    if (lifeAnimator) lifeAnimator->SetTrigger("end");
    ToastSystem::Toast(texts::needLife, 3);
}

void UIDoveraziveRir_ButtonSlot::PlayVideoToGetLife() {
    AdsBridge::ShowVideo("MainVideo", [this](const AdsBridge::Result& result) {
        if (result.Status == AdsBridge::Result::Type::Complete) {
            GameManager::life(GameManager::life() + 1);
            Refresh();
        } else if (result.Status == AdsBridge::Result::Type::Diss) {
            MessageWindow::showDialog(texts::watchToTheEnd);
        }
    });
}

engine::Routine UIDoveraziveRir_ButtonSlot::CountUp(int from, int to) {
    // Cleared before the first wait, so enabling the panel again does not count the same stars
    // twice.
    collectStar_view = 0;
    if (from >= to) co_return;
    co_await engine::WaitForSeconds(1);
    for (int i = from; i < to; ++i) {
        if (collectScoreAnim) collectScoreAnim->SetTrigger("collect");
        if (starSource.Valid() && emitStarPoint && starPoint)
            UICollectResource::Emit(starSource, 1, *emitStarPoint, *starPoint, {}, 40, 0, {},
                                    UICollectResource::WorldType::_2D_2D);
        // The number changes 0.2 s after its star is sent off, and each star takes half a second
        // in all: three are done 2.5 s after the start.
        co_await engine::WaitForSeconds(0.2f);
        if (scoreText) scoreText->text = std::to_string(i + 1);
        co_await engine::WaitForSeconds(0.3f);
    }
}

} // namespace navaz
