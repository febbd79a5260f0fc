#pragma once
// One avatar of the avatar window: its picture, tinted and under a lock with its price while it
// is locked. A tap chooses an unlocked avatar and offers a locked one for coins.
// Main thread only.
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "persistence/Avatar.h"

namespace engine {
class Node;
namespace ui {
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class AvatarData;
class AvatarWindow;

class AvatarSlot : public engine::Component {
  public:
    // Scene-configured.
    AvatarWindow* avatarWindow = nullptr;
    engine::Color lockColor;
    engine::ui::Image* mainImage = nullptr;
    engine::Node* lockRoot = nullptr;
    engine::ui::Text* coinText = nullptr;
    // The avatar's name, under an unlocked picture (a locked one shows its price there).
    engine::ui::Text* nameText = nullptr;

    std::shared_ptr<AvatarData> item;

    void Bind(std::shared_ptr<AvatarData> item);
    void OnTap();
    void Set();

  private:
    static engine::Routine IESetAvatar(Avatar avatar, AvatarWindow* window);
};

} // namespace navaz
