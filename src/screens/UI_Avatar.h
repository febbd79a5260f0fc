#pragma once
// A player's picture: an image that shows the catalogue avatar an Avatar names. Used by the
// mini profile here and by the song pages above (rows, profile window, the player's author
// strip), so it lives with the lowest of them. Main thread only.
#include "engine/Component.h"
#include "persistence/Avatar.h"

namespace engine::ui {
class Image;
}

namespace navaz {

class UI_Avatar : public engine::Component {
  public:
    engine::ui::Image* avatarImage = nullptr;

    // Shows the catalogue picture of an Inner avatar; any other avatar, or a key the catalogue
    // does not know, leaves the picture as it was.
    void Bind(const Avatar& avatar);
    // The catalogue's default picture: a view shown again for another player starts from it.
    void ShowDefault();
};

} // namespace navaz
