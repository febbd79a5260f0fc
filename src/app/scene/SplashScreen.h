#pragma once
// The splash scene's only component: waits two seconds of game time, then loads "App".

#include "engine/Component.h"
#include "engine/Routine.h"

namespace navaz {

class SplashScreen : public engine::Component {
  public:
    double seconds = 2.0;
    void Start() override;

  private:
    engine::Routine Run();
};

} // namespace navaz
