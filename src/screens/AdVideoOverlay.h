#pragma once
// Draws the desktop ad network's rewarded video: a full-screen countdown with a skip button.
// It only shows what the stand-in network reports; the result still travels as the network's
// own event. Main thread only.
#include "engine/Component.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui
namespace platform {
class StandInAdNetwork;
}

namespace navaz {

class AdVideoOverlay : public engine::Component {
  public:
    platform::StandInAdNetwork* network = nullptr;
    engine::Node* view = nullptr;
    engine::ui::Text* countdown = nullptr;
    engine::ui::Image* progress = nullptr;

    void Update() override;

    // The overlay's nodes under `parent` (a full-screen layer above the windows).
    static AdVideoOverlay& Build(engine::Node& parent, platform::StandInAdNetwork& network);
};

} // namespace navaz
