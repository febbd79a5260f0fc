/*
 * Draws the run's state in two ways. Update polls for what changes by itself: the song's progress
 * from OrgRecordManager, and the intro count and exit button from the state of the main animator.
 * The other methods are called from outside and write the titles and result texts once per call.
 * Scene pointers are checked before use, so a display lacking some parts still works.
 */
#include "challenge/UIInGameDoveraziveRir.h"

#include <algorithm>
#include <cmath>

#include "challenge/ChallengeTexts.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "recording/OrgRecordManager.h"

namespace navaz {

namespace texts = challenge_texts;

void UIInGameDoveraziveRir::Update() {
    if (progressBar) {
        const float p = OrgRecordManager::P ? std::clamp(OrgRecordManager::P->progress(), 0.f, 1.f) : 0.f;
        progressBar->SetLocalScale({p, 1, 1});
    }
    const bool intro = mainAnimator && mainAnimator->IsInState("Intro");
    if (intro && introCount) {
        // NormalizedTime runs from 0 to 1 over the intro, so its thirds show 3, 2 and 1: 0.5 gives
        // 3 - 1 = 2. At 1.0 the sum would be 0, which the clamp holds at 1.
        const int count =
            std::clamp(3 - static_cast<int>(std::floor(mainAnimator->NormalizedTime() * 3)), 1, 3);
        introCount->text = std::to_string(count);
    }
    if (exitButton) {
        const bool finished = mainAnimator && mainAnimator->IsInState("Finish");
        // Equal values mean the button is in the wrong state, so SetActive is called only on a
        // change.
        if (exitButton->ActiveSelf() == finished) exitButton->SetActive(!finished);
    }
}

void UIInGameDoveraziveRir::SetTitleStatus(const std::string& title) {
    if (Title_stateAnim) Title_stateAnim->SetTrigger("effect");
    engine::Node* shown = title == "nice"   ? Title_state_nice
                          : title == "good" ? Title_state_good
                          : title == "bad"  ? Title_state_bad
                                            : nullptr;
    // An unknown title still plays the effect but leaves the nodes as they are.
    if (!shown) return;
    for (engine::Node* n : {Title_state_nice, Title_state_good, Title_state_bad})
        if (n) n->SetActive(n == shown);
}

void UIInGameDoveraziveRir::ShowResult(int points, int maxPoints, int stars, bool won) {
    if (resultTitle)
        resultTitle->text = engine::ui::UiContext::Shape(won ? texts::wonTitle : texts::lostTitle);
    if (resultPoints)
        resultPoints->text = engine::ui::UiContext::Shape(
            texts::FillIn(texts::pointsOf, std::to_string(points), std::to_string(maxPoints)));
    for (size_t i = 0; i < resultStars.size(); ++i)
        if (resultStars[i]) resultStars[i]->SetActive(static_cast<int>(i) < stars);
    if (starsText) starsText->text = "+" + std::to_string(stars);
}

void UIInGameDoveraziveRir::ShowChallengeScore(int score) {
    if (resultScore)
        resultScore->text =
            engine::ui::UiContext::Shape(texts::FillIn(texts::challengeScore, std::to_string(score)));
}

} // namespace navaz
