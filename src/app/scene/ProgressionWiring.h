#pragma once
// Holds the static bridges' connections to the platform services for as long as the scene
// lives: the statics outlive the app, the services do not, so they are cut when it ends.
#include "engine/Component.h"

namespace navaz {

class ProgressionWiring : public engine::Component {
  public:
    void OnDestroy() override;
};

} // namespace navaz
