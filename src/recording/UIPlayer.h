#pragma once
// The player page's author display of an online song: avatar, nickname, title and stars.
// Also the page's training button. Main thread only.
#include <string>

#include "engine/Component.h"
#include "recording/RecordClip.h"

namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui

namespace navaz {

class UIPlayer : public engine::Component {
  public:
    engine::ui::Image* starsImage = nullptr;
    // The avatar's node; the profile pictures of the sharing pages fill it through the seam.
    engine::Node* avatar = nullptr;
    engine::ui::Text* nickname = nullptr;
    engine::ui::Text* nickname2 = nullptr;
    engine::ui::Text* title = nullptr;
    RecordClip clip;

    void Bind(const RecordClip& clip);
    // The training button: on for a song bought before, otherwise through the buy window.
    void TrainingMode();
    // Coins that training mode costs for a song of this average rating.
    static int TrainingPrice(float avgRate);
    // The same from the rating curve's output.
    static int PriceForFill(float fill);
};

} // namespace navaz
