#pragma once
// Asks the player's opinion of another player's song after listening to it: a slider from
// dislike to like with an emoji that follows the handle. The rating is stored and its
// experience granted at once; the service's answer changes nothing. Main thread only.
#include <functional>

#include "engine/Math.h"
#include "recording/RecordClip.h"
#include "screens/Window.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class RectTransform;
class Slider;
} // namespace ui
} // namespace engine

namespace navaz {

class FText;

class LikeWindow : public Window {
  public:
    static inline LikeWindow* instance = nullptr;

    // Scene-configured.
    engine::Node* submitButton = nullptr;
    engine::Animator* emojiAnimator = nullptr;
    engine::Node* emojiPoint = nullptr;
    engine::ui::RectTransform* sliderHandler = nullptr;
    engine::ui::Slider* likeSlider = nullptr;
    // Which song is asked about: its title and its player.
    FText* songTitle = nullptr;

    RecordClip clip;
    std::function<void()> onDoneAction;
    std::function<void()> cancellAction;

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;
    // Closed by the back key: the same as cancelling.
    void OnClose() override;

    static void showDialog(std::function<void()> onDoneAction, std::function<void()> cancellAction,
                           const RecordClip& clip);
    void OnChangeSliderValue();
    void Done();
    void Cancell();

    // The rating of a slider value: 0..1 onto -1..1.
    static float RatingOf(float sliderValue);

  private:
    void FollowHandle();
};

} // namespace navaz
