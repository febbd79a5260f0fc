#pragma once
// The challenge's panel on the main menu: the challenge score (which counts up by the stars of
// the last run when the player comes back), the lives as lives/maximum with the minutes to the
// next one, and a video that gives a life. Refreshed once a second while shown. Main thread only.
#include <climits>

#include "engine/Component.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class UIDoveraziveRir_ButtonSlot : public engine::Component {
  public:
    // Stars won in the last run and not yet shown; the run manager sets it.
    static inline int collectStar_view = 0;

    engine::ui::Text* scoreText = nullptr;
    engine::Node* starPoint = nullptr;
    engine::Node* emitStarPoint = nullptr;
    // The star that flies from the tile's sign to the score with each star counted.
    engine::Prefab starSource;
    // Trigger "collect": the score counts up by one.
    engine::Animator* collectScoreAnim = nullptr;
    engine::ui::Text* lifeCountText = nullptr;
    // Triggers "add" (a life came) and "end" (no life left).
    engine::Animator* lifeAnimator = nullptr;
    engine::ui::Button* lifeButton = nullptr;
    engine::ui::Text* generateLifeTimer = nullptr;
    engine::Node* nextTimeRoot = nullptr;
    float timer = 0;
    int checkAddLife = INT_MAX;

    void OnEnable() override;
    void Update() override;

    void Refresh();
    void Tap();
    void PlayVideoToGetLife();

  private:
    engine::Routine CountUp(int from, int to);
};

} // namespace navaz
