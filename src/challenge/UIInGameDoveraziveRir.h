#pragma once
// The challenge's heads-up display over the lane: the song's title and progress, the three
// stars, the bar towards the next star with the last points, the nice/good/bad title, the count
// before the song and the result after it. The run manager writes its texts, fills and
// animator parameters. Main thread only.
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class UIInGameDoveraziveRir : public engine::Component {
  public:
    // Scaled along x by the song's progress.
    engine::Node* progressBar = nullptr;
    // Bool "fill": a star won.
    std::vector<engine::Animator*> starsAnim;
    // Trigger "collect": points were won.
    engine::Animator* collectScoreAnim = nullptr;
    engine::ui::Image* fillScoreImg = nullptr;
    engine::ui::Text* lastScoreText = nullptr;
    engine::Node* Title_state_nice = nullptr;
    engine::Node* Title_state_good = nullptr;
    engine::Node* Title_state_bad = nullptr;
    // Trigger "effect": a title shows.
    engine::Animator* Title_stateAnim = nullptr;
    engine::ui::Text* musicTitle = nullptr;
    engine::ui::Text* starsText = nullptr;

    // The result card and the count before the song, which the run's main animator shows by
    // its states "Finish" and "Intro"; the exit button leaves with the result.
    engine::Animator* mainAnimator = nullptr;
    engine::ui::Text* introCount = nullptr;
    engine::Node* exitButton = nullptr;
    engine::ui::Text* resultTitle = nullptr;
    engine::ui::Text* resultPoints = nullptr;
    engine::ui::Text* resultScore = nullptr;
    std::vector<engine::Node*> resultStars;

    void Update() override;

    void SetTitleStatus(const std::string& title);
    // The result card's own texts: the points of the run, the stars won and whether they win.
    void ShowResult(int points, int maxPoints, int stars, bool won);
    // The player's challenge score under the result.
    void ShowChallengeScore(int score);
};

} // namespace navaz
